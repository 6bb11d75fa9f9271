import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// Mute button, volume slider over the level meter, and the percentage.
RowLayout {
    id: line
    required property AppRowBase row
    readonly property bool muted: row.isMuted

    spacing: 8

    PlainButton {
        id: muteButton
        objectName: "muteButton"
        Layout.preferredWidth: 16
        Layout.preferredHeight: 16
        toolTip: line.muted ? "Unmute" : "Mute"
        accessibleName: (line.muted ? "Unmute " : "Mute ") + OutsideText.isolated(line.row.app.name)
        contentItem: Item {
            Icon {
                anchors.centerIn: parent
                name: line.muted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                size: 10
                color: line.muted ? AppRowRules.faded(Theme.systemRed, 0.8) : AppRowRules.faded(Theme.primary, 0.65)
            }
        }
        onClicked: line.row.toggleMute()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2

        VolumeSlider {
            Layout.fillWidth: true
            row: line.row
        }

        RowLevelMeter {
            id: meter
            Layout.fillWidth: true
            Layout.leftMargin: -bleed
            Layout.rightMargin: -bleed
            Layout.topMargin: -bleed
            Layout.bottomMargin: -bleed
            level: line.row.level
            levels: line.row.levels
            pid: line.row.app.pid
            muted: line.row.isMuted
            recording: line.row.isRecording
        }
    }

    PlainText {
        objectName: "volumePercent"
        Layout.preferredWidth: 36
        horizontalAlignment: Text.AlignRight
        text: AppRowRules.volumePercentText(line.row.volume)
        font.pixelSize: 10
        font.weight: Font.Medium
        font.family: Theme.monospaceFamily
        color: line.muted ? AppRowRules.faded(Theme.secondary, 0.7)
             : AppRowRules.isBoosted(line.row.volume) ? Theme.palette.boostAmber : Theme.secondary
        Behavior on color { ColorAnimation { duration: Motion.duration(0.15) } }
    }
}
