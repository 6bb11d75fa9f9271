#pragma once

#include <QAbstractItemModel>
#include <QObject>

#include <chrono>
#include <initializer_list>
#include <optional>

#include "control/AppListModel.h"
#include "control/MixerViewModel.h"

namespace tessaphone::control::testing {

// The processes whose record has `flag` set.
inline MixerViewModel::PIDSet pidsWhere(const MixerViewModel& m, bool AppMixerRecord::*flag) {
    MixerViewModel::PIDSet pids;
    for (const auto& [pid, r] : m.records())
        if (r.*flag) pids.insert(pid);
    return pids;
}

// One field of every record that has it set, by process.
template <typename T>
MixerViewModel::PIDMap<T> valuesOf(const MixerViewModel& m, std::optional<T> AppMixerRecord::*field) {
    MixerViewModel::PIDMap<T> values;
    for (const auto& [pid, r] : m.records())
        if (r.*field) values[pid] = *(r.*field);
    return values;
}

// A process's last activity as the views read it: seconds since the epoch, none while it was
// never active.
inline std::optional<double> lastActiveSeconds(const MixerViewModel& m, int pid) {
    const QVariant last = m.lastActiveTimeOf(pid);
    if (last.metaType() != QMetaType::fromType<double>()) return std::nullopt;
    return last.toDouble();
}
inline double secondsSinceEpoch(platform::WallTime time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Counts the changes of a list model that touch any of `roles` (one per dataChanged), and the
// rows inserted, removed or moved.
struct RoleChanges {
    RoleChanges(QObject* model, std::initializer_list<int> watched) : roles(watched) {
        auto* m = qobject_cast<QAbstractItemModel*>(model);
        connections = {
            QObject::connect(m, &QAbstractItemModel::dataChanged, m,
                             [this](const QModelIndex&, const QModelIndex&, const QList<int>& changed) {
                                 for (int role : roles)
                                     if (changed.contains(role)) return void(++count);
                             }),
            QObject::connect(m, &QAbstractItemModel::rowsInserted, m, [this] { ++structural; }),
            QObject::connect(m, &QAbstractItemModel::rowsRemoved, m, [this] { ++structural; }),
            QObject::connect(m, &QAbstractItemModel::rowsMoved, m, [this] { ++structural; }),
        };
    }
    ~RoleChanges() {
        for (const auto& connection : connections) QObject::disconnect(connection);
    }
    RoleChanges(const RoleChanges&) = delete;
    RoleChanges& operator=(const RoleChanges&) = delete;

    // Whether anything was counted since the last call.
    bool takeAny() {
        const bool any = count > 0 || structural > 0;
        count = structural = 0;
        return any;
    }

    QList<int> roles;
    int count = 0;
    int structural = 0;
    std::vector<QMetaObject::Connection> connections;
};

}  // namespace tessaphone::control::testing
