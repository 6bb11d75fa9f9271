import QtQuick

// A hairline separator across its parent's width (or down its height when vertical).
Rectangle {
    property bool vertical: false

    implicitWidth: vertical ? 1 : 0
    implicitHeight: vertical ? 0 : 1
    color: Qt.rgba(1, 1, 1, 0.1)
}
