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
// own guard, or the default action): a second signal, or the fallback, ends a quit that hangs.
// The fallback waits 5 seconds from the quit's latest finished step (stepDone()), not from its
// start: on a busy machine a quit that still gets on may take longer than that in all, and ends
// by itself with status 0.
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

    // A step of the quit has finished (a tap ended, the windows gone): the fallback's time starts
    // again. Any thread; before a quit began it does nothing that lasts.
    static void stepDone();

    // Seconds after the quit's start or its latest finished step when a quit that has not
    // finished is ended by the fallback.
    static constexpr int fallbackSeconds = 5;

    // Marks a step of the quit done when it goes: a member placed before another in a class marks
    // that member's destruction.
    struct Step {
        Step() = default;
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        ~Step() { stepDone(); }
    };

private:
    void onSignal();
    static void armFallback();
    std::unique_ptr<QSocketNotifier> notifier_;
    bool quitting_ = false;
};

}  // namespace tessaphone::app
