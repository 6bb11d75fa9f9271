import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Shell
import Tessaphone.Popover

// Mute All and Launch at Login; the application count, the version, and the Console, About,
// updates and Quit links.
Item {
    id: footer

    // The desktop's services; tests hand in stand-ins.
    property QtObject windows: Windows
    property QtObject popoverHost: PopoverHost
    // The shell's launch-at-login service (LaunchAtLogin when none is given).
    property QtObject loginService: null
    property UpdateChecker updater: SoftwareUpdater
    // The orderly quit: recordings are finished and streams moved back before the process ends.
    property var quit: function() { Qt.quit() }

    implicitHeight: content.implicitHeight + 16

    // Hides the mixer window, then opens (or brings forward and activates) the window `identifier`.
    function openWindowClosingPopover(identifier) {
        const windows = footer.windows
        footer.popoverHost.hide() // qmllint disable type
        windows.open(identifier)
    }

    ColumnLayout {
        id: content
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 8; bottomMargin: 8 }
        spacing: 6

        RowLayout {
            spacing: 8

            FooterSwitch {
                id: muteAll
                objectName: "muteAllSwitch"
                on: Mixer.isMasterMuted
                symbol: on ? "speaker.slash.fill" : "speaker.wave.2.fill"
                label: on ? "Unmute All" : "Mute All"
                labelWeight: Font.Medium
                colorWhenOn: Theme.systemRed
                fillOpacityWhenOn: 0.15
                textOpacityWhenOn: 0.8
                toolTip: "Super+Shift+M — Mute/unmute all audio"
                accessibleName: on ? "Unmute all" : "Mute all"
                Accessible.description: "Keyboard shortcut: Super Shift M"
                onClicked: Mixer.toggleMuteAll()
            }

            Item { Layout.fillWidth: true }

            FooterSwitch {
                objectName: "launchAtLoginSwitch"
                on: Mixer.launchAtLogin
                checkable: true
                symbol: on ? "checkmark.circle.fill" : "circle"
                label: "Launch at Login"
                // The desktop's highlight colour stands for the system accent.
                colorWhenOn: palette.highlight
                accessibleName: "Launch at login"
                readonly property string accessibleValue: on ? "On" : "Off"
                Accessible.description: accessibleValue
                onClicked: {
                    Mixer.launchAtLogin = !Mixer.launchAtLogin
                    const service = footer.loginService ? footer.loginService : LaunchAtLogin
                    if (service) service.setLaunchAtLogin(Mixer.launchAtLogin)
                }
            }
        }

        // The count and the version, then the links on a line of their own: in one line they
        // are wider than the window.
        RowLayout {
            spacing: 6

            PlainText {
                objectName: "footerAppCount"
                text: PopoverRules.appCountText(Mixer.applications.count)
                font.pixelSize: Theme.caption2Size
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
            FooterDot {}
            PlainText {
                objectName: "version"
                text: "v" + (Qt.application.version.length > 0 ? Qt.application.version : "?")
                font.pixelSize: Theme.caption2Size
                color: AppRowRules.faded(Theme.primary, 0.75)
            }

            Item { Layout.fillWidth: true }
        }

        RowLayout {
            spacing: 6

            Item { Layout.fillWidth: true }

            PlainButton {
                id: consoleLink
                objectName: "consoleLink"
                toolTip: "Super+Shift+C — Open Tessaphone Command Center"
                accessibleName: "Open Tessaphone Command Center"
                contentItem: Row {
                    spacing: 3
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "slider.horizontal.below.square.and.square.filled"
                        size: 8
                        color: AppRowRules.faded(Theme.palette.accent, 0.85)
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Console"
                        font.pixelSize: Theme.caption2Size
                        color: AppRowRules.faded(Theme.palette.accent, 0.85)
                    }
                }
                onClicked: footer.openWindowClosingPopover("command-center")
            }
            FooterDot {}
            FooterLink {
                objectName: "aboutLink"
                text: "About"
                accessibleName: "About Tessaphone"
                onClicked: footer.openWindowClosingPopover("about")
            }
            FooterDot {}
            CheckForUpdatesButton {
                objectName: "updatesButton"
                updater: footer.updater
            }
            FooterDot {}
            FooterLink {
                objectName: "quitLink"
                text: "Quit"
                accessibleName: "Quit Tessaphone"
                onClicked: footer.quit() // qmllint disable type
            }
        }
    }
}
