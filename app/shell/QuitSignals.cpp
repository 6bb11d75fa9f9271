#include "shell/QuitSignals.h"

#include "platform/Log.h"

#include <QCoreApplication>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace tessaphone::app {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
struct sigaction gPrevious[std::size(kSignals)];
int gPipe[2] = {-1, -1};
// When the quit began or last finished a step, in nanoseconds of the steady clock.
std::atomic<std::int64_t> gLastStep{0};

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void restorePrevious() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

// Async-signal-safe: write() and sigaction() only.
void handle(int signal) {
    const int savedErrno = errno;
    restorePrevious();
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &number, 1);
    errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals() {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        platform::Log("appSetup").error("No pipe for the quit signals: SIGTERM ends the mixer abruptly");
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onSignal(); });
    struct sigaction action {};
    action.sa_handler = &handle;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    restorePrevious();
    notifier_.reset();
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void QuitSignals::stepDone() { gLastStep.store(steadyNanoseconds(), std::memory_order_relaxed); }

void QuitSignals::armFallback() {
    // A quit that hangs (a sound server that stops answering) must still end: the sound-server
    // layer's guard, back in place since the first signal, moves the streams back and ends the
    // process. It handles SIGTERM, so SIGTERM is what the fallback sends. A quit that finishes a
    // step meanwhile has not hung: the wait starts again from that step.
    stepDone();
    std::thread([] {
        const std::int64_t patience = std::chrono::nanoseconds(std::chrono::seconds(fallbackSeconds)).count();
        for (;;) {
            const std::int64_t due = gLastStep.load(std::memory_order_relaxed) + patience;
            const std::int64_t now = steadyNanoseconds();
            if (now >= due) break;
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        }
        std::raise(SIGTERM);
    }).detach();
}

void QuitSignals::onSignal() {
    unsigned char number = 0;
    if (::read(gPipe[0], &number, 1) != 1) return;
    platform::Log("appSetup").info("Quitting on signal %d", number);
    beginQuit();
}

void QuitSignals::beginQuit() {
    if (quitting_) return;
    quitting_ = true;
    // The handlers go back now, as after a signal, so that the fallback's SIGTERM ends the process.
    if (notifier_) {
        notifier_->setEnabled(false);
        restorePrevious();
    }
    armFallback();
    QCoreApplication::quit();
}

}  // namespace tessaphone::app
