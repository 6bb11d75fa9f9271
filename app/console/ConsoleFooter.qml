import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The console's bottom row: the product name, the selected channel's signal flow and the
// shortcut reminder.
Rectangle {
    id: footer

    readonly property var selected: Mixer.selectedConsolePID
    readonly property bool hasSelection: selected !== null && selected !== undefined

    // Inside the 16-point side margins: the name, the flow, then the reminder at the trailing
    // edge; where they do not fit side by side (a narrow window, every stage on) the reminder
    // takes a line of its own below, still at the trailing edge, rather than be cut.
    readonly property real innerWidth: width - 32
    readonly property real leadingWidth: productName.implicitWidth + (hasSelection ? 16 + flowRow.implicitWidth : 0)
    readonly property bool oneRow: innerWidth >= leadingWidth + 16 + reminder.implicitWidth
    readonly property real lineHeight: Math.max(productName.implicitHeight, flowRow.implicitHeight, reminder.implicitHeight)

    implicitHeight: (oneRow ? lineHeight : 2 * lineHeight + 4) + 12
    color: Qt.rgba(0, 0, 0, 0.2)

    // The seven settings the flow shows, of the selected application's row.
    AppRowValues {
        id: selectedRow
        model: Mixer.applications
        pid: footer.selected
        roles: ["noiseGateEnabled", "eqGains", "compressor", "limiterEnabled", "normalizationEnabled",
                "stereoWidth", "crossfeedAmount"]
    }
    readonly property var flow: hasSelection ? ConsoleText.signalFlow(selectedRow.values) : []

    PlainText {
        id: productName
        objectName: "productName"
        x: 16
        y: 6 + (footer.lineHeight - implicitHeight) / 2
        text: "Tessaphone"
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
    }
    Row {
        id: flowRow
        objectName: "signalFlow"
        x: productName.x + productName.implicitWidth + 16
        y: 6 + (footer.lineHeight - implicitHeight) / 2
        visible: footer.hasSelection
        spacing: 4
        Repeater {
            model: footer.flow
            delegate: PlainText {
                required property var modelData
                text: modelData.text
                font.pixelSize: 10
                font.weight: modelData.semibold ? Font.DemiBold : Font.Normal
                color: Theme.toneColor(modelData.tone, modelData.opacity, Theme.palette)
            }
        }
    }
    PlainText {
        id: reminder
        objectName: "shortcutReminder"
        x: footer.width - 16 - implicitWidth
        y: footer.oneRow ? 6 + (footer.lineHeight - implicitHeight) / 2 : 6 + footer.lineHeight + 4
        text: "Super+Shift+C Console  ·  Super+Shift+M Mute  ·  Super+Shift+↑↓ Volume"
        font.pixelSize: 10
        color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
    }
}
