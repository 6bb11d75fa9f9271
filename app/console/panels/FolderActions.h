#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The recording card's two desktop actions: the folder chooser (Qt's folder dialog, folders
// only, new folders allowed, starting in the current folder) and showing a folder in the
// desktop's file manager (through the desktop's URL handler, never a shell).
class FolderActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit FolderActions(QObject* parent = nullptr);

    // The folder chosen, or an empty URL when the dialog was cancelled or chose nothing.
    Q_INVOKABLE QUrl chooseFolder(const QUrl& start) const;
    Q_INVOKABLE void reveal(const QUrl& folder) const;
};

}  // namespace tessaphone::app
