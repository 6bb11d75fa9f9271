import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// One band of the simple face: label, slider from -12 to 12 dB in steps of 0.5, and the gain.
RowLayout {
    id: line
    required property AppRowBase row
    required property string label
    required property int band
    property real gain: 0

    spacing: 6

    PlainText {
        Layout.preferredWidth: 36
        text: line.label
        font.pixelSize: 9; font.weight: Font.Medium
        color: AppRowRules.faded(Theme.primary, 0.75)
    }

    ValueSlider {
        id: slider
        objectName: "bandSlider" + line.band
        readonly property string accessibleValue: AppRowRules.gainAccessibilityValue(line.gain)
        Layout.fillWidth: true
        implicitHeight: 12
        from: -12
        to: 12
        stepSize: 0.5
        snapMode: Slider.SnapAlways
        source: line.gain
        tint: AppRowRules.tintColor(Theme.palette, AppRowRules.eqGainColor(line.gain), AppRowRules.faded(Theme.secondary, 0.75))
        accessibleName: line.label + " EQ for " + OutsideText.isolated(line.row.app.name)
        Accessible.description: accessibleValue
        onUserMoved: (value) => line.row.setEQ(line.band, value)
    }

    PlainText {
        objectName: "bandGainText" + line.band
        Layout.preferredWidth: 24
        horizontalAlignment: Text.AlignRight
        text: AppRowRules.signedGainText(line.gain)
        font.pixelSize: 9; font.weight: Font.Medium; font.family: Theme.monospaceFamily
        color: AppRowRules.gainTextIsNeutral(line.gain)
               ? AppRowRules.faded(Theme.primary, 0.65)
               : AppRowRules.tintColor(Theme.palette, AppRowRules.eqGainColor(line.gain), Theme.secondary)
    }
}
