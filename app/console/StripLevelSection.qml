import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The LEVEL section of a strip: caption, meter and read-out. The meter runs on the shared frame
// ticker while it is shown, slowly while it is idle, and not at all while it rests; its state is
// the console's per pid.
Column {
    id: section

    // The strip's channel: its meter state in the console's bank, and its readings.
    required property MeterBank meters
    required property int pid
    required property real peak
    required property real rms
    required property bool muted
    required property bool recording
    // What lies beneath the meter's bars.
    required property var beneath
    // Everything of the section but the meter.
    readonly property real chromeHeight: topPadding + bottomPadding + 2 * spacing + caption.height + readout.height

    topPadding: 6
    bottomPadding: 6
    spacing: 2

    PlainText {
        id: caption
        anchors.horizontalCenter: parent.horizontalCenter
        text: "LEVEL"
        font.pixelSize: 9
        font.bold: true
        font.family: Theme.monospaceFamily
        color: Qt.rgba(1, 1, 1, 0.85 * 0.7)
    }
    StripMeter {
        id: meter
        objectName: "meter"
        width: section.width
        height: Math.max(0, section.height - section.chromeHeight)
        bank: section.meters
        pid: section.pid
        peak: section.peak
        rms: section.rms
        muted: section.muted
        recording: section.recording
        beneath: section.beneath
        opacity: muted ? 0.25 : 1.0
        Behavior on opacity { NumberAnimation { duration: Motion.duration(0.15); easing.type: Easing.OutCubic } }
    }
    LevelReadout {
        id: readout
        objectName: "levelText"
        anchors.horizontalCenter: parent.horizontalCenter
        level: section.peak
        muted: section.muted
        font.pixelSize: 11
        font.bold: true
        font.family: Theme.monospaceFamily
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    FrameListener {
        objectName: "meterListener"
        active: meter.visible && section.visible && !meter.resting
        slow: meter.slow
        target: meter
    }
}
