import QtQuick
import QtQuick.Window
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The application's level under its volume slider: the bar, its scale and the labels. The meter
// reaches `bleed` beyond them on every side, so that the bar's glow is not cut off; the parent
// places it with the same negative margins. The displayed level is smoothed in C++ toward
// the latest peak and advanced by the shared frame ticker, only while the meter is on screen and
// not at rest. The peak is `level`, or where `levels` is set the peak of `pid` in that list, which
// the list hands to the smoother at each level tick with no binding in between.
Item {
    id: meter
    objectName: "levelMeter"
    property real level: 0
    property PopoverAppList levels: null
    property int pid: 0
    property bool muted: false
    property bool recording: false
    readonly property alias smoothLevel: smoother.smoothLevel
    readonly property real bleed: 6
    // On screen: shown, in a window that is shown.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible

    implicitHeight: content.implicitHeight + 2 * bleed
    opacity: muted ? 0.2 : 0.85
    Behavior on opacity { NumberAnimation { duration: Motion.duration(0.15) } }

    LevelMeterSmoother {
        id: smoother
        peak: meter.level
        levels: meter.levels
        pid: meter.pid
        muted: meter.muted
    }

    FrameListener {
        active: meter.onScreen && !smoother.resting
        target: smoother
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        anchors.margins: meter.bleed
        spacing: 1

        Item {
            Layout.fillWidth: true
            implicitHeight: 6

            LevelMeterBar {
                id: bar
                objectName: "levelBar"
                anchors.fill: parent
                anchors.margins: -bleed
                bleed: meter.bleed
                smoother: smoother
                muted: meter.muted
                recording: meter.recording
                lowColor: Theme.palette.green
                middleColor: Theme.palette.yellow
                highColor: Theme.palette.red
                amberColor: Theme.palette.boostAmber
                recordingColor: Theme.systemRed
            }
        }

        // Scale: green, amber and red zones with five ticks.
        Item {
            Layout.fillWidth: true
            implicitHeight: 3

            Row {
                anchors.fill: parent
                Rectangle { width: parent.width * 0.65; height: 3; radius: 1; color: AppRowRules.faded(Theme.palette.green, 0.08) }
                Rectangle { width: parent.width * 0.2; height: 3; color: AppRowRules.faded(Theme.palette.boostAmber, 0.06) }
                Rectangle { width: parent.width * 0.15; height: 3; radius: 1; color: AppRowRules.faded(Theme.palette.red, 0.06) }
            }
            Repeater {
                model: [0, 0.25, 0.5, 0.75, 1.0]
                Rectangle {
                    required property real modelData
                    x: modelData * parent.width - width / 2
                    width: 0.5
                    height: 3
                    color: modelData >= 0.85 ? AppRowRules.faded(Theme.palette.red, 0.3)
                         : modelData < 0.65 ? Qt.rgba(1, 1, 1, 0.15) : AppRowRules.faded(Theme.palette.boostAmber, 0.25)
                }
            }
        }

        Item {
            Layout.fillWidth: true
            implicitHeight: labelLeft.implicitHeight

            PlainText {
                id: labelLeft
                x: 1
                text: "-∞"
                font.pixelSize: 6; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                color: AppRowRules.faded(Theme.secondary, 0.25)
            }
            PlainText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "-6"
                font.pixelSize: 6; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                color: AppRowRules.faded(Theme.secondary, 0.2)
            }
            PlainText {
                anchors.right: parent.right
                anchors.rightMargin: 1
                text: "0dB"
                font.pixelSize: 6; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                color: AppRowRules.faded(Theme.palette.red, 0.3)
            }
        }
    }
}
