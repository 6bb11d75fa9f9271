import QtQuick
import Tessaphone.Ui

// "Tessaphone Command Center": 960 × 640 at its first opening, never smaller than 860 × 600.
// The content is new at each opening and goes when the window closes.
Window {
    id: window

    // Set by the shell just before it shows the window, so that the content exists (and gives its
    // size) before the window appears; cleared when the window hides, which drops the content.
    property bool open: false
    onVisibleChanged: if (!visible) open = false

    width: 960
    height: 640
    minimumWidth: 860
    minimumHeight: 600
    color: Theme.consoleBackground

    Loader {
        anchors.fill: parent
        active: window.open
        // By its file and none while closed, not as a type of this window: the closed window then
        // keeps no hold on the view's compiled types.
        source: window.open ? "qrc:/qt/qml/Tessaphone/Console/CommandCenterView.qml" : ""
    }
}
