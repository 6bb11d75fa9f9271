import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The channel's output menu: "System Default", a divider, then every device of the list by name
// (names from outside: plain text). The label shows the current device, "System Default" when the
// channel follows the default or its device is gone.
PlainButton {
    id: button

    property int pid: -1
    property var uid: null

    readonly property alias menu: menu

    width: Math.min(160, implicitWidth)
    Accessible.description: OutsideText.isolated(device.displayName)
    onClicked: menu.popup(0, height)

    ChannelOutputDevice {
        id: device
        devices: Mixer.outputDevices
        uid: button.uid
    }

    contentItem: Row {
        spacing: 5
        leftPadding: 8
        rightPadding: 8
        topPadding: 5
        bottomPadding: 5
        Icon { name: "hifispeaker.fill"; size: 9; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
        PlainText {
            objectName: "outputMenuLabel"
            width: Math.min(implicitWidth, 160 - 16 - 9 - 7 - 10)
            text: OutsideText.isolated(device.displayName)
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Theme.secondary
            elide: Text.ElideRight
        }
        Icon { name: "chevron.down"; size: 7; color: Theme.secondary; anchors.verticalCenter: parent.verticalCenter }
    }
    background: Rectangle {
        radius: 5
        color: Qt.rgba(1, 1, 1, 0.04)
        border.color: Qt.rgba(1, 1, 1, 0.06)
        border.width: 0.5
    }

    PlainMenu {
        id: menu
        objectName: "outputDeviceMenu"
        title: button.accessibleName

        PlainMenuItem {
            objectName: "systemDefaultItem"
            label: "System Default"
            onTriggered: Mixer.routeApp(button.pid, null)
        }
        PlainMenuSeparator {}

        Instantiator {
            model: Mixer.outputDevices
            delegate: PlainMenuItem {
                required property string uid
                required property string name
                objectName: "deviceItem-" + uid
                label: OutsideText.isolated(name)
                onTriggered: Mixer.routeApp(button.pid, uid)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
