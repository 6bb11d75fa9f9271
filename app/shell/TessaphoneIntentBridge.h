#pragma once

#include <QPointer>
#include <QStringList>

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

// How the shortcut actions reach the one controller: a process-wide bridge that holds it weakly,
// so an action never keeps the controller alive nor touches it once it is gone. Main thread only.
class TessaphoneIntentBridge {
public:
    // Stores the controller weakly and makes the new bridge the shared one, releasing any earlier.
    static TessaphoneIntentBridge& init(control::MixerViewModel* viewModel);
    // The shared bridge; null before init.
    static TessaphoneIntentBridge* shared();
    // Forgets the shared bridge (tests start each case without one).
    static void reset();

    // Null before set-up and after the controller is gone.
    control::MixerViewModel* viewModel() const { return viewModel_.data(); }

    // Names of the tapped applications, sorted case-insensitively, then by process id; empty when
    // the controller is gone.
    QStringList appNames() const;

private:
    explicit TessaphoneIntentBridge(control::MixerViewModel* viewModel) : viewModel_(viewModel) {}
    QPointer<control::MixerViewModel> viewModel_;
};

}  // namespace tessaphone::app
