import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// The application's icon, 26 by 26 with rounded corners and a soft drop shadow; the grey
// "app.fill" placeholder when the application has none that can be drawn.
Item {
    id: icon
    objectName: "appIcon"
    property string source: ""
    readonly property bool showsPlaceholder: !appIcon.found

    implicitWidth: 26
    implicitHeight: 26

    // Drop shadow: black at 0.15, 1 down, radius 2.
    Rectangle {
        x: -1; y: 0
        width: parent.width + 2; height: parent.height + 2
        radius: 7
        color: Qt.rgba(0, 0, 0, 0.15)
        opacity: 0.6
    }

    Rectangle {
        anchors.fill: parent
        visible: icon.showsPlaceholder
        radius: 6
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: AppRowRules.faded(Theme.systemGray, 0.3) }
            GradientStop { position: 1; color: AppRowRules.faded(Theme.systemGray, 0.15) }
        }
        Icon {
            anchors.centerIn: parent
            name: "app.fill"
            size: 12
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
    }

    RoundedAppIcon {
        id: appIcon
        anchors.fill: parent
        visible: !icon.showsPlaceholder
        radius: 6
        source: icon.source
    }
}
