import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A slider that shows the controller's value and writes only when the user moves it (drag,
// click or keys): `moved(value)` is the one way out. The wheel is not a move: it passes to the
// view that holds the slider and scrolls it, so scrolling a list of sliders changes nothing.
// The slider never writes back a value of its own: Qt clamps a value outside from…to, and a
// two-way binding would store the clamped value. After each move it shows the controller's
// value again.
//
//   ValueSlider { source: Mixer.masterVolume; onUserMoved: (v) => Mixer.setMasterVolume(v) }
Slider {
    id: control

    // The controller's value; the slider's own `value` follows it.
    property real source: 0
    property color tint: Theme.palette.accent
    property string accessibleName: ""

    signal userMoved(real value)

    value: source
    wheelEnabled: false
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName

    onMoved: {
        control.userMoved(control.value)
        control.value = Qt.binding(function() { return control.source })
    }

    background: Rectangle {
        x: control.leftPadding
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: control.availableWidth
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.1)

        Rectangle {
            width: control.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: control.tint
        }
    }
    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * (control.availableWidth - width)
        y: control.topPadding + control.availableHeight / 2 - height / 2
        width: 12
        height: 12
        radius: 6
        color: control.pressed ? Qt.rgba(0.9, 0.9, 0.9, 1) : "white"
    }
}
