import QtQuick
import Tessaphone.Ui
import Tessaphone.Shell

// Sized to its content and not resizable; its content is new at each opening.
Window {
    id: window

    // Set by the shell just before it shows the window, so that the content exists (and gives its
    // size) before the window appears; cleared when the window hides, which drops the content.
    property bool open: false
    onVisibleChanged: if (!visible) open = false

    readonly property Item view: content.item as Item
    width: view ? view.implicitWidth : 340
    height: view ? view.implicitHeight : 200
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: Theme.popoverBackground

    Loader {
        id: content
        anchors.fill: parent
        active: window.open
        // Escape closes it, wherever the keyboard focus is (a control passes on the keys it does
        // not take); the loader holds the focus itself until Tab moves it to a control.
        focus: true
        Keys.onEscapePressed: window.close()
        sourceComponent: OnboardingView {}
    }
}
