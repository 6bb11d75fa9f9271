import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Console.Panels

// A small switch that shows the controller's state (`source`) and reports only the user's
// toggles (`userToggled`); after each toggle it shows the controller's state again, so a write
// the controller ignores snaps back. An optional symbol and title stand right of it.
Switch {
    id: control

    property bool source: false
    property color tint: Theme.systemGreen
    property string symbol: ""
    property color symbolColor: Theme.primary
    property string title: ""
    property string accessibleName: title

    signal userToggled(bool on)

    checked: source
    padding: 0
    spacing: 6
    focusPolicy: Qt.StrongFocus
    Accessible.name: accessibleName
    onToggled: {
        control.userToggled(control.checked)
        control.checked = Qt.binding(() => control.source)
    }
    Keys.onReturnPressed: { control.toggle(); control.toggled() }
    Keys.onEnterPressed: { control.toggle(); control.toggled() }
    // A screen reader's Toggle or Press, which Qt's accessibility bridge runs through these.
    function accessibleToggleAction() { if (control.enabled) { control.toggle(); control.toggled() } }
    function accessiblePressAction() { accessibleToggleAction() }

    FocusMark { shown: control.visualFocus }

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 26
        implicitHeight: 15
        radius: height / 2
        color: control.checked ? control.tint : Qt.rgba(1, 1, 1, 0.15)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)

        Rectangle {
            x: control.checked ? parent.width - width - 1.5 : 1.5
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            radius: 6
            color: control.down ? Qt.rgba(0.88, 0.88, 0.88, 1) : "white"
        }
    }
    contentItem: Row {
        leftPadding: control.indicator.width + (control.title.length > 0 ? control.spacing : 0)
        spacing: 4
        visible: control.title.length > 0
        Icon {
            visible: control.symbol.length > 0
            name: control.symbol
            size: 10
            color: control.symbolColor
            anchors.verticalCenter: parent.verticalCenter
        }
        PlainText {
            text: control.title
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.toneColor("primary", 0.85, Theme.palette)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
