/*
 * Turns QAbstractListModel's protected begin and end row calls into RowSteps, so syncKeyedRows can
 * drive this model.
 */
#include "control/KeyedListModel.h"

namespace tessaphone::control {

RowSteps KeyedListModel::rowSteps(std::function<void()> settle) {
    // Wraps only the end steps, so `settle` runs before each endRemoveRows, endMoveRows or
    // endInsertRows, while the begin steps call straight through.
    auto ended = [settle](auto end) {
        return [settle, end] {
            if (settle) settle();
            end();
        };
    };
    return {
        [this](int row) { beginRemoveRows({}, row, row); },
        ended([this] { endRemoveRows(); }),
        [this](int from, int to) { beginMoveRows({}, from, from, {}, to); },
        ended([this] { endMoveRows(); }),
        [this](int row) { beginInsertRows({}, row, row); },
        ended([this] { endInsertRows(); }),
    };
}

}  // namespace tessaphone::control
