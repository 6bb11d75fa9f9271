import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// Label, slider and value of one compressor parameter.
RowLayout {
    id: line
    property string label: ""
    property string field: ""
    property string unit: ""
    property real from: 0
    property real to: 1
    property real stepSize: 1
    property real value: 0
    // Whose parameter this is, for screen readers: the band ("Low") and the application.
    property string bandTitle: ""
    property string appName: ""
    readonly property string valueText: AppRowRules.compressorValueText(value, unit)

    signal edited(real value)

    spacing: 4

    PlainText {
        Layout.preferredWidth: 38
        text: line.label
        font.pixelSize: 8; font.weight: Font.Medium
        color: AppRowRules.faded(Theme.primary, 0.75)
    }

    ValueSlider {
        objectName: "compressorSlider_" + line.field
        readonly property string accessibleValue: AppRowRules.compressorAccessibilityValue(line.value, line.unit)
        Layout.fillWidth: true
        implicitHeight: 12
        from: line.from
        to: line.to
        stepSize: line.stepSize
        snapMode: Slider.SnapAlways
        source: line.value
        tint: Theme.palette.purple
        accessibleName: line.bandTitle + " band " + line.label + " compressor for " + OutsideText.isolated(line.appName)
        Accessible.description: accessibleValue
        onUserMoved: (value) => line.edited(value)
    }

    PlainText {
        objectName: "compressorValue_" + line.field
        Layout.preferredWidth: 32
        horizontalAlignment: Text.AlignRight
        text: line.valueText
        font.pixelSize: 8; font.weight: Font.Medium; font.family: Theme.monospaceFamily
        color: AppRowRules.faded(Theme.primary, 0.75)
    }
}
