/*
 * Debounces the model's row removals with a single-shot timer and calls release_ when that timer
 * fires.
 */
#include "RemovedRowsRelease.h"

#include <QAbstractItemModel>

#include <malloc.h>

#include <algorithm>

namespace tessaphone::app {

RemovedRowsRelease::RemovedRowsRelease(QAbstractItemModel& model, int delayMs, int maxWaitMs,
                                       std::function<void()> release)
    : delayMs_(delayMs), maxWaitMs_(maxWaitMs), release_(std::move(release)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { release_(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!timer_.isActive()) latest_ = QDeadlineTimer(maxWaitMs_);
        // Each removal restarts the timer at the smaller of delayMs_ and the time left before
        // latest_. With 1000 and 10000 and a removal every 500 ms, the release comes 10000 ms
        // after the first removal.
        timer_.start(static_cast<int>(std::clamp<qint64>(latest_.remainingTime(), 0, delayMs_)));
    });
}

void RemovedRowsRelease::trimHeap() { malloc_trim(0); }

}  // namespace tessaphone::app
