import QtQuick
import Tessaphone.Ui
import Tessaphone.Shell

// The mixer's main window; PopoverHost places, shows and hides it. Its content is built afresh
// each time the window is shown and dropped when it hides, so the content's creation and
// destruction are its appearing and disappearing.
Window {
    id: window

    // Set by the shell just before it shows the window, so that the content exists (and gives its
    // size) before the window appears; cleared when the window hides, which drops the content.
    property bool open: false
    onVisibleChanged: if (!visible) open = false

    color: Theme.popoverBackground

    Loader {
        id: content
        anchors.fill: parent
        active: window.open
        // Escape hides it, wherever the keyboard focus is (a control passes on the keys it does
        // not take); the loader holds the focus itself until Tab moves it to a control.
        focus: true
        Keys.onEscapePressed: PopoverHost.hide()
        // By its file and none while closed, not as a type of this window: the closed window then
        // keeps no hold on the view's compiled types.
        source: window.open ? "qrc:/qt/qml/Tessaphone/Popover/AudioMixerPopover.qml" : ""
    }
}
