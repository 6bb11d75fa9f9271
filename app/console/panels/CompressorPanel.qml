import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQml.Models
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// "3-Band Compressor": the preset chip with its menu, "Disable Compressor", the per-channel
// "Advanced" switch of the band editors, and the live gain reduction of each band.
CardFrame {
    id: card

    property CardStates cards
    property var pid: null
    property var channel: null

    // The switched-off preset ("Off", first of the list) while the channel holds none.
    readonly property var preset: channel && channel.compressor ? channel.compressor : Mixer.compressorPresets[0].preset
    readonly property bool off: PanelText.compressorOff(preset)
    readonly property string presetName: Mixer.compressorPresetName(preset)
    readonly property bool advanced: {
        const states = cards ? cards.compressorAdvancedStates : null
        return !!(states && pid !== null && states[pid])
    }
    readonly property var rows: PanelText.compressorRows(preset)
    readonly property var reductions: channel && channel.gainReduction ? channel.gainReduction : []
    readonly property var editedPreset: PanelText.threeBands(preset)

    function toggleAdvanced() {
        if (!cards) return
        const states = Object.assign({}, cards.compressorAdvancedStates)
        states[pid] = !states[pid]
        cards.compressorAdvancedStates = states
    }

    objectName: "compressorCard"

    PanelHeader {
        icon: "waveform.path"
        title: "3-Band Compressor"
        color: Theme.systemOrange
    }

    Column {
        width: parent.width
        spacing: 10

        // Preset chip, "Disable Compressor", then "Advanced" at the trailing edge; where the three
        // do not fit side by side, "Advanced" takes a line of its own, still at the trailing edge.
        GridLayout {
            id: presetBar
            readonly property bool oneLine: width >= Math.min(160, presetChip.implicitWidth)
                                                     + (disableButton.visible ? disableButton.implicitWidth + 10 : 0)
                                                     + 10 + advancedChip.implicitWidth
            width: parent.width
            columns: oneLine ? 4 : 3
            columnSpacing: 10
            rowSpacing: 6

            PlainButton {
                id: presetChip
                objectName: "compressorPresetChip"
                accessibleName: "Compressor preset for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                Accessible.description: card.presetName
                readonly property color foreground: card.off ? Theme.secondary : Theme.systemOrange
                Layout.maximumWidth: 160
                onClicked: presetMenu.popup(presetChip, 0, presetChip.height + 2)
                contentItem: Row {
                    spacing: 5
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 5
                    bottomPadding: 5
                    Icon { name: "dial.low"; size: 10; color: presetChip.foreground; anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        objectName: "compressorPresetLabel"
                        text: "Preset: " + card.presetName
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: presetChip.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon { name: "chevron.down"; size: 8; color: presetChip.foreground; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle {
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.06)
                }

                PlainMenu {
                    id: presetMenu
                    objectName: "compressorPresetMenu"
                    title: "Compressor presets for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                    // The presets that compress, in their fixed order; no entry switches off.
                    Instantiator {
                        model: PanelText.compressingPresets(Mixer.compressorPresets)
                        delegate: PlainMenuItem {
                            required property var modelData
                            objectName: "compressorMenu" + modelData.name
                            label: modelData.name
                            onTriggered: Mixer.setCompressor(card.pid, modelData.preset)
                        }
                        onObjectAdded: (index, item) => presetMenu.insertItem(index, item)
                        onObjectRemoved: (index, item) => presetMenu.removeItem(item)
                    }
                }
            }

            PlainButton {
                id: disableButton
                objectName: "disableCompressorButton"
                visible: !card.off
                text: "Disable Compressor"
                accessibleName: "Disable compressor for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                onClicked: {
                    const off = Mixer.compressorPresets.find((entry) => entry.isOff)
                    Mixer.setCompressor(card.pid, off.preset)
                }
                contentItem: PlainText {
                    text: "Disable Compressor"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.toneColor("secondary", 0.65, Theme.palette)
                }
            }

            Item { Layout.fillWidth: true }

            PlainButton {
                id: advancedChip
                objectName: "advancedButton"
                visible: !card.off
                Layout.columnSpan: presetBar.oneLine ? 1 : 3
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                accessibleName: "Advanced compressor for " + OutsideText.isolated(card.channel ? card.channel.name : "")
                readonly property color foreground: card.advanced ? Theme.systemOrange : Theme.toneColor("secondary", 0.8, Theme.palette)
                onClicked: card.toggleAdvanced()
                contentItem: Row {
                    spacing: 4
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 4
                    bottomPadding: 4
                    Icon { name: "slider.horizontal.3"; size: 9; color: advancedChip.foreground; anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        text: "Advanced"
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: advancedChip.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Icon {
                        objectName: "advancedChevron"
                        name: card.advanced ? "chevron.up" : "chevron.down"
                        size: 7
                        color: advancedChip.foreground
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    radius: 5
                    color: card.advanced ? Theme.toneColor("systemOrange", 0.1, Theme.palette) : Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: card.advanced ? Theme.toneColor("systemOrange", 0.3, Theme.palette) : Qt.rgba(1, 1, 1, 0.06)
                }
            }
        }

        PlainText {
            objectName: "compressorDisabledText"
            visible: card.off
            width: parent.width
            topPadding: 6
            bottomPadding: 6
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            text: "Compressor is disabled. Select a preset to apply multiband dynamics processing to this channel."
            font.pixelSize: 11
            color: Theme.toneColor("secondary", 0.7, Theme.palette)
        }

        GainReductionTable {
            objectName: "gainReductionTable"
            visible: !card.off
            width: parent.width
            rows: card.rows
            reductions: card.reductions
        }

        Column {
            objectName: "bandEditors"
            visible: !card.off && card.advanced
            width: parent.width
            spacing: 12
            Repeater {
                model: 3
                delegate: CompressorBandEditor {
                    required property int index
                    width: parent.width
                    band: index
                    preset: card.editedPreset
                    channelName: card.channel ? card.channel.name : ""
                    onParamChanged: (name, value) => Mixer.setCompressor(card.pid, PanelText.withParam(Mixer.getCompressor(card.pid), index, name, value))
                }
            }
        }
    }
}
