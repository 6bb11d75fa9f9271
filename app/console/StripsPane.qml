import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console
import Tessaphone.Console.Panels

// The left pane: a title row and one mixer strip per tapped channel in a horizontally scrolling
// row, built lazily and identified by pid (a reorder moves strips, their meters keep their state).
Item {
    id: pane

    property Item view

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
        topMargin: 6
        bottomMargin: 6
        boundsBehavior: Flickable.StopAtBounds
        // No current item: ListView would keep it built when it scrolls out of view.
        currentIndex: -1
        model: Mixer.tappedChannels
        delegate: MixerStripView {
            view: pane.view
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
