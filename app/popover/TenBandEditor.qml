import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// Response curve, band frequencies, one drag handle per band and the band gains, stacked.
ColumnLayout {
    id: editor
    required property Item row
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

    RowLayout {
        Layout.fillWidth: true
        implicitHeight: 80
        spacing: 0
        Repeater {
            model: 10
            BandHandle {
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                row: editor.row
                band: index
                gain: editor.gains[index]
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0
        Repeater {
            model: 10
            PlainText {
                required property int index
                readonly property real gain: editor.gains[index]
                objectName: "bandValue" + index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                horizontalAlignment: Text.AlignHCenter
                text: AppRowRules.gainValueText(gain)
                font.pixelSize: 7; font.weight: Font.Medium; font.family: Theme.monospaceFamily
                color: AppRowRules.gainTextIsNeutral(gain)
                       ? AppRowRules.faded(Theme.primary, 0.6)
                       : AppRowRules.tintColor(Theme.palette, AppRowRules.eqGainColor(gain), Theme.secondary)
            }
        }
    }
}
