#pragma once

#include "control/support/ReportingProcess.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace tessaphone::app::testing {

// A private message bus of its own dbus-daemon; tests use one as the session bus and another as
// the system bus. An empty address means the daemon did not start.
class PrivateBus {
public:
    PrivateBus()
        : daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"},
                  std::chrono::seconds(10)) {}
    QString address() const { return QString::fromStdString(daemon_.line()); }
    // A connection of this test process, by its own name.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(address(), name); }

private:
    control::testing::ReportingProcess daemon_;
};

}  // namespace tessaphone::app::testing
