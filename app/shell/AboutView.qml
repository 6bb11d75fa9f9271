import QtQuick
import QtQuick.Shapes
import Tessaphone.Ui
import Tessaphone.Shell

// The about window's content: icon, name, tagline and version; the theme picker; the crash
// report button while reports wait; the system requirement. The sections below the header fade
// in once the window is shown.
Rectangle {
    id: root

    property bool showContent: false
    readonly property bool iconHover: iconHoverHandler.hovered
    // The glow's strength at its centre: the accent at 0.25 while the pointer is over the icon.
    property real glowOpacity: iconHover ? 0.25 : 0
    readonly property color glowColor: Qt.rgba(Theme.palette.accent.r, Theme.palette.accent.g,
                                               Theme.palette.accent.b, glowOpacity)

    implicitWidth: 340
    implicitHeight: content.implicitHeight
    color: Theme.material

    Behavior on glowOpacity {
        NumberAnimation { duration: Motion.duration(0.4); easing.type: Easing.InOutQuad }
    }

    Component.onCompleted: {
        // Whether a report can be offered is decided at each opening.
        About.refresh()
        showContent = true
    }

    function sectionOpacity(shown) { return shown ? 1 : 0 }

    Column {
        id: content
        width: parent.width
        spacing: 0

        // Header
        Column {
            width: parent.width
            topPadding: 28
            bottomPadding: 20
            spacing: 14

            Item {
                id: iconGroup
                objectName: "iconGroup"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                height: 120

                HoverHandler { id: iconHoverHandler }

                Shape {
                    id: glow
                    objectName: "glow"
                    anchors.fill: parent

                    ShapePath {
                        strokeWidth: -1
                        fillGradient: RadialGradient {
                            centerX: 60; centerY: 60; centerRadius: 80
                            focalX: 60; focalY: 60; focalRadius: 30
                            GradientStop { position: 0; color: root.glowColor }
                            GradientStop { position: 1; color: "transparent" }
                        }
                        PathSvg {
                            path: "M24,0 H96 A24,24 0 0 1 120,24 V96 A24,24 0 0 1 96,120 H24 A24,24 0 0 1 0,96 V24 A24,24 0 0 1 24,0 Z"
                        }
                    }
                }

                RoundedAppIcon {
                    id: appIcon
                    objectName: "appIcon"
                    anchors.centerIn: parent
                    size: 96
                    cornerRadius: 22
                    shadowOpacity: 0.35
                    shadowRadius: 16
                    shadowOffset: 6
                    scale: root.iconHover ? 1.05 : 1.0

                    Behavior on scale {
                        NumberAnimation { duration: Motion.duration(0.35); easing.type: Motion.easing(0.6) }
                    }
                }
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 6

                GradientText {
                    id: productName
                    objectName: "productName"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Tessaphone"
                    font.family: Theme.fontFamily
                    font.pixelSize: 26
                    font.bold: true
                    startColor: Theme.palette.gradientStart
                    endColor: Theme.palette.gradientEnd
                }
                PlainText {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Per-App Audio Mixer & Router"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Theme.secondary
                }
                PlainText {
                    objectName: "versionLine"
                    anchors.horizontalCenter: parent.horizontalCenter
                    topPadding: 2
                    text: About.versionLine
                    font.family: Theme.monospaceFamily
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Theme.secondary
                    opacity: 0.5
                }
            }
        }

        AboutDivider {}

        // Theme
        Item {
            id: themeSection
            objectName: "themeSection"
            width: parent.width
            implicitHeight: themeRow.implicitHeight + 24
            opacity: root.sectionOpacity(root.showContent)

            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: Motion.duration(0.2) }
                    NumberAnimation { duration: Motion.duration(0.3); easing.type: Easing.OutQuad }
                }
            }

            Row {
                id: themeRow
                anchors.centerIn: parent
                width: parent.width - 56
                spacing: 8

                PlainText {
                    id: themeLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: "THEME"
                    font.pixelSize: 9
                    font.bold: true
                    font.letterSpacing: 1.5
                    color: Theme.secondary
                    opacity: 0.4
                }
                SegmentedPicker {
                    id: themePicker
                    objectName: "themePicker"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - themeLabel.width - parent.spacing
                    accessibleName: "Theme"
                    options: Theme.choices
                    labels: Array.from(Theme.choices, choice => Theme.label(choice))
                    current: Theme.choice
                    onActivated: value => Theme.choice = value
                }
            }
        }

        AboutDivider {}

        // Crash report
        Item {
            objectName: "crashReportSection"
            width: parent.width
            visible: About.canSendCrashReport
            implicitHeight: visible ? sendButton.implicitHeight + 16 : 0
            opacity: root.sectionOpacity(root.showContent)

            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: Motion.duration(0.25) }
                    NumberAnimation { duration: Motion.duration(0.3); easing.type: Easing.OutQuad }
                }
            }

            PlainButton {
                id: sendButton
                objectName: "sendCrashReportButton"
                anchors.centerIn: parent
                text: "Send Crash Report"
                accessibleName: text
                leftPadding: 14
                rightPadding: 14
                topPadding: 6
                bottomPadding: 6
                contentItem: Row {
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "envelope.badge.fill"
                        size: 10
                        color: "white"
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: sendButton.text
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: "white"
                    }
                }
                background: Rectangle {
                    radius: height / 2
                    color: Qt.rgba(Theme.systemRed.r, Theme.systemRed.g, Theme.systemRed.b, 0.8)
                }
                onClicked: About.sendCrashReport()
            }
        }

        // Requirement
        Item {
            objectName: "footer"
            width: parent.width
            implicitHeight: requirement.implicitHeight + 28
            opacity: root.sectionOpacity(root.showContent)

            Behavior on opacity {
                SequentialAnimation {
                    PauseAnimation { duration: Motion.duration(0.25) }
                    NumberAnimation { duration: Motion.duration(0.3); easing.type: Easing.OutQuad }
                }
            }

            Row {
                id: requirement
                anchors.centerIn: parent
                spacing: 4

                PlainText {
                    text: "Requires"
                    font.pixelSize: 9
                    color: Theme.secondary
                    opacity: 0.4
                }
                PlainText {
                    text: "Linux · PipeWire 0.3.65+"
                    font.pixelSize: 9
                    font.weight: Font.DemiBold
                    color: Theme.secondary
                    opacity: 0.5
                }
            }
        }
    }
}
