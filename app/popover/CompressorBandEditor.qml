import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// One compressor band: its title and the threshold, ratio and make-up rows. Each slider step
// sends the whole preset with that one field changed.
ColumnLayout {
    id: editor
    required property AppRowBase row
    required property int band
    property var settings: ({})
    readonly property string title: ["Low", "Mid", "High"][band]

    spacing: 2

    PlainText {
        Layout.fillWidth: true
        text: editor.title
        font.pixelSize: 8; font.weight: Font.DemiBold
        color: Theme.palette.purple
    }

    CompressorParamRow {
        Layout.fillWidth: true
        bandTitle: editor.title; appName: editor.row.app.name
        label: "Thresh"; field: "threshold"; unit: "dB"
        from: -60; to: 0; stepSize: 1
        value: editor.settings.threshold
        onEdited: (value) => editor.send("threshold", value)
    }
    CompressorParamRow {
        Layout.fillWidth: true
        bandTitle: editor.title; appName: editor.row.app.name
        label: "Ratio"; field: "ratio"; unit: ":1"
        from: 1; to: 20; stepSize: 0.5
        value: editor.settings.ratio
        onEdited: (value) => editor.send("ratio", value)
    }
    CompressorParamRow {
        Layout.fillWidth: true
        bandTitle: editor.title; appName: editor.row.app.name
        label: "Makeup"; field: "makeupGain"; unit: "dB"
        from: 0; to: 24; stepSize: 0.5
        value: editor.settings.makeupGain
        onEdited: (value) => editor.send("makeupGain", value)
    }

    function send(field, value) {
        const preset = AppRowRules.withCompressorField(row.compressorPreset, band, field, value)
        if (preset !== undefined) row.setCompressor(preset)
    }
}
