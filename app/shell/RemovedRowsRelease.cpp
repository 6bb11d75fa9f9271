#include "RemovedRowsRelease.h"

#include <QAbstractItemModel>

#include <malloc.h>

namespace tessaphone::app {

RemovedRowsRelease::RemovedRowsRelease(QAbstractItemModel& model, int delayMs, std::function<void()> release)
    : release_(std::move(release)) {
    timer_.setSingleShot(true);
    timer_.setInterval(delayMs);
    connect(&timer_, &QTimer::timeout, this, [this] { release_(); });
    connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] {
        if (!timer_.isActive()) timer_.start();
    });
}

void RemovedRowsRelease::trimHeap() { malloc_trim(0); }

}  // namespace tessaphone::app
