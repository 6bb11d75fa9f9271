import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// The ten-band face: the editor on a rounded plate with a gradient hairline and a soft shadow.
Item {
    id: card
    required property AppRowBase row

    implicitHeight: editor.implicitHeight + 12

    CardPlate {
        anchors.fill: parent
        anchors.margins: -bleed
        bleed: 4
        radius: 6
        fillColor: AppRowRules.faded(Theme.primary, 0.04)
        strokeStart: AppRowRules.faded(Theme.palette.gradientStart, 0.2)
        strokeEnd: AppRowRules.faded(Theme.palette.gradientEnd, 0.15)
        strokeWidth: 0.5
        shadowColor: Qt.rgba(0, 0, 0, 0.08)
        shadowRadius: 3
    }

    TenBandEditor {
        id: editor
        anchors { left: parent.left; right: parent.right; top: parent.top
                  leftMargin: 4; rightMargin: 4; topMargin: 6 }
        row: card.row
    }
}
