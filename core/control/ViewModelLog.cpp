/*
 * Hands out the controller's single logger, created on first use.
 */
#include "control/ViewModelLog.h"

#include "platform/Log.h"

namespace tessaphone::control {

const platform::Log& viewModelLog() {
    static const platform::Log logger("viewModel");
    return logger;
}

}  // namespace tessaphone::control
