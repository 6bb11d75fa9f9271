import QtQuick
import QtTest
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "Onboarding"
    when: windowShown

    readonly property string title: "Welcome to Tessaphone"

    function init() {
        Fixture.resetSettings()
        ShellFixture.attach(testCase)
        ShellFixture.resetOnboarding()
        Theme.choice = "classic"
    }

    function cleanup() {
        const window = Windows.window("onboarding")
        if (window) {
            window.close()
            tryCompare(window, "view", null)
        }
        PopoverHost.hide()
        PopoverHost.trayMode = true
        ShellFixture.resetOnboarding()
        Theme.choice = "classic"
    }

    function onboardingWindow() {
        return Windows.window("onboarding")
    }

    function openWindow() {
        Windows.open("onboarding")
        const window = onboardingWindow()
        verify(window)
        tryCompare(window, "visible", true)
        verify(window.view)
        verify(Fixture.render(window.contentItem))
        return window
    }

    function child(window, name) {
        const found = findChild(window.view, name)
        verify(found, name)
        return found
    }

    // A showing of the mixer window, as a click on the tray icon gives.
    function showMixer() {
        PopoverHost.hide()
        PopoverHost.show()
        tryCompare(PopoverHost.window, "visible", true)
    }

    function test_completedNeverOpens() {
        Onboarding.complete()
        showMixer()
        ShellFixture.advance(2)
        compare(ShellFixture.onboardingRequests, 0)
        compare(ShellFixture.visibleWindowsTitled(title), 0)
    }

    function test_opensHalfASecondAfterAShowing() {
        showMixer()
        ShellFixture.advance(0.49)
        compare(ShellFixture.visibleWindowsTitled(title), 0)
        ShellFixture.advance(0.01)
        tryCompare(onboardingWindow(), "visible", true)
        compare(onboardingWindow().view.currentPage, 0)
    }

    function test_twoShowingsWithinHalfASecondGiveOneWindow() {
        showMixer()
        ShellFixture.advance(0.2)
        showMixer()
        ShellFixture.advance(0.6)
        compare(ShellFixture.onboardingRequests, 2)
        tryCompare(onboardingWindow(), "visible", true)
        compare(ShellFixture.visibleWindowsTitled(title), 1)
    }

    // Welcome opens after each showing of the mixer window. Beside the open tray window it leaves
    // that window the keyboard focus, so that the window (which hides when it loses the focus)
    // stays open to use; a click on Welcome then takes the focus, and the tray window hides.
    function test_opensBesideTheOpenTrayWindowLeavingItTheFocus() {
        const mixer = PopoverHost.window
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        tryCompare(mixer, "active", true)
        ShellFixture.advance(0.5)
        const window = onboardingWindow()
        tryCompare(window, "visible", true)
        // Drawn, it is mapped and shown: the desktop has answered a request for the focus by then.
        verify(Fixture.render(window.contentItem))
        verify(Fixture.render(mixer.contentItem))
        verify(mixer.visible, "the tray window stays open beside Welcome")
        verify(mixer.active, "the tray window keeps the focus")
        window.requestActivate()
        tryCompare(window, "active", true)
        tryCompare(mixer, "visible", false)
    }

    function test_completedWithinTheDelayOpensNothing() {
        showMixer()
        ShellFixture.advance(0.3)
        Onboarding.complete()
        ShellFixture.advance(1)
        compare(ShellFixture.visibleWindowsTitled(title), 0)
    }

    function test_closedByItsWindowComesBackAtTheNextShowingOnTheFirstPage() {
        showMixer()
        ShellFixture.advance(0.5)
        const window = onboardingWindow()
        tryCompare(window, "visible", true)
        verify(Fixture.render(window.contentItem))
        mouseClick(child(window, "nextButton"))
        compare(window.view.currentPage, 1)
        window.close()
        tryCompare(window, "view", null, 1000, "closing drops the content")
        compare(Onboarding.hasCompleted, false)

        showMixer()
        ShellFixture.advance(0.5)
        tryCompare(window, "visible", true)
        compare(window.view.currentPage, 0)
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

    function test_skipCompletesAsGetStartedDoes_data() {
        return [
            { tag: "skip on page 0", nexts: 0, button: "skipButton" },
            { tag: "skip on page 1", nexts: 1, button: "skipButton" },
            { tag: "get started on page 2", nexts: 2, button: "getStartedButton" }
        ]
    }

    function test_skipCompletesAsGetStartedDoes(data) {
        const window = openWindow()
        for (let i = 0; i < data.nexts; ++i)
            mouseClick(child(window, "nextButton"))
        compare(Onboarding.hasCompleted, false)
        mouseClick(child(window, data.button))
        compare(Onboarding.hasCompleted, true)
        tryCompare(window, "visible", false)

        // From now on a showing of the mixer leaves it closed.
        showMixer()
        ShellFixture.advance(1)
        compare(ShellFixture.visibleWindowsTitled(title), 0)
    }

    function test_pageDotsFollowThePage() {
        const window = openWindow()
        mouseClick(child(window, "nextButton"))
        compare(child(window, "pageDot1").color, Theme.palette.accent)
        // The current dot is drawn 1.2 times as large about its place's centre, not scaled.
        const current = child(window, "pageDot1")
        const other = child(window, "pageDot0")
        fuzzyCompare(current.width, 7 * 1.2, 0.001)
        compare(current.radius, current.width / 2)
        compare(current.scale, 1.0)
        compare(other.width, 7)
        verify(!Qt.colorEqual(child(window, "pageDot0").color, Theme.palette.accent))
    }

    function test_readySymbolRunsTheAccentGradientCornerToCorner() {
        const window = openWindow()
        mouseClick(child(window, "nextButton"))
        mouseClick(child(window, "nextButton"))
        const symbol = child(window, "readySymbol")
        const start = Theme.palette.gradientStart
        const end = Theme.palette.gradientEnd
        // The middles of the large star and of the one at the top right: both halfway along the
        // diagonal, so both show the colour halfway between the gradient's ends.
        for (const [x, y] of [[17, 27], [34, 10]]) {
            const point = symbol.mapToItem(window.contentItem, x, y)
            const shown = Fixture.pixel(window, point.x, point.y)
            const t = (x + y) / (symbol.width + symbol.height)
            for (const channel of ["r", "g", "b"]) {
                const expected = start[channel] * (1 - t) + end[channel] * t
                verify(Math.abs(shown[channel] - expected) < 0.04,
                       "star at " + x + "," + y + " shows " + shown + ", " + channel + " should be " + expected)
            }
        }
    }

    // Where the mixer lives: in the tray, or without one in a window of its own.
    function test_howItWorksSaysWhereTheMixerLives_data() {
        return [
            { tag: "tray", tray: true, title: "Click the speaker icon",
              subtitle: "Tessaphone lives in your system tray — always one click away" },
            { tag: "no tray", tray: false, title: "Find the mixer window",
              subtitle: "With no system tray, Tessaphone opens in a window of its own — start it again to bring it back" }
        ]
    }

    function test_howItWorksSaysWhereTheMixerLives(data) {
        PopoverHost.trayMode = data.tray
        const window = openWindow()
        mouseClick(child(window, "nextButton"))
        const step = child(window, "whereStep")
        compare(step.title, data.title)
        compare(step.subtitle, data.subtitle)
        // The longer step still leaves the whole page inside its place above the footer.
        const page = child(window, "howItWorksPage")
        const note = child(window, "permissionNote")
        verify(note.mapToItem(page, 0, note.height).y <= page.height, "the note ends inside the page")
        verify(Fixture.saveImage(window, "onboarding-how-it-works-" + (data.tray ? "tray" : "window")) !== "")
    }

    function test_picturesOfEveryPageInBothThemes_data() {
        return [{ tag: "classic", theme: "classic" }, { tag: "quillmere", theme: "quillmere" }]
    }

    function test_picturesOfEveryPageInBothThemes(data) {
        Theme.choice = data.theme
        const window = openWindow()
        compare(window.width, 420)
        compare(window.view.height, window.height)
        for (let page = 0; page < 3; ++page) {
            if (page > 0)
                mouseClick(child(window, "nextButton"))
            compare(window.view.currentPage, page)
            // The grab renders the window as it is now.
            verify(Fixture.saveImage(window, "onboarding-view-page" + page + "-" + data.theme) !== "")
        }
    }
}
