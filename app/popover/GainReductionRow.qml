import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// "GR" and one bar per band: the band's gain reduction grows from the right edge, 24 dB filling
// the bar; red above 12 dB, amber above 6 dB, else purple.
RowLayout {
    id: meter
    required property AppRowBase row
    property int bandCount: 3
    readonly property var reductions: row.compressorGainReduction

    spacing: 3

    PlainText {
        Layout.preferredWidth: 16
        text: "GR"
        font.pixelSize: 8; font.bold: true; font.family: Theme.monospaceFamily
        color: AppRowRules.faded(Theme.primary, 0.75)
    }

    Repeater {
        model: meter.bandCount
        ColumnLayout {
            id: column
            required property int index
            readonly property real reduction: AppRowRules.gainReductionFor(meter.reductions, index)
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            spacing: 1

            Rectangle {
                objectName: "reductionTrack" + column.index
                Layout.fillWidth: true
                implicitHeight: 3
                radius: 1.5
                color: AppRowRules.faded(Theme.primary, 0.06)

                Rectangle {
                    objectName: "reductionBar" + column.index
                    anchors.right: parent.right
                    height: parent.height
                    width: parent.width * AppRowRules.gainReductionFraction(column.reduction)
                    radius: 1.5
                    color: AppRowRules.tintColor(Theme.palette, AppRowRules.gainReductionTint(column.reduction), Theme.palette.purple)
                    Behavior on width { NumberAnimation { duration: Motion.duration(0.1); easing.type: Easing.OutQuad } }
                }
            }
            PlainText {
                Layout.alignment: Qt.AlignHCenter
                text: ["Lo", "Mid", "Hi"][column.index]
                font.pixelSize: 7; font.weight: Font.Medium
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }
    }
}
