import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell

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
        readonly property string view: Windows.contentUrl("Tessaphone/Console/CommandCenterView.qml")
        // None while closed: the closed window keeps no hold on the view's compiled types.
        sourceComponent: !window.open ? null : view === "" ? placeholder : Qt.createComponent(view)
    }

    Component {
        id: placeholder
        ViewPlaceholder {
            viewName: "Tessaphone Command Center"
            summary: "Mixer strips and channel panels appear here."
            Component.onCompleted: Mixer.consoleVisible = true
            Component.onDestruction: Mixer.consoleVisible = false
        }
    }
}
