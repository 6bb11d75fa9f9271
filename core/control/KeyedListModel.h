#pragma once

#include <QAbstractListModel>

#include <functional>

#include "control/KeyedRowSync.h"

namespace tessaphone::control {

// A flat list model whose rows follow a keyed list through syncKeyedRows.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // syncKeyedRows' steps as this model's own begin… and end… calls. `settle`, when given, runs
    // just before each end…: where the model keeps an index of its rows, the view reads it then.
    RowSteps rowSteps(std::function<void()> settle = {});
};

}  // namespace tessaphone::control
