import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "CheckForUpdatesButton"
    when: windowShown
    visible: true
    width: 360
    height: 100

    Rectangle {
        anchors.fill: parent
        color: Theme.popoverBackground
    }

    // Stands in for the updater: a check runs until the test finishes it.
    UpdateCheckerStandIn {
        id: updater
    }

    CheckForUpdatesButton {
        id: checkButton
        x: 20
        y: 20
        updater: updater
    }

    function init() {
        updater.canCheckForUpdates = true
        updater.unavailableReason = ""
        updater.checks = 0
    }

    function resultWindow() {
        for (let i = 0; i < checkButton.resources.length; ++i) {
            const candidate = checkButton.resources[i]
            if (candidate instanceof Window) return candidate
        }
        return null
    }

    function test_aRunningCheckDisablesTheButtonAndItsAnswerOpensAWindow() {
        mouseClick(checkButton)
        compare(updater.checks, 1)
        verify(!checkButton.canCheck)
        mouseClick(checkButton)
        compare(updater.checks, 1, "no second check while one runs")

        updater.finish("Tessaphone 0.2.0 is available. Install it with your system's software updater.")
        const window = resultWindow()
        verify(window !== null)
        tryCompare(window, "visible", true)
        Fixture.render(window.contentItem)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(testCase)
            verify(Fixture.saveImage(testCase, "check-for-updates-" + choice) !== "")
            verify(Fixture.saveImage(window, "update-result-" + choice) !== "")
        }
        Theme.choice = "classic"
        window.close()

        mouseClick(checkButton)
        compare(updater.checks, 2, "the next check can start")
        updater.finish("<b>Tessaphone</b> is up to date.")
        compare(window.text, "<b>Tessaphone</b> is up to date.")
        window.close()
    }

    // A long answer: the window grows to hold all of it, and has that size, centred, when shown.
    function test_theAnswerWindowFitsItsTextAndOpensCentred() {
        const window = resultWindow()
        mouseClick(checkButton)
        updater.finish("Tessaphone 0.3.0 is available. Install it with your system's software updater: "
                       + "open Software, choose Updates and install every update listed for Tessaphone, "
                       + "then start Tessaphone again so that the new version runs.")
        // Shown by the answer itself, before any layout pass of the event loop: its size then is
        // the one a window manager maps it with.
        verify(window.visible)
        const shown = {height: window.height, y: window.y}
        const message = findChild(window.contentItem, "updateMessage")
        const ok = findChild(window.contentItem, "updateOk")
        Fixture.render(window.contentItem)
        verify(message.lineCount >= 3, "wrapped: " + message.lineCount)
        verify(ok.y >= message.y + message.height, "the button below the whole text")
        verify(ok.y + ok.height <= window.height, "the button inside the window")
        compare(shown.height, window.height, "its size when it was shown")
        const screen = window.screen
        verify(Math.abs(shown.y + window.height / 2 - (screen.virtualY + screen.height / 2)) <= 1, "centred")
        verify(Fixture.saveImage(window, "update-result-long") !== "")
        window.close()
    }

    function test_aButtonThatCanNeverCheckSaysWhyWhenHovered() {
        updater.canCheckForUpdates = false
        updater.unavailableReason = "Built from source: update the source and build again"
        mouseMove(checkButton, 10, 5)
        tryCompare(checkButton.ToolTip, "visible", true)
        compare(checkButton.ToolTip.text, "Built from source: update the source and build again")
        mouseClick(checkButton)
        compare(updater.checks, 0)
        Fixture.render(testCase)
        verify(Fixture.saveImage(testCase, "check-for-updates-disabled") !== "")
        mouseMove(testCase, 350, 95)
        tryCompare(checkButton.ToolTip, "visible", false)
    }
}
