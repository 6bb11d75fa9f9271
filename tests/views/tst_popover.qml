import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover
import Tessaphone.Testing

// The mixer window's header, master row and footer on the controller of the simulated system,
// driven by real mouse and key events.
TestCase {
    id: testCase
    name: "Popover"
    when: windowShown
    visible: true
    width: 360
    height: 520

    // Stands in for the desktop's services and records what reaches them, in order.
    QtObject {
        id: desktop
        property var calls: []
        function record(...call) { calls = calls.concat([call]) }
        function hide() { record("hide") }
        function open(identifier) { record("open", identifier) }
        function setLaunchAtLogin(enabled) { record("setLaunchAtLogin", enabled) }
        function quit() { record("quit") }
    }
    UpdateCheckerStandIn {
        id: updater
    }

    Component {
        id: popoverComponent
        AudioMixerPopover {
            width: 360
            height: 520
            Component.onCompleted: {
                footer.windows = desktop
                footer.popoverHost = desktop
                footer.loginService = desktop
                footer.updater = updater
                footer.quit = desktop.quit
            }
        }
    }

    property var popover: null

    function initTestCase() {
        Fixture.addDevice("speakers", "Speakers", "Tessaphone Tests", true)
        Fixture.addDevice("headphones", "Headphones", "Tessaphone Tests", false)
        // Every test starts without a version, as cleanup leaves it, also when it runs alone.
        Qt.application.version = ""
    }

    function show() {
        popover = createTemporaryObject(popoverComponent, testCase)
        verify(popover)
        Fixture.render(popover)
        return popover
    }

    function child(name, root) {
        const item = findChild(root || popover, name)
        verify(item, name)
        return item
    }

    function sameColor(actual, expected, message) {
        compare(String(actual), String(expected), message)
    }

    function faded(color, opacity) { return AppRowRules.faded(color, opacity) }

    function cleanup() {
        // The window goes before its list is emptied: destroy() only schedules the deletion, and a
        // list view that is still there when its rows go would be torn down with changes it never
        // applied (an item it is still building for a row that is gone).
        if (popover) popover.destroy()
        popover = null
        wait(0)
        desktop.calls = []
        updater.canCheckForUpdates = true
        updater.checks = 0
        Fixture.listApps([])
        if (Mixer.isMasterMuted) Mixer.toggleMuteAll()
        Mixer.setMasterVolume(1.0)
        Mixer.autoTapEnabled = false
        Mixer.launchAtLogin = false
        Theme.choice = "classic"
        Qt.application.version = ""
        Fixture.settle()
    }

    function list(apps) {
        Fixture.listApps(apps.map((a) => ({ pid: a[0], name: a[1], bundle: "org." + a[1].toLowerCase(), playing: a[2] })))
    }

    // ---- Header --------------------------------------------------------------------------

    function test_countsRow_data() {
        return [
            { tag: "none", apps: [], tap: [], texts: ["0 apps", null, null], waveform: false, glow: false },
            { tag: "one", apps: [[101, "Music", true]], tap: [], texts: ["1 app", null, "1 playing"], waveform: true, glow: false },
            { tag: "two, one tapped", apps: [[101, "Music", true], [102, "Chat", false]], tap: [102],
              texts: ["2 apps", "1 tapped", "1 playing"], waveform: true, glow: true },
            { tag: "three playing", apps: [[101, "Music", true], [102, "Chat", true], [103, "Video", true]], tap: [],
              texts: ["3 apps", null, "3 playing"], waveform: true, glow: false },
            { tag: "tapped, none playing", apps: [[101, "Music", false], [102, "Chat", false]], tap: [101, 102],
              texts: ["2 apps", "2 tapped", null], waveform: false, glow: true },
        ]
    }

    function test_countsRow(data) {
        list(data.apps)
        for (const pid of data.tap) Mixer.toggleTapForPID(pid)
        Fixture.settle()
        show()
        const names = ["appCount", "tappedCount", "playingCount"]
        for (let i = 0; i < names.length; ++i) {
            const item = child(names[i])
            if (data.texts[i] === null) {
                compare(item.visible, false, names[i] + " hidden")
            } else {
                compare(item.visible, true, names[i] + " shown")
                compare(item.text, data.texts[i])
            }
        }
        compare(child("waveformSlot").active, data.waveform, "waveform")
        compare(child("headerGlow").visible, data.glow, "glow")
        compare(child("emptyState").visible, data.apps.length === 0, "empty state")
        compare(child("appSections").visible, data.apps.length > 0, "list")
        compare(child("footerAppCount").text, data.texts[0])
    }

    function test_showingAndHidingTellTheController() {
        compare(Mixer.popoverVisible, false)
        show()
        compare(Mixer.popoverVisible, true)
        popover.destroy()
        popover = null
        tryCompare(Mixer, "popoverVisible", false)
    }

    function test_autoTapOnRefreshesOnceOffNever() {
        // The simulated system runs no application: a refresh empties the list, which shows that
        // one happened.
        list([[101, "Music", true]])
        show()
        const autoTap = child("autoTapSwitch")
        compare(autoTap.accessibleValue, "Off")
        compare(autoTap.Accessible.description, "Double tap to enable automatic audio tapping")
        mouseClick(autoTap)
        compare(Mixer.autoTapEnabled, true)
        compare(autoTap.accessibleValue, "On")
        Fixture.settle()
        compare(Mixer.applications.count, 0, "turning it on refreshed the list")

        list([[101, "Music", true]])
        mouseClick(autoTap)
        compare(Mixer.autoTapEnabled, false)
        Fixture.settle()
        compare(Mixer.applications.count, 1, "turning it off refreshes nothing")
        compare(autoTap.Accessible.description, "Double tap to enable automatic audio tapping")
    }

    function test_autoTapHoverLightensOnlyWhileOff() {
        show()
        const autoTap = child("autoTapSwitch")
        const fill = child("autoTapFill")
        mouseMove(testCase, 1, 1)
        sameColor(fill.gradient.stops[0].color, faded(Theme.primary, 0.04), "resting")
        mouseMove(autoTap, autoTap.width / 2, autoTap.height / 2)
        tryCompare(autoTap, "hovered", true)
        sameColor(fill.gradient.stops[0].color, faded(Theme.primary, 0.08), "hovered while off")
        mouseClick(autoTap)
        const onStart = String(faded(Theme.palette.accent, 0.2))
        sameColor(fill.gradient.stops[0].color, onStart, "on, hovered")
        sameColor(fill.gradient.stops[1].color, faded(Theme.palette.gradientEnd, 0.15))
        mouseMove(testCase, 1, 1)
        tryCompare(autoTap, "hovered", false)
        sameColor(fill.gradient.stops[0].color, onStart, "on, not hovered: the same")
    }

    function test_themeSwitchCyclesAndNamesTheTheme() {
        show()
        const brush = child("themeSwitch")
        compare(brush.toolTip, "Theme: Classic — click to switch")
        compare(brush.accessibleName, "Switch theme")
        mouseClick(brush)
        compare(Theme.choice, "quillmere")
        compare(brush.toolTip, "Theme: Quillmere — click to switch")
        mouseClick(brush)
        compare(Theme.choice, "classic")
    }

    // ---- Waveform indicator ---------------------------------------------------------------

    function test_waveformRedrawsAtMostFifteenTimesASecond() {
        list([[101, "Music", true]])
        show()
        const waveform = child("waveform")
        compare(FrameTicker.interval, waveform.pacer.frameInterval, "the waveform alone: the ticker at its pace")
        const before = waveform.pacer.updates
        for (let i = 0; i < 60; ++i) FrameTicker.step(1 / 60)
        const updates = waveform.pacer.updates - before
        verify(updates >= 14 && updates <= 15, "redraws in one second: " + updates)
        // Each bar is drawn at the pacer's time, centred in the indicator, side by side.
        for (let i = 0; i < 4; ++i) {
            const bar = waveform.barRect(i)
            compare(bar.height, PopoverRules.waveformBarHeight(i, waveform.pacer.time))
            fuzzyCompare(bar.y + bar.height / 2, waveform.height / 2, 1e-9)
            fuzzyCompare(bar.x, (waveform.width - 4 * 2 - 3 * 1.5) / 2 + i * 3.5, 1e-9)
        }
        sameColor(waveform.color, faded(Theme.palette.accent, 0.7))
        Theme.choice = "quillmere"
        sameColor(waveform.color, faded(Theme.palette.accent, 0.7), "recoloured with the theme")
    }

    function test_nothingPlayingAsksForNoFrames() {
        list([[101, "Music", false], [102, "Chat", false]])
        Mixer.toggleTapForPID(101)
        Mixer.toggleTapForPID(102)
        Fixture.settle()
        show()
        compare(child("waveformSlot").active, false)
        compare(FrameTicker.interval, 0, "tapped but silent: no waveform, resting meters, no frames")
        list([[101, "Music", true], [102, "Chat", false]])
        tryCompare(child("waveformSlot"), "active", true)
        compare(FrameTicker.interval, child("waveform").pacer.frameInterval, "playing again: the waveform's pace")
        list([[101, "Music", false], [102, "Chat", false]])
        tryCompare(child("waveformSlot"), "active", false)
        // (The loader deletes the indicator at the next turn of the event loop.)
        tryCompare(FrameTicker, "interval", 0, 1000, "the waveform gone with the playing: its frames stop with it")
    }

    // ---- Master volume row ----------------------------------------------------------------

    function test_masterSymbolAndPercent_data() {
        return [
            { tag: "0", volume: 0, symbol: "speaker.slash.fill", percent: "0%" },
            { tag: "0.2", volume: 0.2, symbol: "speaker.wave.1.fill", percent: "20%" },
            { tag: "0.33", volume: 0.33, symbol: "speaker.wave.2.fill", percent: "33%" },
            { tag: "0.53", volume: 0.53, symbol: "speaker.wave.2.fill", percent: "53%" },
            { tag: "0.66", volume: 0.66, symbol: "speaker.wave.3.fill", percent: "66%" },
            { tag: "0.999", volume: 0.999, symbol: "speaker.wave.3.fill", percent: "99%" },
        ]
    }

    function test_masterSymbolAndPercent(data) {
        Mixer.setMasterVolume(data.volume)
        show()
        compare(child("masterSpeaker").name, data.symbol)
        compare(child("masterPercent").text, data.percent)
        compare(child("masterSlider").Accessible.description, data.percent.replace("%", " percent"))
    }

    function sliderX(slider, value) {
        const handle = slider.handle.width
        return slider.leftPadding + handle / 2 + (slider.availableWidth - handle) * value
    }

    function test_dragSetsTheMasterOnlyAtReleaseAndIgnoresOutsideChanges() {
        Mixer.setMasterVolume(0.5)
        show()
        const slider = child("masterSlider")
        const y = slider.height / 2
        let writes = 0
        const counter = function() { ++writes }
        Mixer.masterVolumeChanged.connect(counter)
        mousePress(slider, sliderX(slider, 0.5), y)
        mouseMove(slider, sliderX(slider, 0.3), y)
        mouseMove(slider, sliderX(slider, 0.2), y)
        compare(slider.pressed, true)
        compare(Mixer.masterVolume, 0.5, "a drag leaves the controller's value alone")
        compare(child("masterPercent").text, "20%")
        compare(writes, 0)

        Mixer.hotkeyVolumeUp()
        writes = 0
        verify(Math.abs(Mixer.masterVolume - 0.55) < 1e-6)
        compare(child("masterPercent").text, "20%", "a hot-key change does not move the pressed slider")

        mouseRelease(slider, sliderX(slider, 0.2), y)
        Mixer.masterVolumeChanged.disconnect(counter)
        compare(writes, 1, "one write at release")
        compare(slider.pressed, false)
        verify(Math.abs(Mixer.masterVolume - 0.2) < 1e-6, "release sets the drag's value: " + Mixer.masterVolume)
        compare(child("masterPercent").text, "20%")
        Fixture.settle()
        verify(Math.abs(Mixer.masterVolume - 0.2) < 1e-6, "no queued write lands after the release")
        verify(Math.abs(Fixture.deviceVolume("speakers") - 0.2) < 1e-6,
               "the device ends at the drag's value: " + Fixture.deviceVolume("speakers"))
    }

    function test_clickWithoutAMoveStillSetsOnce() {
        Mixer.setMasterVolume(0.4)
        show()
        const slider = child("masterSlider")
        let writes = 0
        const counter = function() { ++writes }
        Mixer.masterVolumeChanged.connect(counter)
        mouseClick(slider, slider.handle.x + slider.handle.width / 2, slider.height / 2)
        Mixer.masterVolumeChanged.disconnect(counter)
        compare(writes, 1)
        verify(Math.abs(Mixer.masterVolume - 0.4) < 1e-6)
    }

    function test_anArrowKeySetsTheMasterAtOnceTheWheelLeavesItAlone() {
        Mixer.setMasterVolume(0.5)
        show()
        const slider = child("masterSlider")
        slider.forceActiveFocus()
        keyClick(Qt.Key_Right)
        verify(Math.abs(Mixer.masterVolume - 0.51) < 1e-6, "arrow: " + Mixer.masterVolume)
        compare(child("masterPercent").text, "51%")
        mouseWheel(slider, slider.width / 2, slider.height / 2, 0, -120)
        mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
        verify(Math.abs(Mixer.masterVolume - 0.51) < 1e-6, "after the wheel: " + Mixer.masterVolume)
        compare(child("masterPercent").text, "51%")
    }

    function test_masterFollowsTheControllerWhenNotPressed() {
        Mixer.setMasterVolume(0.3)
        show()
        Mixer.hotkeyVolumeUp()
        compare(child("masterPercent").text, "35%")
        compare(child("masterSpeaker").name, "speaker.wave.2.fill")
    }

    // ---- Footer ---------------------------------------------------------------------------

    function test_muteAllTextsTintAndToggle() {
        list([[101, "Music", true]])
        Mixer.setMasterVolume(0.7)
        show()
        const muteAll = child("muteAllSwitch")
        compare(child("switchLabel", muteAll).text, "Mute All")
        compare(muteAll.accessibleName, "Mute all")
        compare(muteAll.toolTip, "Super+Shift+M — Mute/unmute all audio")
        compare(muteAll.Accessible.description, "Keyboard shortcut: Super Shift M")
        mouseClick(muteAll)
        compare(Mixer.isMasterMuted, true)
        compare(child("switchLabel", muteAll).text, "Unmute All")
        compare(muteAll.accessibleName, "Unmute all")
        sameColor(muteAll.foreground, faded(Theme.systemRed, 0.8))
        sameColor(child("switchFill", muteAll).color, faded(Theme.systemRed, 0.15))
        compare(child("masterPercent").text, "0%")
        mouseClick(muteAll)
        compare(Mixer.isMasterMuted, false)
        compare(child("switchLabel", muteAll).text, "Mute All")
        verify(Math.abs(Mixer.masterVolume - 0.7) < 1e-6, "restored: " + Mixer.masterVolume)
        compare(child("masterPercent").text, "70%")
    }

    function test_launchAtLoginTogglesThenCallsTheServiceWithTheNewValue() {
        show()
        const toggle = child("launchAtLoginSwitch")
        compare(toggle.accessibleValue, "Off")
        mouseClick(toggle)
        compare(desktop.calls, [["setLaunchAtLogin", true]])
        compare(Mixer.launchAtLogin, true)
        compare(toggle.accessibleValue, "On")
        sameColor(toggle.foreground, toggle.palette.highlight, "the desktop's highlight colour")
        mouseClick(toggle)
        compare(desktop.calls, [["setLaunchAtLogin", true], ["setLaunchAtLogin", false]])
    }

    // What a screen reader reads of the two switches: checkable controls, checked while on, by the
    // mouse and by the keys alike. Mute All is an action whose name changes, not a switch.
    function test_screenReadersReadTheSwitchesAsCheckable_data() {
        return [
            { tag: "auto-tap", name: "autoTapSwitch", flag: "autoTapEnabled" },
            { tag: "launch at login", name: "launchAtLoginSwitch", flag: "launchAtLogin" }
        ]
    }

    function test_screenReadersReadTheSwitchesAsCheckable(data) {
        show()
        const control = child(data.name)
        const read = () => Fixture.screenReaderView(control)
        // Qt reads a checkable button to screen readers as a check box.
        compare(read().role, "CheckBox")
        verify(read().checkable, "checkable")
        compare(read().checked, false)
        mouseClick(control)
        compare(Mixer[data.flag], true)
        compare(read().checked, true, "checked once on")
        control.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(Mixer[data.flag], false)
        compare(read().checked, false, "off by Space")
        keyClick(Qt.Key_Return)
        compare(Mixer[data.flag], true)
        compare(read().checked, true, "on by Return")
        // The controller's flag set elsewhere shows as well.
        Mixer[data.flag] = false
        compare(read().checked, false, "follows the controller")
        const muteAll = Fixture.screenReaderView(child("muteAllSwitch"))
        compare(muteAll.role, "Button")
        compare(muteAll.checkable, false)
    }

    // The list's scroll bar has a name a screen reader reads.
    function test_theListScrollBarHasAName() {
        const many = []
        for (let i = 0; i < 12; ++i) many.push([400 + i, "App " + i, true])
        list(many)
        show()
        const bar = child("listScrollBar")
        verify(bar.visible, "more rows than fit")
        const view = Fixture.screenReaderView(bar)
        compare(view.role, "ScrollBar")
        compare(view.name, "Application list")
    }

    function test_version() {
        show()
        compare(child("version").text, "v?")
        Qt.application.version = "1.4.2"
        compare(child("version").text, "v1.4.2")
    }

    function test_consoleAndAboutHideThePopoverFirst() {
        show()
        const consoleLink = child("consoleLink")
        compare(consoleLink.toolTip, "Super+Shift+C — Open Tessaphone Command Center")
        compare(consoleLink.accessibleName, "Open Tessaphone Command Center")
        mouseClick(consoleLink)
        compare(desktop.calls, [["hide"], ["open", "command-center"]])
        desktop.calls = []
        mouseClick(child("aboutLink"))
        compare(desktop.calls, [["hide"], ["open", "about"]])
    }

    function test_quitGoesThroughTheOrderlyQuit() {
        show()
        mouseClick(child("quitLink"))
        compare(desktop.calls, [["quit"]])
    }

    function test_updatesButtonFollowsTheUpdater() {
        show()
        const updates = child("updatesButton")
        mouseClick(updates)
        compare(updater.checks, 1)
        updater.canCheckForUpdates = false
        mouseClick(updates)
        compare(updater.checks, 1, "disabled while no check can start")
    }

    // Every element of the footer lies inside the window's padding, in order and at its full
    // width, with the longest count and version texts; one picture per case.
    function test_footerFitsTheWindow_data() {
        return [
            { tag: "none", apps: 0, version: "" },
            { tag: "four", apps: 4, version: "0.1.0" },
            { tag: "thirteen", apps: 13, version: "0.1.0" },
            { tag: "longest", apps: 999, version: "10.10.10" },
        ]
    }

    function test_footerFitsTheWindow(data) {
        const apps = []
        for (let i = 0; i < data.apps; ++i) apps.push([1000 + i, "Application " + i, i % 3 === 0])
        list(apps)
        for (let i = 0; i < Math.min(2, data.apps); ++i) Mixer.toggleTapForPID(1000 + i)
        Fixture.settle()
        Qt.application.version = data.version
        show()
        compare(child("footerAppCount").text, data.apps + (data.apps === 1 ? " app" : " apps"))
        const rows = [["muteAllSwitch", "launchAtLoginSwitch"], ["footerAppCount", "version"],
                      ["consoleLink", "aboutLink", "updatesButton", "quitLink"]]
        for (const row of rows) {
            let previousEnd = 16 - 0.5
            for (const name of row) {
                const item = child(name)
                verify(item.visible, name)
                const left = item.mapToItem(popover, 0, 0).x
                const end = left + item.width
                verify(left >= previousEnd, name + " starts at " + left + ", after " + previousEnd)
                verify(end <= popover.width - 16 + 0.5, name + " ends at " + end + " in a window of " + popover.width)
                verify(item.width >= item.implicitWidth - 0.5, name + " keeps its full width")
                previousEnd = end
            }
        }
        // The texts are whole: nothing elided or cut.
        for (const name of ["footerAppCount", "version"]) verify(!child(name).truncated, name)
        Fixture.render(popover)
        verify(Fixture.saveImage(popover, "popover-" + data.tag) !== "")
    }

    // ---- Pictures ---------------------------------------------------------------------------

    function test_pictureEmpty() {
        show()
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(popover)
            verify(Fixture.saveImage(popover, "popover-empty-" + choice) !== "")
        }
    }
}
