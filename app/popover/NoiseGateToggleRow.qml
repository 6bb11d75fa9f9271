import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The noise gate's switch with its label and, while on, the open/closed indicator.
RowLayout {
    id: line
    required property AppRowBase row
    readonly property bool enabledGate: row.noiseGateEnabled

    // The user switched the gate on (its threshold line opens under it).
    signal switchedOn()

    spacing: 6

    Switch {
        id: gateSwitch
        objectName: "gateSwitch"
        checked: line.enabledGate
        padding: 0
        spacing: 6
        focusPolicy: Qt.TabFocus
        Accessible.name: "Noise gate for " + OutsideText.isolated(line.row.app.name)
        onToggled: {
            line.row.setNoiseGate(checked, line.row.noiseGateThreshold)
            checked = Qt.binding(() => line.enabledGate)
            if (line.enabledGate) line.switchedOn()
        }
        // Return and Enter flip it as Space does.
        Keys.onReturnPressed: { gateSwitch.toggle(); gateSwitch.toggled() }
        Keys.onEnterPressed: { gateSwitch.toggle(); gateSwitch.toggled() }
        // A screen reader's Toggle or Press, which Qt's accessibility bridge runs through these.
        function accessibleToggleAction() { if (gateSwitch.enabled) { gateSwitch.toggle(); gateSwitch.toggled() } }
        function accessiblePressAction() { accessibleToggleAction() }

        FocusMark { shown: gateSwitch.visualFocus }

        indicator: Rectangle {
            implicitWidth: 22
            implicitHeight: 12
            x: gateSwitch.leftPadding
            y: (gateSwitch.height - height) / 2
            radius: 6
            color: gateSwitch.checked ? Theme.palette.green : AppRowRules.faded(Theme.primary, 0.15)
            Rectangle {
                x: gateSwitch.checked ? parent.width - width - 1 : 1
                y: 1
                width: 10; height: 10; radius: 5
                color: "white"
                Behavior on x { NumberAnimation { duration: Motion.duration(0.15) } }
            }
        }
        contentItem: Row {
            leftPadding: gateSwitch.indicator.width + gateSwitch.spacing
            spacing: 4
            readonly property color faceColor: line.enabledGate ? Theme.palette.green : AppRowRules.faded(Theme.primary, 0.6)
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "waveform.badge.minus"; size: 9; color: parent.faceColor
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Noise Gate"; font.pixelSize: 10; font.weight: Font.Medium; color: parent.faceColor
            }
        }
    }

    Rectangle {
        id: indicator
        objectName: "gateIndicator"
        readonly property string toolTip: line.row.isGateOpen ? "Gate open (audio passing)" : "Gate closed (silencing)"
        visible: line.enabledGate
        implicitWidth: 6; implicitHeight: 6; radius: 3
        color: line.row.isGateOpen ? Theme.palette.green : Theme.palette.red
        HoverHandler { id: indicatorHover }
        ToolTip.visible: indicatorHover.hovered
        ToolTip.delay: 700
        ToolTip.text: toolTip
    }

    Item { Layout.fillWidth: true }
}
