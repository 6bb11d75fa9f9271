import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The popover's control row for one application: header with icon, name, tap and record
// buttons; for a tapped application the volume line, recording indicator, output menu,
// equaliser header and effects area below it. The host fills the inputs and listens to the
// signals; the row writes nothing else. The named presets and their names come from the
// controller's tables.
AppRowBase {
    id: row

    implicitWidth: 340
    implicitHeight: content.implicitHeight + 14

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 8
        color: row.isTapped ? AppRowRules.faded(Theme.palette.accent, 0.08)
             : row.isHovering ? AppRowRules.faded(Theme.primary, 0.04) : "transparent"
        Behavior on color { ColorAnimation { duration: Motion.duration(0.1) } }
    }

    HoverHandler {
        onHoveredChanged: row.isHovering = hovered
    }

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top
                  leftMargin: 10; rightMargin: 10; topMargin: 7 }
        spacing: 4

        RowHeader {
            Layout.fillWidth: true
            row: row
        }

        TappedControls {
            id: tappedControls
            Layout.fillWidth: true
            Layout.leftMargin: 36
            visible: row.isTapped
            row: row
        }
    }
}
