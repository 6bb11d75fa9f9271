#pragma once

namespace tessaphone::platform {
class Log;
}

namespace tessaphone::control {

// The controller's log ("viewModel"), shared by the parts of the controller.
const platform::Log& viewModelLog();

}  // namespace tessaphone::control
