#pragma once

#include "ui/MeterBallistics.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>

#include "control/AppListModel.h"

namespace tessaphone::app {

// The meter state of every strip of one console, by process id, so that a strip that is scrolled
// out of view and built again shows what it showed before. A process's state is dropped when it
// leaves `channels` (the tapped-channels model): tapping it again starts from zero.
class MeterBank : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tessaphone::control::AppListModel* channels READ channels WRITE setChannels NOTIFY channelsChanged)

public:
    explicit MeterBank(QObject* parent = nullptr);

    control::AppListModel* channels() const { return channels_.data(); }
    void setChannels(control::AppListModel* channels);

    // The state of `pid`, created at zero on first use.
    MeterState& state(int pid) { return states_[pid]; }
    bool holds(int pid) const { return states_.count(pid) > 0; }

signals:
    void channelsChanged();

private:
    void prune();

    QPointer<control::AppListModel> channels_;
    std::map<int, MeterState> states_;
};

}  // namespace tessaphone::app
