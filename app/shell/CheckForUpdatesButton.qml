import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Shell

// The footer's "Check for Updates": disabled while no check can start; while disabled for good
// (source build, no package service) its tooltip says why. The answer of a check opens in a small
// window of its own.
Item {
    id: root

    // The observed updater; tests give a stand-in.
    property UpdateChecker updater: SoftwareUpdater
    readonly property bool canCheck: updater ? updater.canCheckForUpdates : false
    readonly property string whyNot: updater && !canCheck ? updater.unavailableReason : ""

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    PlainButton {
        id: button
        anchors.fill: parent
        enabled: root.canCheck
        accessibleName: "Check for updates"
        contentItem: Row {
            spacing: 4
            opacity: 0.5
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.triangle.2.circlepath"
                size: 9
                color: Theme.secondary
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Check for Updates"
                color: Theme.secondary
                font.pixelSize: Theme.caption2Size
            }
        }
        onClicked: root.updater.checkForUpdates()
    }

    // A disabled button sees no hover; the reason is shown from here.
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && root.whyNot.length > 0
    ToolTip.delay: 700
    ToolTip.text: root.whyNot

    UpdateResultWindow {
        id: resultWindow
        text: root.updater ? root.updater.resultText : ""
    }
    Connections {
        target: root.updater
        function onCheckFinished() { Windows.present(resultWindow) }
    }
}
