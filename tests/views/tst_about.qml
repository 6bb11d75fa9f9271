import QtQuick
import QtTest
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "About"
    when: windowShown

    function init() {
        Fixture.resetSettings()
        ShellFixture.resetCrashFolder(false, "")
        ShellFixture.openerSucceeds = true
    }

    function cleanup() {
        const window = Windows.window("about")
        if (window) {
            window.close()
            tryCompare(window, "view", null)
        }
        Theme.choice = "classic"
        Motion.zero = true
    }

    // Opens the about window anew: its content is built at each opening.
    function openWindow() {
        const open = Windows.window("about")
        if (open && open.view) {
            open.close()
            tryCompare(open, "view", null, 1000, "closing drops the content")
        }
        Windows.open("about")
        const window = Windows.window("about")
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

    function test_sectionsBelowTheHeaderFadeIn() {
        ShellFixture.resetCrashFolder(true, "support@example.com")
        Motion.zero = false
        Windows.open("about")
        const window = Windows.window("about")
        // The content is built as the window opens; its fade has not run yet.
        const view = window.view
        verify(view.showContent)
        compare(findChild(view, "versionLine").opacity, 0.5)
        for (const name of ["themeSection", "crashReportSection", "footer"])
            compare(findChild(view, name).opacity, 0, name)
        for (const name of ["themeSection", "crashReportSection", "footer"])
            tryCompare(findChild(view, name), "opacity", 1, 3000, name)
    }

    function test_missingBuildShowsAQuestionMark() {
        const window = openWindow()
        compare(child(window, "versionLine").text, "Version 0.1.0 (?)")
    }

    function test_reportButtonOnlyWithReportsAndAnAddress_data() {
        return [
            { tag: "no crash file", report: false, address: "support@example.com", shown: false },
            { tag: "no support address", report: true, address: "", shown: false },
            { tag: "both", report: true, address: "support@example.com", shown: true }
        ]
    }

    function test_reportButtonOnlyWithReportsAndAnAddress(data) {
        ShellFixture.resetCrashFolder(data.report, data.address)
        const window = openWindow()
        compare(child(window, "sendCrashReportButton").visible, data.shown)
        compare(child(window, "crashReportSection").height > 0, data.shown)
    }

    function test_sendingMovesTheReportsOnlyWhenTheOpenerTookTheMail() {
        ShellFixture.resetCrashFolder(true, "support@example.com")
        const window = openWindow()
        const button = child(window, "sendCrashReportButton")

        ShellFixture.openerSucceeds = false
        mouseClick(button)
        compare(ShellFixture.openedURLs.length, 1)
        verify(ShellFixture.openedURLs[0].startsWith("mailto:support@example.com?subject="))
        compare(ShellFixture.waitingReports(), 1)
        compare(ShellFixture.sentReports(), 0)

        ShellFixture.openerSucceeds = true
        mouseClick(button)
        compare(ShellFixture.openedURLs.length, 2)
        compare(ShellFixture.waitingReports(), 0)
        compare(ShellFixture.sentReports(), 1)
        // The button stays until the window is opened again.
        verify(button.visible)
        const reopened = openWindow()
        compare(child(reopened, "sendCrashReportButton").visible, false)
    }

    function test_pickerRecoloursGlowAndNameAndPersists() {
        const window = openWindow()
        const view = window.view
        const name = child(window, "productName")
        compare(Theme.choice, "classic")
        compare(name.startColor, Theme.palette.gradientStart)
        const classicStart = String(name.startColor)

        mouseClick(child(window, "segment_quillmere"))
        compare(Theme.choice, "quillmere")
        verify(String(name.startColor) !== classicStart)
        compare(name.startColor, Theme.palette.gradientStart)
        compare(name.endColor, Theme.palette.gradientEnd)
        fuzzyCompare(view.glowColor.b, Theme.palette.accent.b, 0.001)

        mouseClick(child(window, "segment_classic"))
        compare(Theme.choice, "classic")
        compare(String(name.startColor), classicStart)
    }

    function test_hoverRaisesTheGlowAndScalesTheIcon() {
        const window = openWindow()
        const view = window.view
        const group = child(window, "iconGroup")
        // Near the glow's top edge, outside the icon: 57 points from the centre.
        const probe = group.mapToItem(window.contentItem, 60, 3)
        compare(view.glowOpacity, 0)
        compare(child(window, "appIcon").scale, 1.0)
        // Each read grabs the window as it is now.
        const dark = Fixture.pixel(window, probe.x, probe.y)

        mouseMove(group, group.width / 2, group.height / 2)
        tryCompare(view, "glowOpacity", 0.25)
        compare(child(window, "appIcon").scale, 1.05)
        compare(view.glowColor.a, 0.25)
        const lit = Fixture.pixel(window, probe.x, probe.y)
        // The classic accent is mostly red: the glow warms the pixel.
        verify(lit.r > dark.r + 0.05, "glow shows: " + dark + " -> " + lit)

        mouseMove(window.contentItem, 5, window.height - 5)
        tryCompare(view, "glowOpacity", 0)
        compare(child(window, "appIcon").scale, 1.0)
    }

    function test_picturesInBothThemes_data() {
        return [{ tag: "classic", theme: "classic" }, { tag: "quillmere", theme: "quillmere" }]
    }

    function test_picturesInBothThemes(data) {
        Theme.choice = data.theme
        ShellFixture.resetCrashFolder(true, "support@example.com")
        const window = openWindow()
        compare(window.width, 340)
        const group = child(window, "iconGroup")
        mouseMove(group, group.width / 2, group.height / 2)
        tryCompare(window.view, "glowOpacity", 0.25)
        verify(Fixture.saveImage(window, "about-view-" + data.theme) !== "")
    }
}
