import QtQuick
import QtQuick.Controls.Basic

// The line between groups of a PlainMenu.
MenuSeparator {
    topPadding: 3
    bottomPadding: 3
    contentItem: Rectangle { implicitHeight: 1; color: Qt.rgba(1, 1, 1, 0.1) }
}
