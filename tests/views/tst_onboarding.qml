import QtQuick
import QtQuick.Window
import QtTest
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "Onboarding"
    when: windowShown

    Component {
        id: windowComponent

        Window {
            property alias view: view
            width: view.implicitWidth
            height: view.implicitHeight
            color: "black"
            visible: true

            OnboardingView {
                id: view
                anchors.fill: parent
            }
        }
    }

    function init() {
        Fixture.resetSettings()
        ShellFixture.resetOnboarding()
        Theme.choice = "classic"
    }

    function openWindow() {
        const window = createTemporaryObject(windowComponent, testCase)
        verify(window)
        verify(waitForRendering(window.contentItem))
        return window
    }

    function child(window, name) {
        const found = findChild(window.contentItem, name)
        verify(found, name)
        return found
    }

    function test_nextWalksThePagesAndIsAbsentOnTheLast() {
        const window = openWindow()
        const view = window.view
        compare(view.currentPage, 0)
        verify(child(window, "welcomePage").visible)
        mouseClick(child(window, "nextButton"))
        compare(view.currentPage, 1)
        verify(child(window, "howItWorksPage").visible)
        verify(!child(window, "welcomePage").visible)
        mouseClick(child(window, "nextButton"))
        compare(view.currentPage, 2)
        verify(child(window, "readyPage").visible)
        verify(!child(window, "nextButton").visible)
        verify(!child(window, "skipButton").visible)
        verify(child(window, "getStartedButton").visible)
        compare(Onboarding.hasCompleted, false)
    }

    function test_skipOnTheFirstPageCompletesAsGetStartedDoes_data() {
        return [
            { tag: "skip on page 0", nexts: 0, button: "skipButton" },
            { tag: "skip on page 1", nexts: 1, button: "skipButton" },
            { tag: "get started on page 2", nexts: 2, button: "getStartedButton" }
        ]
    }

    function test_skipOnTheFirstPageCompletesAsGetStartedDoes(data) {
        const window = openWindow()
        for (let i = 0; i < data.nexts; ++i)
            mouseClick(child(window, "nextButton"))
        compare(Onboarding.hasCompleted, false)
        mouseClick(child(window, data.button))
        compare(Onboarding.hasCompleted, true)
        tryCompare(window, "visible", false)
    }

    function test_closedByItsWindowLeavesTheFlagFalse() {
        const window = openWindow()
        mouseClick(child(window, "nextButton"))
        window.close()
        tryCompare(window, "visible", false)
        compare(Onboarding.hasCompleted, false)
    }

    function test_pageDotsFollowThePage() {
        const window = openWindow()
        mouseClick(child(window, "nextButton"))
        compare(child(window, "pageDot1").color, Theme.palette.accent)
        compare(child(window, "pageDot1").scale, 1.2)
        compare(child(window, "pageDot0").scale, 1.0)
        verify(child(window, "pageDot0").color !== Theme.palette.accent)
    }

    function test_picturesOfEveryPageInBothThemes_data() {
        return [{ tag: "classic", theme: "classic" }, { tag: "quillmere", theme: "quillmere" }]
    }

    function test_picturesOfEveryPageInBothThemes(data) {
        Theme.choice = data.theme
        const window = openWindow()
        compare(window.width, 420)
        for (let page = 0; page < 3; ++page) {
            if (page > 0)
                mouseClick(child(window, "nextButton"))
            verify(waitForRendering(window.contentItem))
            verify(Fixture.saveImage(window, "onboarding-page" + page + "-" + data.theme) !== "")
        }
    }
}
