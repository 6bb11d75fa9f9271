#pragma once

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "control/KeyedListModel.h"
#include "control/AppMixerRecord.h"
#include "engine/AudioApp.h"

namespace tessaphone::control {

class AppRecords;

// Rows of applications with their mixer records, in the application list's order. A row's
// identity is its process id and tap state: a tap change removes that row and inserts a new one,
// a reorder moves rows, and every other change is a dataChanged of that row with the roles the
// change touches. Never reset for an ordinary change. Main thread only.
class AppListModel : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        pidRole = Qt::UserRole + 1,
        audioObjectIDRole,
        nameRole,
        bundleIdentifierRole,
        isPlayingRole,
        iconRole,
        rowIdentityRole,  // "<pid>-true" or "<pid>-false"
        isTappedRole,
        volumeRole,
        isMutedRole,
        isSoloedRole,
        outputDeviceUIDRole,  // null: the system's default output
        eqGainsRole,
        eqPresetNameRole,  // the matching named preset, else "Custom"
        balanceRole,
        compressorRole,  // the preset as a map, "Off" when none was set
        limiterEnabledRole,
        normalizationEnabledRole,
        stereoWidthRole,
        crossfeedAmountRole,
        noiseGateEnabledRole,
        noiseGateThresholdRole,  // -60 when never set
        noiseGateOpenRole,
        isRecordingRole,
        recordingDurationRole,
        recordingFormatRole,  // raw value the running recording was started with; null when none
        recordingModeRole,
        peakRole,
        rmsRole,
        gainReductionRole,
        normalizationGainRole,
        cpuPercentRole,
        memoryMBRole,
        sampleRateRole,  // null until the tap's format is known
        channelCountRole,
        lastActiveTimeRole,  // seconds since the epoch; null when never active
    };
    Q_ENUM(Role)

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The process id of a row; -1 outside the list.
    Q_INVOKABLE int pidAt(int row) const;
    // The row of a process; -1 when it has none.
    Q_INVOKABLE int rowOf(int pid) const;

    // Brings the rows in line with the controller's list and tap states (removes, moves, inserts,
    // then dataChanged of rows whose application changed). Returns the processes whose rows were
    // inserted: their views read them afresh.
    std::set<platform::ProcessID> sync();
    // The record of pid changed in these fields: one dataChanged of its row with their roles.
    void fieldsChanged(platform::ProcessID pid, AppFields changed);
    // The roles a change of these fields touches.
    static QList<int> rolesFor(AppFields changed);

signals:
    void countChanged();

protected:
    explicit AppListModel(const AppRecords& records, bool tappedOnly, QObject* parent);

private:
    struct Row {
        engine::AudioApp app;
        bool tapped = false;
        bool sameIdentity(const Row& other) const { return app.pid == other.app.pid && tapped == other.tapped; }
    };
    std::vector<Row> wantedRows() const;
    void reindex();

    const AppRecords& records_;
    const bool tappedOnly_;
    std::vector<Row> rows_;
    // Row of each process, rebuilt at every step of a change of the rows before its signal goes
    // out: a view that reads a row from that signal on finds the row it was told of.
    std::unordered_map<platform::ProcessID, int> rowOfPID_;
};

// Every listed application (the menu-bar window's rows).
class ApplicationsModel final : public AppListModel {
    Q_OBJECT
public:
    explicit ApplicationsModel(const AppRecords& records, QObject* parent = nullptr)
        : AppListModel(records, false, parent) {}
};

// The tapped applications in list order (the console's strips).
class TappedChannelsModel final : public AppListModel {
    Q_OBJECT
public:
    explicit TappedChannelsModel(const AppRecords& records, QObject* parent = nullptr)
        : AppListModel(records, true, parent) {}
};

}  // namespace tessaphone::control
