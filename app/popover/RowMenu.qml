import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// A pull-down menu of the row, drawn dark like the popover.
Menu {
    id: menu
    padding: 4
    implicitWidth: Math.max(160, contentItem.implicitWidth + leftPadding + rightPadding)

    background: Rectangle {
        implicitWidth: 160
        color: Qt.rgba(0.17, 0.17, 0.18, 0.98)
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 0.5
        radius: 6
    }
    delegate: RowMenuItem {}
}
