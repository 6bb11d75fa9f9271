import QtQuick
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// "Auto": automatic tapping of every playing application. Shows the controller's flag; turning it
// on refreshes the list at once so that what plays is tapped now.
PlainButton {
    id: control
    objectName: "autoTapSwitch"

    readonly property bool on: Mixer.autoTapEnabled
    readonly property color foreground: on ? Theme.palette.accent : AppRowRules.faded(Theme.primary, 0.65)
    readonly property string accessibleValue: on ? "On" : "Off"
    // The fill's opacity while off, lighter under the pointer.
    readonly property real restingOpacity: hovered ? 0.08 : 0.04

    toolTip: "Automatically tap all playing apps"
    accessibleName: "Auto-tap"
    // A screen reader reads it as the switch it is: checkable, checked while on. It shows the
    // controller's flag again after a press, not the one the button flips itself.
    checkable: true
    checked: on
    onToggled: checked = Qt.binding(() => control.on)
    Accessible.description: "Double tap to " + (on ? "disable" : "enable") + " automatic audio tapping"
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5

    contentItem: Row {
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: control.on ? "bolt.circle.fill" : "bolt.circle"
            size: 11
            color: control.foreground
        }
        PlainText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Auto"
            font.pixelSize: 10
            font.weight: Font.Medium
            color: control.foreground
        }
    }

    background: Rectangle {
        objectName: "autoTapFill"
        radius: 6
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: control.on ? AppRowRules.faded(Theme.palette.accent, 0.2)
                                  : AppRowRules.faded(Theme.primary, control.restingOpacity)
            }
            GradientStop {
                position: 1
                color: control.on ? AppRowRules.faded(Theme.palette.gradientEnd, 0.15)
                                  : AppRowRules.faded(Theme.primary, control.restingOpacity)
            }
        }
        border.width: control.on ? 0.5 : 0
        border.color: AppRowRules.faded(Theme.palette.accent, 0.3)
    }

    onClicked: {
        Mixer.autoTapEnabled = !Mixer.autoTapEnabled
        if (Mixer.autoTapEnabled) Mixer.refreshApps()
    }
}
