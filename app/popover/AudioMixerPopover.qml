import QtQuick
import QtQuick.Layouts
import QtQml.Models
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// The whole content of the mixer window: header, master volume, the application list (or its
// empty state) and the footer. Made when the window shows and dropped when it hides, which tells
// the controller (popoverVisible) how fast to run its level loop.
Rectangle {
    id: popover

    readonly property alias appList: appList
    readonly property alias footer: footer
    readonly property alias masterRow: masterRow
    // The output devices as the rows take them: [{ id, uid, name }] in the device list's order.
    readonly property var outputDevices: {
        const devices = []
        for (let i = 0; i < deviceRows.count; ++i) {
            const device = deviceRows.objectAt(i)
            if (device) devices.push({ id: device.deviceID, uid: device.uid, name: device.name })
        }
        return devices
    }

    implicitWidth: 360
    implicitHeight: 520
    color: Theme.popoverBackground

    Component.onCompleted: Mixer.popoverVisible = true
    Component.onDestruction: Mixer.popoverVisible = false

    PopoverAppList {
        id: appList
        applications: Mixer.applications
    }

    Instantiator {
        id: deviceRows
        model: Mixer.outputDevices
        delegate: QtObject {
            required property var deviceID
            required property string uid
            required property string name
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PopoverHeader {
            Layout.fillWidth: true
            appList: appList
        }
        Divider { Layout.fillWidth: true; opacity: 0.3 }
        MasterVolumeRow {
            id: masterRow
            Layout.fillWidth: true
        }
        Divider { Layout.fillWidth: true; opacity: 0.3 }

        AppSections {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            visible: appList.count > 0
            appList: appList
            outputDevices: popover.outputDevices
        }
        EmptyAppList {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: appList.count === 0
        }

        Divider { Layout.fillWidth: true; opacity: 0.3 }
        PopoverFooter {
            id: footer
            Layout.fillWidth: true
        }
    }
}
