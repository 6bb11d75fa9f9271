import QtQuick
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The console's bottom row: the product name, the selected channel's signal flow and the
// shortcut reminder.
Rectangle {
    id: footer

    property Item view

    readonly property var selected: Mixer.selectedConsolePID
    readonly property bool hasSelection: selected !== null && selected !== undefined

    implicitHeight: row.implicitHeight + 12
    color: Qt.rgba(0, 0, 0, 0.2)

    // Follows every change of the seven settings the flow shows.
    readonly property var flow: {
        Mixer.noiseGateEnabled; Mixer.eqSettings; Mixer.compressorSettings; Mixer.limiterEnabled
        Mixer.normalizationEnabled; Mixer.stereoWidths; Mixer.crossfeedAmounts
        return hasSelection ? ConsoleText.signalFlowOf(Mixer, selected) : []
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        spacing: 16

        PlainText {
            text: "Tessaphone"
            font.pixelSize: 10
            font.weight: Font.Medium
            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
        }
        Row {
            objectName: "signalFlow"
            visible: footer.hasSelection
            spacing: 4
            Repeater {
                model: footer.flow
                delegate: PlainText {
                    required property var modelData
                    text: modelData.text
                    font.pixelSize: 10
                    font.weight: modelData.semibold ? Font.DemiBold : Font.Normal
                    color: footer.view.tone(modelData.tone, modelData.opacity)
                }
            }
        }
        Item { Layout.fillWidth: true }
        PlainText {
            objectName: "shortcutReminder"
            text: "Super+Shift+C Console  ·  Super+Shift+M Mute  ·  Super+Shift+↑↓ Volume"
            font.pixelSize: 10
            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
        }
    }
}
