/*
 * A list model of the profiles, one row per profile id, with the active id kept beside the rows.
 * sync() brings the rows in line with the controller's vector through syncKeyedRows, which matches
 * rows by id. Count changes and changes to the shown name, icon and date are signalled. Only the
 * rows that gain or lose the active flag are re-signalled.
 */
#include "control/ProfilesModel.h"

#include "control/KeyedRowSync.h"

namespace tessaphone::control {

ProfilesModel::ProfilesModel(QObject* parent) : KeyedListModel(parent) {}

int ProfilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ProfilesModel::roleNames() const {
    static const QHash<int, QByteArray> names = {
        {profileIDRole, "profileID"}, {nameRole, "name"},         {iconRole, "icon"},
        {createdAtRole, "createdAt"}, {isActiveRole, "isActive"},
    };
    return names;
}

QVariant ProfilesModel::data(const QModelIndex& index, int role) const {
    // Any out-of-range or invalid index gives an empty QVariant rather than reading past rows_.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const AudioProfile& profile = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case profileIDRole: return profile.id.toString(QUuid::WithoutBraces);
    case nameRole: return QString::fromStdString(profile.name);
    case iconRole: return QString::fromStdString(profile.icon);
    case createdAtRole: return profile.createdAt;
    case isActiveRole: return active_ == profile.id;
    default: return {};
    }
}

// sameValue compares only what the rows show, so an update that changes only a profile's snapshots
// signals nothing.
void ProfilesModel::sync(const std::vector<AudioProfile>& profiles, std::optional<QUuid> active) {
    const int before = rowCount();
    auto sameValue = [](const AudioProfile& a, const AudioProfile& b) {
        return a.name == b.name && a.icon == b.icon && a.createdAt == b.createdAt;
    };
    auto changed = [this](int row) { emit dataChanged(index(row), index(row), {nameRole, iconRole, createdAtRole}); };
    syncKeyedRows(
        rows_, profiles, [](const AudioProfile& a, const AudioProfile& b) { return a.id == b.id; }, sameValue, changed,
        rowSteps());
    // countChanged fires only when the number of rows differs; a same-length reorder or rename
    // leaves it silent.
    if (rowCount() != before) emit countChanged();

    // Moving the active flag from profile A to profile B signals exactly the two rows A and B; a
    // previous id whose row was removed matches no row and signals nothing.
    if (active == active_) return;
    const std::optional<QUuid> previous = active_;
    active_ = active;
    for (int row = 0; row < rowCount(); ++row) {
        const QUuid& id = rows_[static_cast<std::size_t>(row)].id;
        if (id == previous || id == active) emit dataChanged(index(row), index(row), {isActiveRole});
    }
}

}  // namespace tessaphone::control
