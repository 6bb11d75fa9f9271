import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A button without chrome of its own: the caller gives its content (contentItem) and, where
// wanted, a background. `toolTip` shows after the usual hover delay; `accessibleName` is what
// screen readers say (the tooltip when not set, else the text). Keyboard focus shows as a ring;
// Space, and Return while it holds the focus itself, press it. A screen reader's Press (and Toggle,
// on a checkable one) does what a click does.
AbstractButton {
    id: control

    property string toolTip: ""
    property string accessibleName: toolTip.length > 0 ? toolTip : text

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    padding: 0
    opacity: enabled ? 1.0 : 0.4

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    ToolTip.visible: hovered && toolTip.length > 0
    ToolTip.delay: 700
    ToolTip.text: toolTip

    // A control inside the button (a text field, which commits on Return and passes the key on)
    // keeps its keys: they are not a press of the button.
    Keys.onReturnPressed: (event) => { if (control.activeFocus) control.clicked(); else event.accepted = false }
    Keys.onEnterPressed: (event) => { if (control.activeFocus) control.clicked(); else event.accepted = false }

    // Qt's accessibility bridge runs a button's actions through these when they exist; without
    // them a Press does nothing and a Toggle flips `checked` behind the owner's back.
    function accessiblePressAction() { readerClick() }
    function accessibleToggleAction() { if (checkable) readerClick() }
    function readerClick() {
        if (!control.enabled) return
        if (control.checkable) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }

    FocusMark { shown: control.visualFocus }

    contentItem: PlainText {
        text: control.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: null
}
