/*
 * A section-ordered proxy over the applications model. sync rebuilds the wanted rows from the
 * source, groups them by section, and reconciles them with rows_ through syncKeyedRows. It then
 * rebuilds rowOfPID_ and counts_ from the final order. forwardData relays the source's
 * dataChanged: it resyncs when a section may move, pushes peaks straight to meters registered
 * through watchPeak, and re-emits only the non-level roles. data() finds each row's source row by
 * pid on every call, so role values are always the source's current ones.
 */
#include "PopoverAppList.h"

#include "LevelMeterSmoother.h"

#include "platform/Log.h"

#include <QMetaEnum>

#include <algorithm>
#include <chrono>
#include <utility>

#include "control/KeyedRowSync.h"
#include "ui/FollowRows.h"

namespace tessaphone::app {

namespace {

using control::AppListModel;

double systemWallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

PopoverAppList::WallClock& wallClock() {
    // One clock is shared by every list; setWallClock replaces it for all of them.
    static PopoverAppList::WallClock clock = systemWallSeconds;
    return clock;
}

// The applications model's role names, known before any model is set ("pidRole" is "pid"), so
// that views bound before the model see every role.
QHash<int, QByteArray> sourceRoleNames() {
    QHash<int, QByteArray> names;
    const QMetaEnum roles = QMetaEnum::fromType<AppListModel::Role>();
    for (int i = 0; i < roles.keyCount(); ++i) {
        QByteArray key = roles.key(i);
        // Four characters are chopped, the length of "Role", so that "isTappedRole" becomes
        // "isTapped".
        key.chop(static_cast<int>(qstrlen("Role")));
        names.insert(roles.value(i), key);
    }
    return names;
}

bool isLevelRole(int role) { return role == AppListModel::peakRole || role == AppListModel::rmsRole; }

}  // namespace

// An empty function restores the system clock.
void PopoverAppList::setWallClock(WallClock clock) { wallClock() = clock ? std::move(clock) : systemWallSeconds; }

PopoverAppList::PopoverAppList(QObject* parent) : control::KeyedListModel(parent) {}

void PopoverAppList::setApplications(AppListModel* model) {
    if (model == source_) return;
    // Removes every connection from the old source to this list before switching.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    // The reset lets views see the empty list; sync then refills it through row inserts.
    beginResetModel();
    source_ = model;
    rows_.clear();
    rowOfPID_.clear();
    counts_ = {};
    endResetModel();
    if (source_) {
        followRows(source_.data(), this, &PopoverAppList::sync);
        connect(source_, &QAbstractItemModel::dataChanged, this, &PopoverAppList::forwardData);
    }
    // sync also runs with a null model, which leaves the rows empty. countsChanged is emitted here
    // because counts_ was zeroed without a signal.
    sync();
    emit applicationsChanged();
    emit countsChanged();
}

int PopoverAppList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PopoverAppList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // Section and view state come from the proxy's own row. A row whose pid is no longer in the
    // source returns an empty variant.
    if (role == sectionRole) return sectionTitle(row.section);
    if (role == viewStateRole) return row.viewState;
    if (!source_) return {};
    const int sourceRow = source_->rowOf(row.pid);
    if (sourceRow < 0) return {};
    return source_->data(source_->index(sourceRow), role);
}

QHash<int, QByteArray> PopoverAppList::roleNames() const {
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> all = sourceRoleNames();
        // The level roles are hidden so that no delegate binds to them; data() still forwards them
        // if asked by number.
        all.remove(AppListModel::peakRole);
        all.remove(AppListModel::rmsRole);
        all.insert(sectionRole, "section");
        all.insert(viewStateRole, "viewState");
        return all;
    }();
    return names;
}

QVariantMap PopoverAppList::sectionCounts() const {
    QVariantMap counts;
    for (AppSection section : {AppSection::playing, AppSection::recentlyActive, AppSection::idle})
        counts.insert(sectionTitle(section), counts_[static_cast<std::size_t>(section)]);
    return counts;
}

QString PopoverAppList::firstSection() const { return rows_.empty() ? QString() : sectionTitle(rows_.front().section); }

void PopoverAppList::keepViewState(int pid, const QVariantMap& state) {
    const int row = rowOfPID(pid);
    if (row < 0) return;
    // The state lives only in the proxy row; sync carries it over while the pid keeps the same tap
    // state.
    rows_[static_cast<std::size_t>(row)].viewState = state;
}

int PopoverAppList::pidAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].pid : -1;
}

int PopoverAppList::rowOfPID(int pid) const {
    const auto found = rowOfPID_.find(pid);
    return found != rowOfPID_.end() ? found->second : -1;
}

PopoverAppList::Row PopoverAppList::sourceRow(int sourceRow, double now) const {
    const QModelIndex index = source_->index(sourceRow);
    Row row;
    row.pid = source_->pidAt(sourceRow);
    row.tapped = source_->data(index, AppListModel::isTappedRole).toBool();
    const QVariant last = source_->data(index, AppListModel::lastActiveTimeRole);
    const std::optional<double> lastActive =
        last.isValid() && !last.isNull() ? std::optional<double>(last.toDouble()) : std::nullopt;
    row.section = appSection(source_->data(index, AppListModel::isPlayingRole).toBool(), lastActive, now);
    return row;
}

void PopoverAppList::sync() {
    std::array<std::vector<Row>, 3> bySection;
    if (source_) {
        const double now = wallClock()();
        for (int i = 0; i < source_->rowCount(); ++i) {
            Row row = sourceRow(i, now);
            // A row that stays keeps its view state.
            if (const int kept = rowOfPID(row.pid); kept >= 0 && rows_[static_cast<std::size_t>(kept)].tapped == row.tapped)
                row.viewState = rows_[static_cast<std::size_t>(kept)].viewState;
            bySection[static_cast<std::size_t>(row.section)].push_back(std::move(row));
        }
    }
    std::vector<Row> wanted;
    // Concatenating the section buckets keeps the source order within each section. Source A
    // (idle), B (playing), C (idle) becomes B, A, C.
    for (auto& section : bySection) std::move(section.begin(), section.end(), std::back_inserter(wanted));

    // Rows are matched by pid and tap state, so a tap change is a removal plus an insert. For a
    // matched row whose section differs, the last function emits a section-role change.
    control::syncKeyedRows(
        rows_, wanted, [](const Row& a, const Row& b) { return a.pid == b.pid && a.tapped == b.tapped; },
        [](const Row& a, const Row& b) { return a.section == b.section; },
        [this](int row) { emit dataChanged(index(row), index(row), {sectionRole}); }, rowSteps());

    // The index is rebuilt only once rows_ has its final order.
    rowOfPID_.clear();
    std::array<int, 3> counts{};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rowOfPID_[rows_[i].pid] = static_cast<int>(i);
        ++counts[static_cast<std::size_t>(rows_[i].section)];
    }
    // countsChanged fires only when some section's count actually changed.
    if (counts != counts_) {
        counts_ = counts;
        emit countsChanged();
    }
}

void PopoverAppList::forwardData(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
    // Only these roles can move a row to another section; a row whose section stays is not
    // looked at again.
    if (roles.isEmpty() || roles.contains(AppListModel::isPlayingRole) ||
        roles.contains(AppListModel::lastActiveTimeRole)) {
        const double now = wallClock()();
        for (int sourceRow = from.row(); sourceRow <= to.row(); ++sourceRow) {
            const int row = rowOfPID(source_->pidAt(sourceRow));
            // A row whose section would change, or a pid the proxy does not have, triggers one
            // full sync. Because sync covers every row, the loop stops.
            if (row < 0 || this->sourceRow(sourceRow, now).section != rows_[static_cast<std::size_t>(row)].section) {
                sync();
                break;
            }
        }
    }
    // Peaks go out as direct setPeak calls, not as model changes.
    const bool peakMoved = roles.isEmpty() || roles.contains(AppListModel::peakRole);
    // A tick's readings are levels alone: no row change then, and no list made.
    QList<int> rowRoles;
    // Roles {peak, rms} give no row change and nothing emitted. Roles {peak, name} give rowRoles
    // {name}. Empty roles mean anything may have changed: rowRoles stays empty, which dataChanged
    // reads as all roles.
    const bool rowChanged = roles.isEmpty() || !std::all_of(roles.begin(), roles.end(), isLevelRole);
    if (!roles.isEmpty() && rowChanged) {
        for (int role : roles)
            if (!isLevelRole(role)) rowRoles.append(role);
    }
    for (int sourceRow = from.row(); sourceRow <= to.row(); ++sourceRow) {
        const int pid = source_->pidAt(sourceRow);
        if (peakMoved) {
            // Several meters may watch one pid; its peak is read once for all of them.
            const auto [first, last] = meters_.equal_range(pid);
            if (first != last) {
                const double peak = peakOf(pid);
                for (auto meter = first; meter != last; ++meter) meter->second->setPeak(peak);
            }
        }
        const int row = rowOfPID(pid);
        if (row >= 0 && rowChanged) emit dataChanged(index(row), index(row), rowRoles);
    }
}

void PopoverAppList::watchPeak(int pid, LevelMeterSmoother* meter) {
    // Unwatching first keeps at most one entry per meter. An unknown pid is still recorded and is
    // handed a peak of 0.
    unwatchPeak(meter);
    meters_.emplace(pid, meter);
    meter->setPeak(peakOf(pid));
}

void PopoverAppList::unwatchPeak(LevelMeterSmoother* meter) {
    const auto found =
        std::find_if(meters_.begin(), meters_.end(), [meter](const auto& entry) { return entry.second == meter; });
    // Only the first match is erased, which is enough because watchPeak keeps one entry per meter.
    if (found != meters_.end()) meters_.erase(found);
}

double PopoverAppList::peakOf(int pid) const {
    const int sourceRow = source_ ? source_->rowOf(pid) : -1;
    // A peak of 0 comes back both without a source and when the pid is not in it.
    return sourceRow < 0 ? 0.0 : source_->data(source_->index(sourceRow), AppListModel::peakRole).toDouble();
}

}  // namespace tessaphone::app
