import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The gate threshold, -80 to -20 dB in steps of 1; moving it also turns the gate on.
RowLayout {
    id: line
    required property AppRowBase row

    spacing: 6

    // Shows the line whole in the list, as a control that takes the focus is shown: opened by the
    // gate's switch at the list's end, it would open half under the footer.
    function showInView() {
        Qt.callLater(() => FocusScroll.showInView()) // qmllint disable type
    }

    PlainText {
        Layout.preferredWidth: 56
        text: "Threshold"
        font.pixelSize: 9; font.weight: Font.Medium
        color: AppRowRules.faded(Theme.primary, 0.75)
    }

    ValueSlider {
        objectName: "gateThresholdSlider"
        readonly property string accessibleValue: AppRowRules.gateThresholdAccessibilityValue(line.row.noiseGateThreshold)
        Layout.fillWidth: true
        implicitHeight: 12
        from: -80
        to: -20
        stepSize: 1
        snapMode: Slider.SnapAlways
        source: line.row.noiseGateThreshold
        tint: Theme.palette.green
        accessibleName: "Noise gate threshold for " + OutsideText.isolated(line.row.app.name)
        Accessible.description: accessibleValue
        onUserMoved: (value) => line.row.setNoiseGate(true, value)
    }

    PlainText {
        objectName: "gateThresholdText"
        Layout.preferredWidth: 36
        horizontalAlignment: Text.AlignRight
        text: AppRowRules.gateThresholdText(line.row.noiseGateThreshold)
        font.pixelSize: 9; font.weight: Font.Medium; font.family: Theme.monospaceFamily
        color: AppRowRules.faded(Theme.primary, 0.75)
    }
}
