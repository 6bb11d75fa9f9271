#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace tessaphone::control {

// Brings a list model's rows in line with `next` through the smallest steps a view can follow:
// rows whose key is gone are removed, rows that stay are moved into place, new rows are inserted,
// and rows that stayed but differ are reported to `changed(row)` after their value is replaced.
// The steps call the model's protected beginRemoveRows ... endInsertRows around each change.
struct RowSteps {
    std::function<void(int)> beginRemove;
    std::function<void()> endRemove;
    std::function<void(int, int)> beginMove;  // from, to (the destination as Qt counts it)
    std::function<void()> endMove;
    std::function<void(int)> beginInsert;
    std::function<void()> endInsert;
};

template <typename Row, typename SameKey, typename SameValue, typename Changed>
void syncKeyedRows(std::vector<Row>& rows, const std::vector<Row>& next, SameKey sameKey, SameValue sameValue,
                   Changed changed, const RowSteps& steps) {
    auto inNext = [&](const Row& row) {
        return std::any_of(next.begin(), next.end(), [&](const Row& other) { return sameKey(row, other); });
    };
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (inNext(rows[i])) continue;
        steps.beginRemove(i);
        rows.erase(rows.begin() + i);
        steps.endRemove();
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (i < rows.size() && sameKey(rows[i], next[i])) {
            if (!sameValue(rows[i], next[i])) {
                rows[i] = next[i];
                changed(static_cast<int>(i));
            }
            continue;
        }
        auto found = std::find_if(rows.begin() + std::min(i, rows.size()), rows.end(),
                                  [&](const Row& row) { return sameKey(row, next[i]); });
        if (found != rows.end()) {
            const int from = static_cast<int>(found - rows.begin());
            // The row moves up to position i: Qt's destination is the row it lands before.
            steps.beginMove(from, static_cast<int>(i));
            Row moved = std::move(*found);
            rows.erase(found);
            rows.insert(rows.begin() + i, std::move(moved));
            steps.endMove();
            if (!sameValue(rows[i], next[i])) {
                rows[i] = next[i];
                changed(static_cast<int>(i));
            }
            continue;
        }
        steps.beginInsert(static_cast<int>(i));
        rows.insert(rows.begin() + i, next[i]);
        steps.endInsert();
    }
}

}  // namespace tessaphone::control
