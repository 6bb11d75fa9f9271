import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// "Recording": the record button, time and size, format and capture chips, what the recording
// holds, the folder recordings go to, a notice when a start opened no file, and the "Recording
// saved" banner.
CardFrame {
    id: card

    property var pid: null
    property var channel: null

    // The desktop's folder chooser and file manager (a FolderActions): a seam that tests replace
    // with a stand-in offering the same chooseFolder(start) and reveal(folder).
    property var folderActions: FolderActions {}

    readonly property bool recording: channel ? channel.isRecording : false
    readonly property real duration: channel && channel.recordingDuration ? channel.recordingDuration : 0
    // While recording, what that recording was started with; the current choice otherwise.
    readonly property string shownFormat: recording && channel.recordingFormat ? channel.recordingFormat : Mixer.recordingFormat
    readonly property string shownMode: recording && channel.recordingMode ? channel.recordingMode : Mixer.recordingMode
    // Empty while there is no last recording.
    readonly property string savedFile: PanelText.fileName(Mixer.lastRecordingURL)
    readonly property bool noticeShown: Mixer.recordingStartNotice !== ""

    function changeFolder() {
        const chosen = card.folderActions.chooseFolder(Mixer.recordingSaveDirectory)
        if (chosen && chosen.toString() !== "") Mixer.recordingSaveDirectory = chosen
    }

    objectName: "recordingCard"

    PanelHeader {
        icon: "record.circle"
        title: "Recording"
        color: Theme.systemRed
    }

    Column {
        width: parent.width
        spacing: 10

        Flow {
            width: parent.width
            spacing: 20

            PlainButton {
                objectName: "recordButton"
                width: 44
                height: 44
                toolTip: card.recording ? "Stop Recording" : "Start Recording"
                accessibleName: (card.recording ? "Stop recording " : "Start recording ") + OutsideText.isolated(card.channel ? card.channel.name : "")
                onClicked: Mixer.toggleRecording(card.pid)
                contentItem: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "transparent"
                        border.width: 2
                        border.color: card.recording ? Theme.toneColor("systemRed", 0.6, Theme.palette) : Theme.toneColor("secondary", 0.2, Theme.palette)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: card.recording ? 16 : 20
                        height: width
                        radius: card.recording ? 4 : width / 2
                        color: card.recording ? Theme.systemRed : Theme.toneColor("systemRed", 0.6, Theme.palette)
                    }
                }
            }

            Column {
                spacing: 2
                PlainText {
                    text: "Duration"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.toneColor("secondary", 0.65, Theme.palette)
                }
                PlainText {
                    objectName: "recordingTime"
                    text: PanelText.recordingDuration(card.duration)
                    font.pixelSize: 22
                    font.weight: Font.Medium
                    font.family: Theme.monospaceFamily
                    color: card.recording ? Theme.toneColor("systemRed", 0.85, Theme.palette) : Theme.toneColor("primary", 0.2, Theme.palette)
                }
                PlainText {
                    objectName: "recordingSize"
                    visible: card.recording
                    text: PanelText.recordingSize(card.duration, card.shownFormat)
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    font.family: Theme.monospaceFamily
                    color: Theme.toneColor("systemRed", 0.5, Theme.palette)
                }
            }

            Column {
                spacing: 4
                PlainText {
                    text: "Format"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.toneColor("secondary", 0.65, Theme.palette)
                }
                Row {
                    spacing: 4
                    Repeater {
                        model: [
                            {title: "WAV", subtitle: "Lossless 32-bit", value: "wav"},
                            {title: "M4A", subtitle: "AAC 256 kbps", value: "m4a"}
                        ]
                        delegate: RecordingChip {
                            required property var modelData
                            objectName: "formatChip" + modelData.title
                            enabled: !card.recording
                            selected: Mixer.recordingFormat === modelData.value
                            tint: Theme.palette.accent
                            title: modelData.title
                            subtitle: modelData.subtitle
                            onClicked: Mixer.recordingFormat = modelData.value
                        }
                    }
                }
            }

            Column {
                spacing: 4
                PlainText {
                    text: "Capture"
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.toneColor("secondary", 0.65, Theme.palette)
                }
                Row {
                    spacing: 4
                    Repeater {
                        model: [
                            {icon: "\u{1F39B}\u{FE0F}", title: "Processed", tip: "After EQ, compression, gate", value: "processed"},
                            {icon: "\u{1F3A4}", title: "Original", tip: "Raw app audio, unprocessed", value: "original"},
                            {icon: "\u{1F4C0}", title: "Both", tip: "Two files simultaneously", value: "both"}
                        ]
                        delegate: RecordingChip {
                            required property var modelData
                            objectName: "captureChip" + modelData.title
                            enabled: !card.recording
                            selected: Mixer.recordingMode === modelData.value
                            tint: Theme.systemCyan
                            emoji: modelData.icon
                            title: modelData.title
                            toolTip: modelData.tip
                            onClicked: Mixer.recordingMode = modelData.value
                        }
                    }
                }
            }
        }

        // Two columns side by side where each has room for its values, else one above the other.
        Grid {
            id: infoRows
            readonly property bool twoColumns: width / 2 >= 81 + Math.max(sampleRateRow.valueWidth, signalRow.valueWidth,
                                                                         bitDepthRow.valueWidth)
            readonly property real columnWidth: twoColumns ? width / 2 : width
            width: parent.width
            columns: twoColumns ? 2 : 1
            rowSpacing: 3
            Column {
                width: infoRows.columnWidth
                spacing: 3
                InfoRow { objectName: "sourceRow"; width: parent.width; label: "Source"; value: card.channel ? OutsideText.isolated(card.channel.name) : "" }
                InfoRow {
                    id: sampleRateRow
                    objectName: "sampleRateRow"
                    width: parent.width
                    label: "Sample Rate"
                    value: PanelText.sampleRateText(card.channel ? card.channel.sampleRate : null,
                                                    card.channel ? card.channel.channelCount : null)
                }
            }
            Column {
                width: infoRows.columnWidth
                spacing: 3
                InfoRow { id: signalRow; objectName: "signalRow"; width: parent.width; label: "Signal"; value: PanelText.signalText(card.shownMode) }
                InfoRow { id: bitDepthRow; objectName: "bitDepthRow"; width: parent.width; label: "Bit Depth"; value: PanelText.bitDepthText(card.shownFormat) }
            }
        }

        RowLayout {
            width: parent.width
            spacing: 8
            Icon { name: "folder.fill"; size: 10; color: Theme.toneColor("secondary", 0.65, Theme.palette) }
            PlainText {
                objectName: "folderText"
                Layout.fillWidth: true
                text: OutsideText.isolated(PanelText.folderText(Mixer.recordingSaveDirectory))
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 10
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.7, Theme.palette)
            }
            PlainButton {
                objectName: "revealButton"
                toolTip: "Show in Files"
                accessibleName: "Show the recordings folder in Files"
                onClicked: card.folderActions.reveal(Mixer.recordingSaveDirectory)
                contentItem: Row {
                    spacing: 3
                    Icon { name: "arrow.right.circle"; size: 9; color: Theme.toneColor("secondary", 0.65, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        text: "Reveal"
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        color: Theme.toneColor("secondary", 0.65, Theme.palette)
                    }
                }
            }
            PlainButton {
                objectName: "changeFolderButton"
                toolTip: "Choose save folder"
                enabled: !card.recording
                onClicked: card.changeFolder()
                contentItem: Row {
                    spacing: 3
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 3
                    bottomPadding: 3
                    Icon { name: "folder.badge.gearshape"; size: 9; color: Theme.toneColor("secondary", 0.7, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        text: "Change\u2026"
                        font.pixelSize: 9
                        font.weight: Font.Medium
                        color: Theme.toneColor("secondary", 0.7, Theme.palette)
                    }
                }
                background: Rectangle {
                    radius: 4
                    color: Qt.rgba(1, 1, 1, 0.04)
                    border.width: 0.5
                    border.color: Qt.rgba(1, 1, 1, 0.06)
                }
            }
        }
    }

    // A start that opened no file says so here, on every channel's card, until the next start with
    // a file or until dismissed (then until the next start without one).
    RecordingBanner {
        objectName: "recordingNotice"
        visible: card.noticeShown
        width: parent.width
        tint: Theme.systemRed
        symbol: "exclamationmark.triangle.fill"
        title: Mixer.recordingStartNotice
        dismissName: "Dismiss the recording notice"
        onDismissed: Mixer.dismissRecordingStartNotice()
    }

    RecordingBanner {
        objectName: "recordingSavedBanner"
        visible: Mixer.showRecordingComplete && card.savedFile !== ""
        width: parent.width
        tint: Theme.systemGreen
        symbol: "checkmark.circle.fill"
        title: "Recording saved"
        detail: OutsideText.isolated(card.savedFile)
        actionText: "Show in Files"
        actionName: "Show the saved recording in Files"
        onAction: Mixer.revealLastRecording()
        onDismissed: Mixer.showRecordingComplete = false
    }
}
