import QtQuick
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// "Noise Gate": the gate's switch, whether it passes audio now (OPEN) or silences it (CLOSED),
// and its threshold; while off, what the gate is for.
CardFrame {
    id: card

    property var pid: null
    property var channel: null

    readonly property bool gateEnabled: channel ? channel.noiseGateEnabled : false
    readonly property real threshold: channel ? channel.noiseGateThreshold : -60
    // Whether the gate passes audio now, as the level loop last read it.
    readonly property bool gateOpen: channel ? channel.noiseGateOpen : false

    objectName: "noiseGateCard"

    PanelHeader {
        icon: "waveform.badge.minus"
        title: "Noise Gate"
        color: Theme.systemGreen
    }

    RowLayout {
        width: parent.width
        spacing: 16

        Column {
            spacing: 4
            Layout.alignment: Qt.AlignVCenter
            PanelSwitch {
                objectName: "gateSwitch"
                anchors.horizontalCenter: parent.horizontalCenter
                source: card.gateEnabled
                tint: Theme.systemGreen
                accessibleName: "Noise gate for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                onUserToggled: (on) => Mixer.setNoiseGate(card.pid, on, card.threshold)
            }
            PlainText {
                objectName: "gateStatus"
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.gateEnabled ? "Active" : "Bypassed"
                font.pixelSize: 10
                font.weight: Font.Medium
                color: card.gateEnabled ? Theme.toneColor("systemGreen", 0.7, Theme.palette) : Theme.toneColor("secondary", 0.35, Theme.palette)
            }
        }

        Column {
            objectName: "gateState"
            visible: card.gateEnabled
            spacing: 3
            // As wide as the wider word at all times: the threshold beside it stays where it is
            // (under the pointer, while dragged) as the gate opens and closes.
            Layout.preferredWidth: Math.ceil(Math.max(openWidth.advanceWidth, closedWidth.advanceWidth))
            Layout.alignment: Qt.AlignVCenter
            TextMetrics { id: openWidth; font: gateWord.font; text: "OPEN" }
            TextMetrics { id: closedWidth; font: gateWord.font; text: "CLOSED" }
            Item {
                width: 16
                height: 16
                anchors.horizontalCenter: parent.horizontalCenter
                // The glow, only while the gate passes audio.
                Rectangle {
                    anchors.centerIn: parent
                    visible: card.gateOpen
                    width: 16
                    height: 16
                    radius: 8
                    color: Theme.toneColor("systemGreen", 0.3, Theme.palette)
                }
                Rectangle {
                    objectName: "gateDot"
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    radius: 5
                    color: card.gateOpen ? Theme.toneColor("systemGreen", 1, Theme.palette) : Theme.toneColor("systemRed", 0.6, Theme.palette)
                }
            }
            PlainText {
                id: gateWord
                objectName: "gateWord"
                anchors.horizontalCenter: parent.horizontalCenter
                text: card.gateOpen ? "OPEN" : "CLOSED"
                font.pixelSize: 9
                font.weight: Font.Black
                font.family: Theme.monospaceFamily
                color: card.gateOpen ? Theme.toneColor("systemGreen", 0.6, Theme.palette) : Theme.toneColor("systemRed", 0.45, Theme.palette)
            }
        }

        ColumnLayout {
            visible: card.gateEnabled
            spacing: 4
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            PlainText {
                objectName: "thresholdLabel"
                text: "Threshold"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                ValueSlider {
                    objectName: "thresholdSlider"
                    Layout.fillWidth: true
                    from: -80
                    to: -20
                    // The drag stays continuous (no snapping); an arrow key moves a whole decibel.
                    stepSize: 1
                    source: card.threshold
                    tint: Theme.toneColor("systemGreen", 0.6, Theme.palette)
                    accessibleName: "Noise gate threshold for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                    Accessible.description: PanelText.gateThreshold(card.threshold)
                    onUserMoved: (value) => Mixer.setNoiseGate(card.pid, true, value)
                }
                PlainText {
                    objectName: "thresholdText"
                    Layout.preferredWidth: 50
                    horizontalAlignment: Text.AlignRight
                    text: PanelText.gateThreshold(card.threshold)
                    font.pixelSize: 12
                    font.bold: true
                    font.family: Theme.monospaceFamily
                    color: Theme.toneColor("secondary", 0.6, Theme.palette)
                }
            }
        }

        PlainText {
            objectName: "gateExplanation"
            visible: !card.gateEnabled
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: "Enable the noise gate to silence audio below a configurable threshold. Useful for removing background noise."
            wrapMode: Text.WordWrap
            font.pixelSize: 11
            color: Theme.toneColor("secondary", 0.7, Theme.palette)
        }
    }
}
