import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Console.Panels

// One band's editor: threshold, ratio and make-up gain on the left, attack and release on the
// right; every slider step reports its field's new value through `paramChanged`.
Rectangle {
    id: editor

    property int band: 0
    property var preset: ({bands: []})
    // The channel's name, for screen readers: each slider says its band and its channel.
    property string channelName: ""

    signal paramChanged(string name, real value)

    readonly property var settings: preset.bands && preset.bands.length > band ? preset.bands[band] : ({})
    readonly property var titles: ["Low Band", "Mid Band", "High Band"]
    readonly property var tones: ["systemBlue", "systemOrange", "systemPurple"]
    readonly property string bandTone: tones[band]

    objectName: "bandEditor" + band
    implicitHeight: content.implicitHeight + 20
    radius: 6
    color: Theme.toneColor(bandTone, 0.03, Theme.palette)
    border.width: 0.5
    border.color: Theme.toneColor(bandTone, 0.1, Theme.palette)

    Column {
        id: content
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 6

        Row {
            spacing: 6
            Rectangle {
                width: 6
                height: 6
                radius: 3
                color: Theme.toneColor(editor.bandTone, 1, Theme.palette)
                anchors.verticalCenter: parent.verticalCenter
            }
            PlainText {
                text: editor.titles[editor.band]
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Theme.toneColor(editor.bandTone, 1, Theme.palette)
            }
        }

        RowLayout {
            width: parent.width
            spacing: 16
            Column {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Repeater {
                    model: [
                        {label: "Threshold", field: "threshold", from: -60, to: 0, step: 1, unit: "dB"},
                        {label: "Ratio", field: "ratio", from: 1, to: 20, step: 0.5, unit: ":1"},
                        {label: "Makeup", field: "makeupGain", from: 0, to: 24, step: 0.5, unit: "dB"}
                    ]
                    delegate: parameterRow
                }
            }
            Column {
                Layout.fillWidth: true
                Layout.preferredWidth: 3
                Layout.alignment: Qt.AlignTop
                spacing: 4
                Repeater {
                    model: [
                        {label: "Attack", field: "attackMs", from: 0.1, to: 100, step: 0.5, unit: "ms"},
                        {label: "Release", field: "releaseMs", from: 10, to: 1000, step: 10, unit: "ms"}
                    ]
                    delegate: parameterRow
                }
            }
        }
    }

    Component {
        id: parameterRow
        // Label, slider and value side by side; where that would squeeze the slider (a narrow
        // detail pane), the label and the value share a line above a slider of the full width.
        Item {
            id: row
            required property var modelData
            readonly property real value: editor.settings[modelData.field] !== undefined ? editor.settings[modelData.field] : 0
            readonly property bool stacked: width < 60 + 6 + 80 + 6 + 50
            readonly property real textHeight: Math.max(label.implicitHeight, valueText.implicitHeight)
            objectName: "param" + modelData.label
            width: parent ? parent.width : 0
            implicitHeight: stacked ? textHeight + slider.implicitHeight : Math.max(textHeight, slider.implicitHeight)
            PlainText {
                id: label
                objectName: "label"
                y: row.stacked ? 0 : (row.height - height) / 2
                width: 60
                text: row.modelData.label
                font.pixelSize: 10
                font.weight: Font.Medium
                color: Theme.toneColor("primary", 0.6, Theme.palette)
            }
            ValueSlider {
                id: slider
                objectName: "slider"
                x: row.stacked ? 0 : 66
                y: row.stacked ? row.textHeight : (row.height - height) / 2
                width: row.stacked ? row.width : row.width - 66 - 56
                from: row.modelData.from
                to: row.modelData.to
                stepSize: row.modelData.step
                snapMode: Slider.SnapAlways
                source: row.value
                tint: Theme.toneColor("systemOrange", 0.7, Theme.palette)
                accessibleName: editor.titles[editor.band] + " " + row.modelData.label
                                + (editor.channelName ? " for " + OutsideText.isolated(editor.channelName) : "")
                Accessible.description: valueText.text
                onUserMoved: (value) => editor.paramChanged(row.modelData.label, value)
            }
            PlainText {
                id: valueText
                objectName: "valueText"
                x: row.width - width
                y: row.stacked ? 0 : (row.height - height) / 2
                width: 50
                text: PanelText.bandEditorText(row.value, row.modelData.unit)
                horizontalAlignment: Text.AlignRight
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("primary", 0.6, Theme.palette)
            }
        }
    }
}
