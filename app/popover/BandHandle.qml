import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// One band's column of the ten-band editor: track, zero mark, fill bar and knob at the gain's
// height. Pressing or dragging anywhere in the column sets the band to the gain at that height
// (quantised to 0.5 dB); nothing is sent at release. With the keyboard focus, the arrow keys
// move the band by 0.5 dB, as a slider's do. To a screen reader it is a slider whose value is
// the band's gain: a value it sets goes to the band, and the handle shows the band's gain again.
AccessibleSlider {
    id: handle
    required property AppRowBase row
    required property int band
    property real gain: 0
    readonly property real knobY: AppRowRules.knobY(gain, height)
    readonly property bool active: AppRowRules.bandIsActive(gain)
    readonly property color gainColor: AppRowRules.tintColor(Theme.palette, AppRowRules.eqGainColor(gain),
                                                             AppRowRules.faded(Theme.secondary, 0.75))
    readonly property color knobColor: active ? gainColor : AppRowRules.faded(Theme.secondary, 0.7)
    readonly property bool glows: active
    readonly property string accessibleValue: AppRowRules.gainAccessibilityValue(gain)

    stored: gain
    minimumValue: -12
    maximumValue: 12
    stepSize: 0.5
    // A screen reader may ask for any value: the band takes the nearest 0.5 dB mark.
    onReaderSet: (value) => setTo(Math.round(value / stepSize) * stepSize)

    objectName: "bandHandle" + band
    implicitHeight: 80

    Keys.onUpPressed: step(0.5)
    Keys.onRightPressed: step(0.5)
    Keys.onDownPressed: step(-0.5)
    Keys.onLeftPressed: step(-0.5)

    Accessible.name: AppRowRules.bandLabels[band] + " Hz EQ for " + OutsideText.isolated(row.app.name)
    Accessible.description: accessibleValue

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 2; height: parent.height; radius: 1
        color: AppRowRules.faded(Theme.primary, 0.08)
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height / 2 - 0.5
        width: 8; height: 1
        color: AppRowRules.faded(Theme.primary, 0.15)
    }
    Rectangle {
        objectName: "fillBar"
        readonly property bool boost: handle.gain > 0
        visible: AppRowRules.bandShowsFill(handle.gain, handle.height)
        anchors.horizontalCenter: parent.horizontalCenter
        y: boost ? handle.knobY : handle.height / 2
        width: 3
        height: Math.abs(handle.knobY - handle.height / 2)
        radius: 1.5
        gradient: Gradient {
            GradientStop { position: 0; color: AppRowRules.faded(handle.boostBar() ? Theme.palette.boostAmber : Theme.palette.blue, handle.boostBar() ? 0.3 : 0.7) }
            GradientStop { position: 1; color: AppRowRules.faded(handle.boostBar() ? Theme.palette.boostAmber : Theme.palette.blue, handle.boostBar() ? 0.7 : 0.3) }
        }
    }

    // Knob: glow in the gain colour while the band is active, and a small drop shadow.
    Item {
        id: knob
        objectName: "knob"
        x: handle.width / 2 - 4
        y: handle.knobY - 4
        width: 8; height: 8

        Repeater {
            model: handle.glows ? 3 : 0
            Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 1.3
                x: -spread; y: -spread
                width: 8 + 2 * spread; height: width; radius: width / 2
                color: AppRowRules.faded(handle.gainColor, 0.6 * 0.22)
            }
        }
        Rectangle {
            y: 1
            width: 8; height: 8; radius: 4
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        Rectangle {
            width: 8; height: 8; radius: 4
            color: handle.knobColor
        }
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        onPressed: (mouse) => handle.dragTo(mouse.y)
        onPositionChanged: (mouse) => { if (pressed) handle.dragTo(mouse.y) }
    }

    // Only the keyboard gives the column the focus (a click does not).
    FocusMark { shown: handle.activeFocus }

    function boostBar() { return gain > 0 }

    function setTo(wanted) {
        const value = Math.max(-12, Math.min(12, wanted))
        if (value !== gain) row.setEQ(band, value)
    }

    function step(by) { setTo(gain + by) }

    function dragTo(y) {
        const value = AppRowRules.gainForDrag(y, height)
        if (value !== undefined) row.setEQ(band, value)
    }
}
