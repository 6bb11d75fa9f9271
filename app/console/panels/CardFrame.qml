import QtQuick
import Tessaphone.Ui

// The frame every card of the console's detail column shares: its content in a column (leading,
// spacing 10), inset 14 on every side, on a rounded panel (radius 8) filled white at 0.015 and
// outlined white at 0.04. No shadow, no fixed size: as high as its content plus the inset.
//
//   CardFrame { width: parent.width; PanelHeaderRow {…}; BodyOfTheCard {…} }
Item {
    id: card

    default property alias content: column.data
    property alias spacing: column.spacing

    implicitWidth: column.implicitWidth + 28
    implicitHeight: column.implicitHeight + 28

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.015)
        border.color: Qt.rgba(1, 1, 1, 0.04)
        border.width: 0.5
    }

    Column {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 10
    }
}
