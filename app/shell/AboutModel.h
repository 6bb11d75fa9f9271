#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "crash/CrashReporter.h"
#include "shell/BuildInfo.h"

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// What the about window shows besides fixed text: the version line and whether a crash
// report can be offered, and the action that sends it. QML knows the one the shell makes as
// the singleton About. Main thread.
class AboutModel final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(About)
    QML_SINGLETON
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(bool canSendCrashReport READ canSendCrashReport NOTIFY canSendCrashReportChanged)

public:
    // Hands a URL to the desktop (the mail program for mailto); false when nothing took it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    AboutModel(crash::CrashReporter& reporter, BuildInfo build, UrlOpener openURL, QObject* parent = nullptr);
    ~AboutModel() override;

    // The QML singleton: the one the shell made (null before).
    static AboutModel* create(QQmlEngine*, QJSEngine*);
    // The desktop's handler for a URL (QDesktopServices).
    static bool openWithDesktop(const QUrl& url);

    // "Version 1.2 (34)"; "?" stands for a value the build did not record.
    static QString versionLine(const BuildInfo& build);
    QString versionLine() const { return versionLine_; }

    bool canSendCrashReport() const { return canSendCrashReport_; }

    // The reporter the window asks from now on (tests put one over a scratch folder in place
    // of the process's).
    void setReporter(crash::CrashReporter& reporter) { reporter_ = &reporter; }

    // Decides anew whether the report button is offered: reports wait and a mail can be
    // composed for them (a support address is set). Called at each opening of the window.
    Q_INVOKABLE void refresh();
    // Hands the report mail to the opener; the reports move to "sent" only when it took it.
    // The offer stays as it is until the next refresh.
    Q_INVOKABLE bool sendCrashReport();

signals:
    void canSendCrashReportChanged();

private:
    crash::CrashReporter* reporter_;
    UrlOpener openURL_;
    QString versionLine_;
    bool canSendCrashReport_ = false;
};

}  // namespace tessaphone::app
