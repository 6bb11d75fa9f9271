#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>

namespace tessaphone::app {

class SessionBusService;

// com.quillmere.tessaphone.Shortcuts: the three shortcut actions, each answering with its dialog.
class ShortcutsAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.quillmere.tessaphone.Shortcuts")
public:
    explicit ShortcutsAdaptor(SessionBusService* service);

public slots:
    QString SetVolume(int volume);
    QString ToggleMute();
    QString ListAudioApps();

private:
    SessionBusService* service_;
};

}  // namespace tessaphone::app
