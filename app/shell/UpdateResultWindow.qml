import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// The answer of an update check, as plain text, with a button that closes the window.
Window {
    id: window

    property string text

    title: "Software Update"
    width: 360
    height: 120
    minimumWidth: 360
    minimumHeight: 120
    flags: Qt.Dialog
    color: Theme.popoverBackground

    PlainText {
        id: message
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        text: window.text
        wrapMode: Text.Wrap
    }

    PlainButton {
        id: close
        anchors { right: parent.right; bottom: parent.bottom; margins: 12 }
        width: 64
        height: 24
        text: "OK"
        accessibleName: "OK"
        background: Rectangle {
            radius: 6
            color: close.down ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(1, 1, 1, 0.1)
        }
        onClicked: window.close()
    }
}
