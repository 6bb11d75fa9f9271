#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractItemModel;

namespace tessaphone::app {

// The heap that rows of a list held goes back to the system some time after they leave it. An
// application that quits takes its row, its delegates and its tap with it; the C library keeps
// what they freed for later allocations, scattered among live blocks, so over a day of short-lived
// applications the resident size creeps up although nothing is in use. `delay` after the first
// removal of a burst (when the delegates' deferred deletions have run) the freed heap is handed
// back: at most once per `delay`, however fast rows come and go. Main thread.
class RemovedRowsRelease : public QObject {
public:
    static constexpr int kDefaultDelayMs = 1000;

    // Watches `model`, which must outlive this. `release` hands the freed heap back (malloc_trim
    // unless a test gives another).
    explicit RemovedRowsRelease(QAbstractItemModel& model, int delayMs = kDefaultDelayMs,
                                std::function<void()> release = &trimHeap);

    static void trimHeap();

private:
    QTimer timer_;
    std::function<void()> release_;
};

}  // namespace tessaphone::app
