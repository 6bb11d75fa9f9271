#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Names that come from outside the program (applications, devices, profiles, files) as the views
// show them. A name is set apart from the text around it (first-strong isolate … pop isolate),
// so a right-to-left name cannot reorder a label it is part of, and the explicit direction
// controls inside it (embeddings, overrides, isolates) are dropped: a name that holds
// U+202E is shown as its characters stand, not reversed. Letters keep their own direction; an
// empty name stays empty.
// QML knows the singleton as OutsideText.
class OutsideText final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static QString isolate(const QString& name);

    Q_INVOKABLE QString isolated(const QString& name) const { return isolate(name); }
};

}  // namespace tessaphone::app
