import QtQuick
import Tessaphone.Ui

// The keyboard focus ring around a control: the theme's accent, with a dark inner line so that
// it also stands out where the control itself is drawn in the accent. Shown only while `shown`
// (a control's visualFocus: focus from the keyboard, never from a click); the ring is made only
// then, so that the controls without the focus (all but one) add nothing for the renderer to walk
// at every frame.
//
//   FocusMark { shown: control.visualFocus; radius: 4 }
Loader {
    id: mark

    property bool shown: false
    property real radius: 4

    anchors.fill: parent
    // Half outside, half inside: a list that clips its rows still shows the inner half.
    anchors.margins: -1
    z: 100
    active: shown
    sourceComponent: Rectangle {
        radius: mark.radius
        color: "transparent"
        border.width: 2
        border.color: Theme.palette.accent

        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: Math.max(0, parent.radius - 2)
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.6)
        }
    }
}
