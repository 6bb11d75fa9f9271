import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The output device of the application: its name on a chip that opens the device menu.
RowLayout {
    id: line
    required property AppRowBase row
    readonly property string deviceName: AppRowRules.currentDeviceName(row.outputDevices, row.currentOutputUID,
                                                                       row.defaultDeviceUID)
    readonly property bool followsDefault: row.currentOutputUID === null || row.currentOutputUID === undefined
    readonly property alias menu: menu

    spacing: 6

    Item {
        implicitWidth: 16
        implicitHeight: 12
        Icon {
            anchors.centerIn: parent
            name: "hifispeaker.fill"
            size: 9
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
    }

    PlainButton {
        id: menuButton
        objectName: "outputMenuButton"
        accessibleName: "Output device for " + OutsideText.isolated(line.row.app.name)
        Accessible.description: OutsideText.isolated(line.deviceName)
        contentItem: RowPill {
            color: AppRowRules.faded(Theme.primary, 0.05)
            spacing: 4
            PlainText {
                objectName: "outputDeviceName"
                anchors.verticalCenter: parent.verticalCenter
                text: OutsideText.isolated(line.deviceName)
                font.pixelSize: 10
                color: AppRowRules.faded(Theme.primary, 0.75)
                maximumLineCount: 1
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.up.chevron.down"
                size: 7
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }
        onClicked: menu.opened ? menu.close() : menu.popup(menuButton, 0, menuButton.height + 2)

        PlainMenu {
            id: menu
            objectName: "outputMenu"
            title: "Output devices for " + OutsideText.isolated(line.row.app.name)

            PlainMenuItem {
                label: "System Default"
                marked: line.followsDefault
                onTriggered: line.row.routeDevice(null)
            }
            PlainMenuSeparator {}
            Instantiator {
                model: line.row.outputDevices
                delegate: PlainMenuItem {
                    required property var modelData
                    label: OutsideText.isolated(modelData.name)
                    marked: !line.followsDefault && line.row.currentOutputUID === modelData.uid
                    onTriggered: line.row.routeDevice(modelData.uid)
                }
                onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
                onObjectRemoved: (index, object) => menu.removeItem(object)
            }
        }
    }

    Item { Layout.fillWidth: true }
}
