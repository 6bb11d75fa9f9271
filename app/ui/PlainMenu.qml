import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A pop-up menu drawn dark like the windows, whatever the theme: its items are PlainMenuItems
// (texts shown as they are) and its separators PlainMenuSeparators.
Menu {
    id: menu
    padding: 4
    implicitWidth: Math.max(160, contentItem.implicitWidth + leftPadding + rightPadding)

    background: Rectangle {
        objectName: "menuBackground"
        implicitWidth: 160
        color: Qt.rgba(0.17, 0.17, 0.18, 0.98)
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 0.5
        radius: 6
    }
    delegate: PlainMenuItem {}
}
