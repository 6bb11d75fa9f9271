#pragma once

#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

#include "control/KeyedListModel.h"
#include "PopoverRules.h"
#include "control/AppListModel.h"

namespace tessaphone::app {

class LevelMeterSmoother;

// The mixer window's application list: a proxy over the controller's applications model in three
// sections (Playing, Recently Active, Idle), each in the controller's order. A row is one
// application in one tap state, as in the applications model: tapping or untapping removes the
// row and inserts a new one; a change of section moves the row, so its view lives on. Sections
// are worked out against the wall clock (which tests replace) when the applications model's rows
// change and when a row's playing state or activity time changes; any other change of a row is
// passed on as it is and moves nothing.
//
// Rows carry every role of the applications model but the level readings (peak and RMS), plus
// "section" (the title) and "viewState" (what the row's view keeps across scrolling: a map the
// view hands to keepViewState; it goes with the row, so a tap change starts afresh). A level
// reading is no change of a row here: at 60 ticks a second every delegate of a row would look
// at its bindings again for it. A row's meter watches its peak instead (watchPeak) and is handed
// each new peak as a call.
class PopoverAppList : public tessaphone::control::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        tessaphone::control::AppListModel* applications READ applications WRITE setApplications NOTIFY applicationsChanged)
    Q_PROPERTY(int playingCount READ playingCount NOTIFY countsChanged)
    Q_PROPERTY(int recentlyActiveCount READ recentlyActiveCount NOTIFY countsChanged)
    Q_PROPERTY(int idleCount READ idleCount NOTIFY countsChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countsChanged)
    // Section title → number of applications in it; the title of the first section shown.
    // Section headers bind to these, so their badges follow every change of the counts.
    Q_PROPERTY(QVariantMap sectionCounts READ sectionCounts NOTIFY countsChanged)
    Q_PROPERTY(QString firstSection READ firstSection NOTIFY countsChanged)

public:
    // Wall time in seconds since the epoch.
    using WallClock = std::function<double()>;
    // The clock every list uses from now on (the system's when none is given).
    static void setWallClock(WallClock clock);

    explicit PopoverAppList(QObject* parent = nullptr);

    // The controller's applications model.
    control::AppListModel* applications() const { return source_.data(); }
    void setApplications(control::AppListModel* applications);
    int playingCount() const { return counts_[0]; }
    int recentlyActiveCount() const { return counts_[1]; }
    int idleCount() const { return counts_[2]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantMap sectionCounts() const;
    QString firstSection() const;
    // Keeps the view state of the row of `pid` (until that row goes).
    Q_INVOKABLE void keepViewState(int pid, const QVariantMap& state);
    // The process of a row; -1 outside the list.
    Q_INVOKABLE int pidAt(int row) const;
    // Hands `meter` the peak of `pid` now and at every change of it, until unwatchPeak.
    void watchPeak(int pid, LevelMeterSmoother* meter);
    void unwatchPeak(LevelMeterSmoother* meter);

signals:
    void applicationsChanged();
    void countsChanged();

private:
    struct Row {
        int pid = 0;
        bool tapped = false;
        AppSection section = AppSection::idle;
        QVariantMap viewState;
    };
    enum ExtraRole { sectionRole = Qt::UserRole + 1000, viewStateRole };

    void sync();
    void forwardData(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
    Row sourceRow(int sourceRow, double now) const;
    int rowOfPID(int pid) const;
    // The applications model's peak of `pid` (0 where it has none).
    double peakOf(int pid) const;

    QPointer<control::AppListModel> source_;
    std::vector<Row> rows_;
    std::unordered_map<int, int> rowOfPID_;
    std::array<int, 3> counts_{};
    std::unordered_multimap<int, LevelMeterSmoother*> meters_;
};

}  // namespace tessaphone::app
