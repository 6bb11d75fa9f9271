#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QAbstractItemModel;

namespace tessaphone::app {

// The heap that rows of a list held goes back to the system once they have left it. An
// application that quits takes its row, its delegates and its tap with it; the C library keeps
// what they freed for later allocations, scattered among live blocks, so over a day of short-lived
// applications the resident size creeps up although nothing is in use. When no row has left for
// `delay` (the delegates' deferred deletions have run by then), the freed heap is handed back;
// rows that keep leaving put it off by `maxWait` at most. Main thread.
class RemovedRowsRelease : public QObject {
public:
    static constexpr int kDefaultDelayMs = 1000;
    static constexpr int kDefaultMaxWaitMs = 10'000;

    // Watches `model`, which must outlive this. `release` hands the freed heap back (malloc_trim
    // unless a test gives another).
    explicit RemovedRowsRelease(QAbstractItemModel& model, int delayMs = kDefaultDelayMs,
                                int maxWaitMs = kDefaultMaxWaitMs, std::function<void()> release = &trimHeap);

    static void trimHeap();

private:
    QTimer timer_;
    // When the release is due at the latest: `maxWait` after the first removal it waits for.
    QDeadlineTimer latest_;
    const int delayMs_;
    const int maxWaitMs_;
    std::function<void()> release_;
};

}  // namespace tessaphone::app
