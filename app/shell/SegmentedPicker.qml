import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A row of mutually exclusive segments. `options` are the values, `labels` what the segments
// say; the picker shows `current` and reports a choice only through `activated`, so that the
// owner writes the value and the picker shows it again from there. To a screen reader the segments
// are check boxes, the chosen one checked, and the picker says which is chosen.
Rectangle {
    id: root

    property var options: []
    property var labels: []
    property var current
    property string accessibleName: ""
    signal activated(var value)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: 22
    radius: 6
    color: Qt.rgba(1, 1, 1, 0.08)

    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName
    Accessible.description: labels[options.indexOf(current)] || ""

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: 2

        Repeater {
            model: root.options

            PlainButton {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData === root.current

                objectName: "segment_" + modelData
                width: segments.width / Math.max(1, root.options.length)
                height: segments.height
                text: root.labels[index] !== undefined ? root.labels[index] : String(modelData)
                accessibleName: text
                checkable: true
                checked: selected
                onToggled: checked = Qt.binding(() => segment.selected)

                background: Rectangle {
                    radius: 5
                    color: segment.selected ? Qt.rgba(1, 1, 1, 0.18) : "transparent"
                }
                contentItem: PlainText {
                    text: segment.text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Theme.subheadlineSize
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                }
                onClicked: root.activated(modelData)
            }
        }
    }
}
