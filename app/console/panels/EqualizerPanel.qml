import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// "10-Band Equalizer": the preset bar, the response curve whose handles set each band, and the
// ten gains in two rows of five.
CardFrame {
    id: card

    property var pid: null
    property var channel: null

    readonly property var gains: channel && channel.eqGains ? channel.eqGains : [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    readonly property string presetLabel: PanelText.eqPresetLabel(gains)
    readonly property bool flat: presetLabel === "Flat"
    readonly property var frequencies: [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]
    readonly property var curveLabels: ["31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"]
    readonly property var readoutLabels: ["31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz", "1 kHz", "2 kHz", "4 kHz", "8 kHz", "16 kHz"]

    objectName: "equalizerCard"

    PanelHeader {
        icon: "slider.horizontal.3"
        title: "10-Band Equalizer"
        color: Theme.palette.accent
    }

    Column {
        width: parent.width
        spacing: 10

        Row {
            spacing: 10

            PlainButton {
                id: presetButton
                objectName: "eqPresetButton"
                accessibleName: "Equalizer preset for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                Accessible.description: card.presetLabel
                readonly property color foreground: card.flat ? Theme.secondary : Theme.palette.accent
                width: Math.min(180, implicitWidth)
                onClicked: presetMenu.popup(presetButton, 0, presetButton.height + 2)
                contentItem: Row {
                    spacing: 5
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 5
                    bottomPadding: 5
                    Icon { name: "line.3.horizontal.decrease"; size: 10; color: presetButton.foreground; anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        objectName: "eqPresetLabel"
                        text: "Preset: " + card.presetLabel
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: presetButton.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon { name: "chevron.down"; size: 8; color: presetButton.foreground; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.06)
                }

                PlainMenu {
                    id: presetMenu
                    objectName: "eqPresetMenu"
                    title: "Equalizer presets for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                    PlainMenuItem {
                        objectName: "eqMenuReset"
                        label: "✕  Flat (Reset)"
                        onTriggered: Mixer.resetEQ(card.pid)
                    }
                    PlainMenuSeparator {}
                    // The named presets in their fixed order, after the reset entry and the separator.
                    Instantiator {
                        model: Mixer.eqPresets
                        delegate: PlainMenuItem {
                            required property var modelData
                            objectName: "eqMenu" + modelData.name
                            emoji: modelData.emoji
                            label: modelData.name
                            onTriggered: Mixer.applyEQPreset(card.pid, modelData.name)
                        }
                        onObjectAdded: (index, item) => presetMenu.insertItem(index + 2, item)
                        onObjectRemoved: (index, item) => presetMenu.removeItem(item)
                    }
                }
            }

            PlainButton {
                objectName: "eqResetButton"
                visible: !card.flat
                anchors.verticalCenter: presetButton.verticalCenter
                text: "Reset to Flat"
                accessibleName: "Reset equalizer for " + OutsideText.isolated(card.channel ? card.channel.name : "") + " to flat"
                onClicked: Mixer.resetEQ(card.pid)
                contentItem: PlainText {
                    text: "Reset to Flat"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.toneColor("secondary", 0.65, Theme.palette)
                }
            }
        }

        Rectangle {
            width: parent.width
            height: 160
            radius: 6
            color: Qt.rgba(0, 0, 0, 0.2)

            EQCurveView {
                objectName: "eqCurve"
                anchors.fill: parent
                gains: card.gains
                frequencies: card.frequencies
                bandLabels: card.curveLabels
                bandNames: card.readoutLabels
                channelName: card.channel ? card.channel.name : ""
                numPoints: 200
                minFreq: 20
                maxFreq: 20000
                minDB: -14
                maxDB: 14
                onGainChange: (band, gain) => Mixer.setEQ(card.pid, band, gain)
            }
        }

        Column {
            width: parent.width
            spacing: 4
            Repeater {
                model: 2
                delegate: Row {
                    id: bandRow
                    required property int index
                    readonly property real cellWidth: (width - 4 * spacing) / 5
                    width: parent.width
                    spacing: 4
                    Repeater {
                        model: 5
                        delegate: Rectangle {
                            id: cell
                            required property int index
                            readonly property int band: bandRow.index * 5 + index
                            readonly property var readout: PanelText.bandGain(card.gains[band])
                            objectName: "eqBand" + band
                            width: bandRow.cellWidth
                            height: cellColumn.implicitHeight + 8
                            radius: 4
                            color: Qt.rgba(0, 0, 0, 0.1)
                            Column {
                                id: cellColumn
                                anchors.centerIn: parent
                                spacing: 2
                                PlainText {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: card.readoutLabels[cell.band]
                                    font.pixelSize: 9
                                    font.weight: Font.DemiBold
                                    color: Theme.toneColor("secondary", 0.7, Theme.palette)
                                }
                                PlainText {
                                    objectName: "eqBandGain" + cell.band
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: cell.readout.text
                                    font.pixelSize: 11
                                    font.bold: true
                                    font.family: Theme.monospaceFamily
                                    color: Theme.toneColor(cell.readout.tone, cell.readout.opacity, Theme.palette)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
