import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// Response curve, band frequencies, and one column per band of its drag handle over its gain.
ColumnLayout {
    id: editor
    required property AppRowBase row
    readonly property var gains: row.eqGains
    readonly property alias curve: curve

    spacing: 4

    Item {
        Layout.fillWidth: true
        Layout.leftMargin: 4
        Layout.rightMargin: 4
        implicitHeight: 40

        ResponseCurveView {
            id: curve
            objectName: "responseCurve"
            anchors.fill: parent
            anchors.margins: -bleed
            bleed: 12
            gains: editor.gains
            zeroLineColor: Theme.primary
            cutColor: Theme.palette.blue
            middleColor: Theme.palette.featureEQ
            boostColor: Theme.palette.boostAmber
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: AppRowRules.bandLabels
            PlainText {
                required property string modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                font.pixelSize: 7; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }
    }

    // One column per band: its handle and, under it, its gain, which Tab shows with the handle.
    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: 10
            ColumnLayout {
                id: bandColumn
                required property int index
                readonly property real gain: editor.gains[index]
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: editor.spacing

                BandHandle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 80
                    row: editor.row
                    band: bandColumn.index
                    gain: bandColumn.gain
                    FocusScroll.alongWith: gainText
                }
                PlainText {
                    id: gainText
                    objectName: "bandValue" + bandColumn.index
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: AppRowRules.gainValueText(bandColumn.gain)
                    font.pixelSize: 7; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                    color: AppRowRules.gainTextIsNeutral(bandColumn.gain)
                           ? AppRowRules.faded(Theme.primary, 0.6)
                           : AppRowRules.tintColor(Theme.palette, AppRowRules.eqGainColor(bandColumn.gain), Theme.secondary)
                }
            }
        }
    }
}
