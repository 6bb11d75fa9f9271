import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The thin separator between the blocks of the effects area: 2 of space above and below.
Item {
    Layout.fillWidth: true
    implicitHeight: 5

    Divider {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        opacity: 0.2
    }
}
