/*
 * Implements the platform executor on Qt. The main queue posts tasks as queued calls to a private
 * QObject living on the creating thread, and delays and repeating firings run through QTimers
 * parented to that object. Serial and background queues are separate ThreadQueues. A repeating
 * timer is a single-shot QTimer re-armed from a RepeatingSchedule at each firing, and the returned
 * handle shares an active flag with the firing lambda, so cancelling takes effect from any thread.
 */
#include "exec/QtExecutor.h"

#include "exec/RepeatingSchedule.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <future>

namespace tessaphone::exec {

namespace {

// Rounds up so a task never runs early. Zero, negative and NaN delays give 0, and anything past
// 2e9 ms is capped so the value stays within int.
int toMilliseconds(platform::Seconds delay) {
    const double ms = std::ceil(delay.count() * 1000.0);
    if (!(ms > 0)) return 0;  // also NaN
    return ms > 2.0e9 ? 2000000000 : static_cast<int>(ms);
}

// Cancelling switches the shared flag off, so a firing already queued does nothing; the QTimer
// itself is stopped and deleted later on the loop's thread (a timer may be cancelled from inside
// its own firing). A handle that outlives the executor finds its QTimer gone and does nothing.
class QtTimer final : public platform::Timer {
public:
    QtTimer(QTimer* timer, std::shared_ptr<std::atomic<bool>> active) : timer_(timer), active_(std::move(active)) {}
    ~QtTimer() override { cancel(); }

    void cancel() override {
        // The exchange lets the body run only once, so the destructor's call after an explicit
        // cancel returns here.
        if (!active_->exchange(false)) return;
        QPointer<QTimer> timer = timer_;
        // Null once the executor's context object, the timer's parent, has been destroyed and
        // taken the timer with it.
        if (!timer) return;
        // A timer must be stopped on its own thread, so from anywhere else the work is queued to
        // it, and the captured QPointer is checked again when it runs.
        if (QThread::currentThread() == timer->thread()) {
            timer->stop();
            timer->deleteLater();
        } else {
            QMetaObject::invokeMethod(
                timer.data(),
                [timer] {
                    if (!timer) return;
                    timer->stop();
                    timer->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }

private:
    QPointer<QTimer> timer_;
    std::shared_ptr<std::atomic<bool>> active_;
};

class QtMainQueue final : public platform::Queue {
public:
    QtMainQueue() : context_(std::make_unique<QObject>()) {}

    void post(platform::Task task) override {
        QMetaObject::invokeMethod(context_.get(), std::move(task), Qt::QueuedConnection);
    }

    void postAfter(platform::Seconds delay, platform::Task task) override {
        const int ms = toMilliseconds(delay);
        QObject* context = context_.get();
        if (QThread::currentThread() == context->thread()) {
            QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(task));
            return;
        }
        // A single-shot timer must be started on the loop's thread.
        QMetaObject::invokeMethod(
            context,
            [context, ms, task = std::move(task)]() mutable {
                QTimer::singleShot(ms, Qt::PreciseTimer, context, std::move(task));
            },
            Qt::QueuedConnection);
    }

    std::unique_ptr<platform::Timer> scheduleRepeating(platform::Seconds interval, platform::Task task) override {
        auto active = std::make_shared<std::atomic<bool>>(true);
        auto* timer = new QTimer(context_.get());
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        // Each firing re-arms the timer for the next due time on the monotonic clock.
        auto schedule = std::make_shared<RepeatingSchedule>(RepeatingSchedule::Clock::now(), interval);
        // Shared by the first start and every firing. For example, an interval of 1/60 s first
        // waits ceil(16.67) = 17 ms, since waitMilliseconds rounds up.
        auto arm = [timer, schedule] {
            const auto now = RepeatingSchedule::Clock::now();
            timer->start(RepeatingSchedule::waitMilliseconds(now, schedule->nextDue(now)));
        };
        QObject::connect(timer, &QTimer::timeout, timer, [active, arm, task = std::move(task)] {
            // Re-armed before the task runs, so the timer counts down while the task works. A task
            // that cancels itself leaves at most a queued firing, and that firing sees the flag
            // off.
            if (!active->load()) return;
            arm();
            task();
        });
        if (QThread::currentThread() == timer->thread()) {
            arm();
        } else {
            QMetaObject::invokeMethod(timer, arm, Qt::QueuedConnection);
        }
        return std::make_unique<QtTimer>(timer, active);
    }

    // Blocks the calling thread until the task has run on the loop. The lambda captures locals by
    // reference, which stay valid because this frame waits.
    void sync(platform::Task task) override {
        std::promise<void> done;
        post([&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    std::unique_ptr<QObject> context_;
};

}  // namespace

QtExecutor::QtExecutor()
    : main_(std::make_unique<QtMainQueue>()),
      background_(std::make_shared<platform::ThreadQueue>("com.quillmere.tessaphone.background")) {}

QtExecutor::~QtExecutor() = default;

platform::Queue& QtExecutor::main() { return *main_; }

std::shared_ptr<platform::Queue> QtExecutor::makeSerialQueue(const std::string& label) {
    return std::make_shared<platform::ThreadQueue>(label);
}

platform::Queue& QtExecutor::background() { return *background_; }

}  // namespace tessaphone::exec
