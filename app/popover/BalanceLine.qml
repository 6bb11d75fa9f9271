import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// "L", the stereo balance slider (-1 to 1 in steps of 0.05), "R". Each move writes the balance
// binding; the end of a drag sends the final balance once more.
RowLayout {
    id: line
    required property AppRowBase row
    readonly property real balance: row.balance

    spacing: 6

    PlainText {
        objectName: "balanceLeft"
        Layout.preferredWidth: 12
        text: "L"
        font.pixelSize: 9; font.weight: Font.DemiBold
        color: AppRowRules.tintColor(Theme.palette, AppRowRules.balanceLeftTint(line.balance), AppRowRules.faded(Theme.primary, 0.65))
    }

    ValueSlider {
        id: slider
        objectName: "balanceSlider"
        readonly property string accessibleValue: AppRowRules.balanceAccessibilityValue(line.balance)
        Layout.fillWidth: true
        implicitHeight: 12
        from: -1
        to: 1
        stepSize: 0.05
        snapMode: Slider.SnapAlways
        source: line.balance
        tint: AppRowRules.tintColor(Theme.palette, AppRowRules.balanceSliderTint(line.balance), AppRowRules.faded(Theme.secondary, 0.3))
        accessibleName: "Stereo balance for " + OutsideText.isolated(line.row.app.name)
        Accessible.description: accessibleValue
        onUserMoved: (value) => line.row.balanceWritten(value)
        onUserReleased: line.row.setBalance(line.row.balance)
    }

    PlainText {
        objectName: "balanceRight"
        Layout.preferredWidth: 12
        horizontalAlignment: Text.AlignRight
        text: "R"
        font.pixelSize: 9; font.weight: Font.DemiBold
        color: AppRowRules.tintColor(Theme.palette, AppRowRules.balanceRightTint(line.balance), AppRowRules.faded(Theme.primary, 0.65))
    }
}
