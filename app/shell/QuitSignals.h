#pragma once

#include <QSocketNotifier>

#include <memory>

namespace tessaphone::app {

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit: the handler only writes the signal's
// number to a pipe, and the main loop, woken by it, quits. main() then returns through the
// destructors, so recordings are stopped with their final drain and tapped streams are moved back
// before the process exits with status 0.
//
// The first signal also puts back the handlers that were there before (the sound-server layer's
// own guard, or the default action): a second signal, or the fallback 5 seconds after the first,
// ends a quit that hangs.
// A quit asked for from inside (the views' Quit) takes the same road through beginQuit().
// One instance at a time; create it once the sound server is chosen.
class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Leaves the event loop, with the fallback armed that ends a quit that hangs.
    void beginQuit();

    // Seconds after the signal when a quit that has not finished is ended by the fallback.
    static constexpr int fallbackSeconds = 5;

private:
    void onSignal();
    static void armFallback();
    std::unique_ptr<QSocketNotifier> notifier_;
    bool quitting_ = false;
};

}  // namespace tessaphone::app
