import QtQuick
import Tessaphone.Ui
import Tessaphone.Shell

// Second page of the introduction: where the mixer lives and how to use it. Where the desktop has
// no system tray, the mixer is a window of its own and the first step says so.
Item {
    id: root

    readonly property bool inTray: PopoverHost.trayMode

    Column {
        anchors.centerIn: parent
        width: root.width
        topPadding: 24
        spacing: 16

        DiagonalGradientSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "menubar.arrow.up.rectangle"
            size: 44
            // A fixed green, whatever the theme.
            startColor: Qt.rgba(0.35, 0.75, 0.45, 1)
            endColor: Qt.rgba(0.25, 0.60, 0.35, 1)
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "How It Works"
            font.pixelSize: 20
            font.bold: true
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 72
            spacing: 14

            OnboardingStepRow {
                width: parent.width
                objectName: "whereStep"
                number: "1"
                title: root.inTray ? "Click the speaker icon" : "Find the mixer window"
                subtitle: root.inTray ? "Tessaphone lives in your system tray — always one click away"
                                      : "With no system tray, Tessaphone opens in a window of its own — start it again to bring it back"
                badgeColor: Theme.palette.accent
            }
            OnboardingStepRow {
                width: parent.width
                number: "2"
                title: "Play audio in any app"
                subtitle: "Apps appear automatically when they produce sound"
                badgeColor: Theme.palette.featureVolume
            }
            OnboardingStepRow {
                width: parent.width
                number: "3"
                title: "Click an app to take control"
                subtitle: "Adjust volume, apply EQ, route to any output device"
                badgeColor: Theme.palette.featureEQ
            }
        }

        Row {
            id: note
            objectName: "permissionNote"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "lock.shield.fill"
                size: 10
                color: Theme.secondary
                opacity: 0.5
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.width - 72 - 16)
                text: "Tessaphone works through PipeWire — no extra permission is needed for per-app control."
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 10
                color: Theme.secondary
                opacity: 0.6
            }
        }
    }
}
