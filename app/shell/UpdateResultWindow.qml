import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// The answer of an update check, as plain text, with a button that closes the window. Sized to
// its text; the shell lays it out before it shows it (Windows.present).
Window {
    id: window

    property string text

    title: "Software Update"
    width: 360
    height: content.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    flags: Qt.Dialog
    color: Theme.popoverBackground

    Column {
        id: content
        width: window.width
        topPadding: 16
        bottomPadding: 12
        spacing: 12

        PlainText {
            id: message
            objectName: "updateMessage"
            x: 16
            width: parent.width - 32
            text: window.text
            wrapMode: Text.Wrap
        }

        PlainButton {
            id: close
            objectName: "updateOk"
            x: parent.width - width - 12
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
}
