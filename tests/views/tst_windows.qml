import QtQuick
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "Windows"
    when: windowShown

    readonly property var titles: ({
        "about": "About Tessaphone",
        "onboarding": "Welcome to Tessaphone",
        "command-center": "Tessaphone Command Center"
    })

    function loaderOf(window) {
        return window.contentItem.children[0]
    }

    function centreOffset(window) {
        const screen = window.screen
        return {
            x: window.x + window.width / 2 - (screen.virtualX + screen.width / 2),
            y: window.y + window.height / 2 - (screen.virtualY + screen.height / 2)
        }
    }

    function cleanup() {
        for (const id in titles) {
            const window = Windows.window(id)
            if (window) window.close()
        }
        PopoverHost.hide()
        PopoverHost.trayMode = true
        Theme.choice = "classic"
    }

    function test_oneWindowPerIdentifierWithItsTitle() {
        for (const id in titles) {
            Windows.open(id)
            const window = Windows.window(id)
            verify(window !== null, id)
            tryCompare(window, "visible", true)
            compare(window.title, titles[id])
            // What the desktop shows: the title alone, nothing appended to it.
            compare(Fixture.nativeTitle(window), titles[id])
            Windows.open(id)
            compare(Windows.window(id), window, "opening again brings the same window forward")
        }
        Windows.open("no-such-window")
        compare(Windows.window("no-such-window"), null)
    }

    function test_consoleSizeAndFreshContentAtEachOpening() {
        Windows.open("command-center")
        const window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        compare(window.width, 960)
        compare(window.height, 640)
        compare(window.minimumWidth, 860)
        compare(window.minimumHeight, 600)
        const offset = centreOffset(window)
        verify(Math.abs(offset.x) <= 1 && Math.abs(offset.y) <= 1, "centred: " + JSON.stringify(offset))

        const first = loaderOf(window).item
        verify(first !== null)
        compare(Mixer.consoleVisible, true, "the content tells the controller it is shown")
        window.close()
        tryCompare(loaderOf(window), "item", null, 1000, "closing drops the content")
        compare(Mixer.consoleVisible, false)

        Windows.open("command-center")
        tryCompare(window, "visible", true)
        verify(loaderOf(window).item !== null)
        verify(loaderOf(window).item !== first, "a new content at each opening")
    }

    // The first opening of the run: the window has its content's size when it is shown (a window
    // manager takes the size it is mapped with) and is centred at that size.
    function test_aboutAndOnboardingSizedToContentAndCentred() {
        for (const id of ["about", "onboarding"]) {
            Windows.open(id)
            const window = Windows.window(id)
            verify(window.visible, id + " shown by the call")
            const shown = {width: window.width, height: window.height, x: window.x, y: window.y}
            const view = loaderOf(window).item
            Fixture.render(view)
            verify(view.implicitHeight > 200, id + " has its content's height: " + view.implicitHeight)
            compare(shown.width, view.implicitWidth, id + " width when shown")
            compare(shown.height, view.implicitHeight, id + " height when shown")
            compare(window.height, shown.height)
            compare(window.maximumWidth, window.minimumWidth)
            compare(window.maximumHeight, window.minimumHeight)
            const offset = centreOffset(window)
            verify(Math.abs(offset.x) <= 1 && Math.abs(offset.y) <= 1, id + " centred: " + JSON.stringify(offset))
            verify(Fixture.saveImage(window, "first-" + id) !== "")
        }
    }

    function test_popoverIsAFramelessToolWindowByTheIcon() {
        const window = PopoverHost.window
        compare(window.width, 360)
        compare(window.height, 520)
        verify(window.flags & Qt.FramelessWindowHint)
        verify((window.flags & Qt.Tool) === Qt.Tool)

        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        tryCompare(window, "visible", true)
        compare(window.x, 1011 - 180)
        compare(window.y, 23 + 1 + 4)
        compare(Mixer.popoverVisible, true)

        // A click on the icon while open closes it.
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        tryCompare(window, "visible", false)
        tryCompare(Mixer, "popoverVisible", false)

        // At the bottom edge it opens above the icon.
        PopoverHost.iconClicked(Qt.rect(1880, 1056, 24, 24))
        tryCompare(window, "visible", true)
        compare(window.x, 1920 - 360)
        compare(window.y, 1056 - 4 - 520)
    }

    // The press on the icon takes the focus and hides the window; a tray that reports that click
    // only after the focus loss must not open it again. The next click opens it, however soon.
    function test_popoverHidesOnFocusLossAndTheIconClickThatCausedItDoesNotReopen() {
        const window = PopoverHost.window
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        tryCompare(window, "visible", true)
        tryCompare(window, "active", true)

        Windows.open("about")
        tryCompare(window, "visible", false)
        // The click whose press took the focus, with the pointer where it was.
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        compare(window.visible, false)
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        compare(window.visible, true)
    }

    // Escape hides the window; the desktop reports the focus that took a moment later. A click on
    // the icon before that report opens the window, and the report does not hide it again.
    function test_aClickSoonAfterEscapeOpensTheWindow() {
        const window = PopoverHost.window
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        tryCompare(window, "active", true)
        window.contentItem.children[0].forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(window.visible, false)
        PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
        compare(window.visible, true)
        tryCompare(window, "active", true)
        // Whatever the desktop still had to report of the hide has come by now.
        verify(Fixture.render(window))
        compare(window.visible, true)
    }

    // Without a tray the window comes back where the user left it, whether it was closed or hidden
    // with Escape: shown again, it tells the window manager its place, which a window manager
    // otherwise chooses anew (centred).
    function test_thePlainWindowComesBackWhereTheUserLeftIt_data() {
        return [{ tag: "closed", escape: false }, { tag: "escape", escape: true }]
    }

    function test_thePlainWindowComesBackWhereTheUserLeftIt(data) {
        PopoverHost.trayMode = false
        const window = PopoverHost.window
        PopoverHost.show()
        tryCompare(window, "visible", true)
        Fixture.moveNatively(window, 120, 90)
        tryVerify(() => window.x === 120 && window.y === 90, 10000, "moved on the desktop")
        if (data.escape) {
            tryCompare(window, "active", true)
            window.contentItem.children[0].forceActiveFocus()
            keyClick(Qt.Key_Escape)
        } else {
            window.close()
        }
        tryCompare(window, "visible", false)
        PopoverHost.show()
        tryCompare(window, "visible", true)
        verify(Fixture.render(window))
        compare(window.x, 120)
        compare(window.y, 90)
        verify(Fixture.asksForItsPlace(window), "the window manager is told its place")
    }

    function test_withoutTrayItIsAPlainWindowThatStaysOpenWithoutFocus() {
        PopoverHost.trayMode = false
        const window = PopoverHost.window
        compare(window.title, "Tessaphone")
        compare(Fixture.nativeTitle(window), "Tessaphone")
        compare(window.flags & Qt.FramelessWindowHint, 0)
        PopoverHost.show()
        tryCompare(window, "visible", true)
        tryCompare(window, "active", true)
        Windows.open("about")
        tryCompare(Windows.window("about"), "active", true)
        compare(window.visible, true, "focus loss does not hide the plain window")
    }

    function test_zz_framesInBothPalettes() {
        for (const choice of Theme.choices) {
            Theme.choice = choice
            PopoverHost.iconClicked(Qt.rect(1000, 0, 24, 24))
            tryCompare(PopoverHost.window, "visible", true)
            Fixture.render(PopoverHost.window.contentItem)
            verify(Fixture.saveImage(PopoverHost.window, "popover-" + choice) !== "")
            PopoverHost.hide()
            for (const id in titles) {
                Windows.open(id)
                const window = Windows.window(id)
                tryCompare(window, "visible", true)
                Fixture.render(window.contentItem)
                verify(Fixture.saveImage(window, id + "-" + choice) !== "")
                window.close()
            }
        }
    }
}
