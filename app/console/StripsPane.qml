import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console
import Tessaphone.Console.Panels

// The left pane: a title row and one mixer strip per tapped channel in a horizontally scrolling
// row, built lazily and identified by pid (a reorder moves strips, their meters keep their state).
Item {
    id: pane

    // Each strip's meter state, the colour the strips lie on, and the strip under the pointer.
    required property MeterBank meters
    required property color backdrop
    required property var hoveredPID
    // The pointer entered a strip (its pid) or left them all (null).
    signal hoverMoved(var pid)

    Rectangle {
        id: titleRow
        width: parent.width
        height: titleContent.implicitHeight + 16
        color: Qt.rgba(0, 0, 0, 0.1)
        Row {
            id: titleContent
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5
            Icon { name: "slider.vertical.3"; size: 11; color: Theme.toneColor("secondary", 0.65, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
            PlainText {
                text: "Mixer Channels"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
        }
        PlainText {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: titleContent.width + width + 32 <= parent.width
            text: "Select a channel →"
            font.pixelSize: 10
            color: Theme.toneColor("secondary", 0.65, Theme.palette)
        }
    }

    ListView {
        id: strips
        objectName: "strips"
        anchors.top: titleRow.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        orientation: ListView.Horizontal
        clip: true
        spacing: 3
        leftMargin: 6
        rightMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        // No current item: ListView would keep it built when it scrolls out of view.
        currentIndex: -1
        model: Mixer.tappedChannels
        delegate: MixerStripView {
            meters: pane.meters
            backdrop: pane.backdrop
            hoveredPID: pane.hoveredPID
            onHoverMoved: (pid) => pane.hoverMoved(pid)
            // Padded 6 above and below by its place, not by margins of the list: those would
            // let the row move up and down (it would drop when a strip took the focus), where
            // only sideways scrolling has a use.
            y: 6
            height: strips.height - 12
        }
        ReadingOrder { container: strips.contentItem }
        FocusScroll { flickable: strips }

        SidewaysWheel {
            objectName: "stripsWheel"
            row: strips
        }
    }
}
