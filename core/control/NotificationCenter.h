#pragma once

#include <QObject>
#include <QString>

namespace tessaphone::control {

// The process's in-process notifications: a name posted with no object, delivered to whoever
// listens at that moment (nobody is an answer too). Main thread only.
class NotificationCenter final : public QObject {
    Q_OBJECT
public:
    // The process-wide centre, made on first use.
    static NotificationCenter& defaultCenter();

    void post(const QString& name);

signals:
    void posted(const QString& name);

private:
    NotificationCenter() = default;
};

}  // namespace tessaphone::control
