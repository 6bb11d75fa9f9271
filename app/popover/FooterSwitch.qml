import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// A footer switch: symbol and caption on a small rounded fill. While `on` it takes `colorWhenOn`
// (text and fill), otherwise primary at 0.65 on a resting fill that lightens under the pointer.
// A checkable one reads to a screen reader as checked while on; after a press it shows `on` from
// its owner again, not the state the button flips itself.
PlainButton {
    id: control

    property bool on: false
    property string symbol
    property string label
    property color colorWhenOn: Theme.palette.accent
    property real fillOpacityWhenOn: 0.12
    property real textOpacityWhenOn: 1
    property int labelWeight: Font.Normal
    readonly property color foreground: on ? AppRowRules.faded(colorWhenOn, textOpacityWhenOn)
                                           : AppRowRules.faded(Theme.primary, 0.65)

    checked: checkable && on
    onToggled: checked = Qt.binding(() => control.checkable && control.on)
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    bottomPadding: 4

    contentItem: Row {
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.symbol
            size: 9
            color: control.foreground
        }
        PlainText {
            objectName: "switchLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: control.label
            font.pixelSize: Theme.caption2Size
            font.weight: control.labelWeight
            color: control.foreground
        }
    }

    background: Rectangle {
        objectName: "switchFill"
        radius: 5
        color: control.on ? AppRowRules.faded(control.colorWhenOn, control.fillOpacityWhenOn)
                          : AppRowRules.faded(Theme.primary, control.hovered ? 0.08 : 0.04)
    }
}
