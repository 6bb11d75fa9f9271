#pragma once

#include <QAbstractItemModel>
#include <QObject>

namespace tessaphone::app {

// Calls `reread` on `receiver` whenever `model` changes which rows it holds or their order: rows
// inserted, removed or moved, a reset, a new layout. The connections end with either object; a
// receiver that turns to another model disconnects from the old one first.
//
//   followRows(model, this, &ChannelOutputDevice::lookUp);
template <typename Receiver, typename Slot>
void followRows(const QAbstractItemModel* model, const Receiver* receiver, Slot reread) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, receiver, reread);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, receiver, reread);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, receiver, reread);
    QObject::connect(model, &QAbstractItemModel::modelReset, receiver, reread);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, receiver, reread);
}

}  // namespace tessaphone::app
