// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "PopoverAppList.h"

#include <QMetaEnum>
#include <QMetaMethod>

#include <chrono>
#include <utility>

#include "control/AppListModel.h"
#include "control/MixerViewModel.h"

namespace tessaphone::app {

namespace {

using control::AppListModel;

double systemWallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

PopoverAppList::WallClock& wallClock() {
    static PopoverAppList::WallClock clock = systemWallSeconds;
    return clock;
}

// The controller model's role names, known before any controller is set ("pidRole" is "pid"),
// so that views bound before the controller see every role.
QHash<int, QByteArray> sourceRoleNames() {
    QHash<int, QByteArray> names;
    const QMetaEnum roles = QMetaEnum::fromType<AppListModel::Role>();
    for (int i = 0; i < roles.keyCount(); ++i) {
        QByteArray key = roles.key(i);
        key.chop(static_cast<int>(qstrlen("Role")));
        names.insert(roles.value(i), key);
    }
    return names;
}

}  // namespace

void PopoverAppList::setWallClock(WallClock clock) { wallClock() = clock ? std::move(clock) : systemWallSeconds; }

PopoverAppList::PopoverAppList(QObject* parent) : QAbstractListModel(parent) {}

PopoverAppList::~PopoverAppList() {
    for (const auto& connection : connections_) disconnect(connection);
}

QObject* PopoverAppList::controller() const { return controller_.data(); }

void PopoverAppList::setController(QObject* controller) {
    auto* mixer = qobject_cast<control::MixerViewModel*>(controller);
    if (mixer == controller_) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    beginResetModel();
    controller_ = mixer;
    source_ = mixer ? static_cast<AppListModel*>(mixer->applicationsModel()) : nullptr;
    rows_.clear();
    counts_ = {};
    endResetModel();
    if (source_) {
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsInserted, this, [this] { sync(); }));
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsRemoved, this, [this] { sync(); }));
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsMoved, this, [this] { sync(); }));
        connections_.push_back(connect(source_, &QAbstractItemModel::modelReset, this, [this] { sync(); }));
        connections_.push_back(connect(source_, &QAbstractItemModel::layoutChanged, this, [this] { sync(); }));
        connections_.push_back(connect(source_, &QAbstractItemModel::dataChanged, this, &PopoverAppList::forwardData));
        connectPublishedSignals();
    }
    sync();
    emit controllerChanged();
    emit countsChanged();
}

// Every published change of the controller may move an application to another section (its
// activity time is not published on its own), as a render after any change would.
void PopoverAppList::connectPublishedSignals() {
    const QMetaObject* meta = controller_->metaObject();
    const QMetaMethod resync = metaObject()->method(metaObject()->indexOfSlot("resync()"));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal()) continue;
        const QMetaMethod signal = property.notifySignal();
        if (signal.parameterCount() != 0) continue;
        connections_.push_back(QObject::connect(controller_, signal, this, resync));
    }
}

int PopoverAppList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PopoverAppList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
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
    rows_[static_cast<std::size_t>(row)].viewState = state;
}

int PopoverAppList::pidAt(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<std::size_t>(row)].pid : -1;
}

int PopoverAppList::rowOfPID(int pid) const {
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].pid == pid) return static_cast<int>(i);
    return -1;
}

std::vector<PopoverAppList::Row> PopoverAppList::wantedRows() const {
    std::array<std::vector<Row>, 3> bySection;
    if (source_) {
        const double now = wallClock()();
        for (int i = 0; i < source_->rowCount(); ++i) {
            const QModelIndex index = source_->index(i);
            Row row;
            row.pid = source_->pidAt(i);
            row.tapped = source_->data(index, AppListModel::isTappedRole).toBool();
            const QVariant last = source_->data(index, AppListModel::lastActiveTimeRole);
            const std::optional<double> lastActive =
                last.isValid() && !last.isNull() ? std::optional<double>(last.toDouble()) : std::nullopt;
            row.section = appSection(source_->data(index, AppListModel::isPlayingRole).toBool(), lastActive, now);
            bySection[static_cast<std::size_t>(row.section)].push_back(std::move(row));
        }
    }
    std::vector<Row> wanted;
    for (auto& section : bySection) wanted.insert(wanted.end(), section.begin(), section.end());
    return wanted;
}

void PopoverAppList::resync() { sync(); }

void PopoverAppList::sync() {
    if (syncing_) return;
    syncing_ = true;
    const std::vector<Row> wanted = wantedRows();
    auto sameRow = [](const Row& a, const Row& b) { return a.pid == b.pid && a.tapped == b.tapped; };
    auto isWanted = [&](const Row& row) {
        for (const Row& w : wanted)
            if (sameRow(w, row)) return true;
        return false;
    };

    // Rows that went (or changed tap state) first, from the back.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (isWanted(rows_[static_cast<std::size_t>(i)])) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    // Then each wanted row in its place: kept, moved up from further down, or inserted.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const int at = static_cast<int>(i);
        if (i < rows_.size() && sameRow(rows_[i], wanted[i])) {
            if (rows_[i].section != wanted[i].section) {
                rows_[i].section = wanted[i].section;
                emit dataChanged(index(at), index(at), {sectionRole});
            }
            continue;
        }
        std::size_t found = i + 1;
        while (found < rows_.size() && !sameRow(rows_[found], wanted[i])) ++found;
        if (found < rows_.size()) {
            beginMoveRows({}, static_cast<int>(found), static_cast<int>(found), {}, at);
            Row moved = std::move(rows_[found]);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(found));
            const bool sectionChanged = moved.section != wanted[i].section;
            moved.section = wanted[i].section;
            rows_.insert(rows_.begin() + at, std::move(moved));
            endMoveRows();
            if (sectionChanged) emit dataChanged(index(at), index(at), {sectionRole});
        } else {
            beginInsertRows({}, at, at);
            rows_.insert(rows_.begin() + at, wanted[i]);
            endInsertRows();
        }
    }

    std::array<int, 3> counts{};
    for (const Row& row : rows_) ++counts[static_cast<std::size_t>(row.section)];
    syncing_ = false;
    if (counts != counts_) {
        counts_ = counts;
        emit countsChanged();
    }
}

void PopoverAppList::forwardData(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
    // Level readings arrive for every row at every tick; only these roles can change a section.
    const bool sectionsMayChange = roles.isEmpty() || roles.contains(AppListModel::isPlayingRole) ||
                                   roles.contains(AppListModel::lastActiveTimeRole);
    if (sectionsMayChange) sync();
    for (int sourceRow = from.row(); sourceRow <= to.row(); ++sourceRow) {
        const int row = rowOfPID(source_->pidAt(sourceRow));
        if (row >= 0) emit dataChanged(index(row), index(row), roles);
    }
}

}  // namespace tessaphone::app
