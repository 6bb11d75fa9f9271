import QtQuick
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// Every window by keyboard alone, in its real window: Tab and Shift+Tab through every control
// (each shown whole, marked and named, in reading order), focus kept where a row is rebuilt,
// strips selected by keys, Escape and Return.
TestCase {
    id: testCase
    name: "Keyboard"
    when: windowShown

    KeyboardWalk { id: walk }

    readonly property var apps: [
        { pid: 201, name: "Music", bundle: "org.music", playing: true },
        { pid: 202, name: "Browser", bundle: "org.browser", playing: true },
        { pid: 203, name: "Voice Chat", bundle: "org.voice", playing: true },
        { pid: 204, name: "Video", bundle: "org.video", playing: false }
    ]

    function initTestCase() {
        Fixture.addDevice("kb-speakers", "Speakers", "Tessaphone Tests", true)
        Fixture.addDevice("kb-headphones", "Headphones", "Tessaphone Tests", false)
    }

    function init() {
        Fixture.resetSettings()
        Fixture.listApps(apps)
        Fixture.settle()
    }

    function cleanup() {
        for (const id of ["about", "onboarding", "command-center"]) {
            const window = Windows.window(id)
            if (window && window.visible) {
                window.close()
                tryCompare(window.contentItem.children[0], "item", null)
            }
        }
        PopoverHost.hide()
        PopoverHost.trayMode = true
        ShellFixture.resetCrashFolder(false, "")
        for (const app of apps) {
            if (Mixer.isMuted(app.pid)) Mixer.toggleMute(app.pid)
            if (Mixer.isTapped(app.pid)) {
                Mixer.resetEQ(app.pid)
                Mixer.setNoiseGate(app.pid, false, -60)
            }
            if (Mixer.isTapped(app.pid)) Mixer.toggleTapForPID(app.pid)
        }
        Mixer.selectedConsolePID = null
        for (const id of Mixer.audioProfiles.map((profile) => profile.id)) Mixer.deleteProfile(id)
        Theme.choice = "classic"
        Fixture.listApps([])
        Fixture.settle()
    }

    function activate(window) {
        tryCompare(window, "visible", true)
        window.requestActivate()
        tryCompare(window, "active", true)
        // A window shown again at a new size may be exposed a moment after it is active.
        tryVerify(() => Fixture.render(window, 1000), 10000, "a frame of the window")
        return window
    }

    function openWindow(id) {
        Windows.open(id)
        return activate(Windows.window(id))
    }

    // The mixer window as a plain window unless `tray`: the tray's popover hides when another
    // window takes the focus, which the windows of the test before may still do as they close.
    function showMixer(tray) {
        PopoverHost.trayMode = tray === true
        const window = PopoverHost.window
        // Shown again where the popover hid as the focus moved on.
        tryVerify(() => {
            if (!window.visible) PopoverHost.show()
            return window.active && Fixture.render(window, 500)
        }, 10000, "the mixer window shown and active")
        tryVerify(() => findChild(window.contentItem, "appSections") !== null)
        return window
    }

    function tap(pids) {
        for (const pid of pids) if (!Mixer.isTapped(pid)) Mixer.toggleTapForPID(pid)
        Fixture.settle()
    }

    function holds(ancestor, item) {
        for (let at = item; at; at = at.parent) if (at === ancestor) return true
        return false
    }

    function names(stops) { return stops.map((stop) => stop.name) }

    function expectNames(stops, expected) {
        const got = names(stops)
        for (const name of expected) verify(got.indexOf(name) >= 0, "\"" + name + "\" reached; stops: " + JSON.stringify(got))
    }

    function tabTo(window, accessibleName) {
        walk.restart(window)
        for (let i = 0; i < 300; ++i) {
            keyClick(Qt.Key_Tab)
            // A frame between key presses, as a user leaves: a list builds the rows it scrolled to.
            verify(Fixture.render(window))
            if (Fixture.accessibleName(window.activeFocusItem) === accessibleName) return window.activeFocusItem
        }
        fail("Tab never reached \"" + accessibleName + "\"")
    }

    // ---- Mixer window -------------------------------------------------------------------

    function test_mixerWindowByTab() {
        tap([202])
        const window = showMixer()
        // A tap made while the window shows rebuilds that row: it is built after the others.
        tap([201])
        verify(Fixture.render(window))
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const stops = walk.through(testCase, window)
            expectNames(stops, ["Auto-tap", "Switch theme", "Master volume",
                                "Remove tap from Music", "Music volume", "Mute Music", "Output device for Music",
                                "Remove tap from Browser", "Tap Voice Chat audio", "Tap Video audio",
                                "Mute all", "Launch at login", "Open Tessaphone Command Center", "About Tessaphone",
                                "Quit Tessaphone"])
            compare(names(stops).slice(0, 3), ["Auto-tap", "Switch theme", "Master volume"], "the header's first")
            const rows = names(stops).filter((name) => name.startsWith("Remove tap from ") || name.startsWith("Tap "))
            compare(rows, ["Remove tap from Music", "Remove tap from Browser", "Tap Voice Chat audio", "Tap Video audio"],
                    "the rows in the order they are shown")
            tabTo(window, "Remove tap from Music")
            verify(Fixture.saveImage(window, "focus-mixer-tap-" + choice) !== "")
        }
    }

    function test_effectsByTab() {
        tap([201])
        Mixer.setNoiseGate(201, true, -50)
        Fixture.settle()
        const window = showMixer()
        tabTo(window, "Equalizer for Music")
        keyClick(Qt.Key_Return)
        verify(Fixture.render(window))
        expectNames(walk.through(testCase, window),
                    ["Switch to 10-band EQ for Music", "Bass EQ for Music", "Mid EQ for Music", "Treble EQ for Music",
                     "Stereo balance for Music", "Noise gate for Music", "Noise gate threshold for Music",
                     "Compressor preset for Music"])
        tabTo(window, "Switch to 10-band EQ for Music")
        keyClick(Qt.Key_Space)
        verify(Fixture.render(window))
        const stops = walk.through(testCase, window)
        const bands = names(stops).filter((name) => name.endsWith(" Hz EQ for Music"))
        compare(bands.length, 10, "every band of the ten: " + JSON.stringify(bands))
        // A band moves by half a decibel a key.
        tabTo(window, bands[0])
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        Fixture.settle()
        compare(Fixture.appRow(201).eqGains[0], 1.0)
        keyClick(Qt.Key_Down)
        Fixture.settle()
        compare(Fixture.appRow(201).eqGains[0], 0.5)
    }

    function test_tapByKeyboardKeepsTheFocusOnThatRow() {
        const window = showMixer()
        const button = tabTo(window, "Tap Browser audio")
        keyClick(Qt.Key_Space)
        Fixture.settle()
        verify(Mixer.isTapped(202))
        compare(Mixer.isTapped(201), false)
        compare(Mixer.isTapped(203), false)
        // The row was rebuilt; the focus is on the tap button of the new row, shown as focus.
        tryVerify(() => Fixture.accessibleName(window.activeFocusItem) === "Remove tap from Browser")
        verify(window.activeFocusItem !== button)
        verify(window.activeFocusItem.visualFocus)
        // Return acts as Space does, and the focus stays with Browser.
        keyClick(Qt.Key_Return)
        Fixture.settle()
        compare(Mixer.isTapped(202), false)
        tryVerify(() => Fixture.accessibleName(window.activeFocusItem) === "Tap Browser audio")
        keyClick(Qt.Key_Tab)
        compare(Fixture.accessibleName(window.activeFocusItem), "Tap Voice Chat audio", "Tab goes on to the row below")
    }

    function test_focusScrollsTheListToTheControl() {
        const many = []
        for (let i = 0; i < 12; ++i) many.push({ pid: 300 + i, name: "App " + String.fromCharCode(65 + i), bundle: "org.app" + i, playing: true })
        Fixture.listApps(many)
        Fixture.settle()
        const window = showMixer()
        const list = findChild(window.contentItem, "appSections")
        const top = list.contentY
        compare(top, list.originY - list.topMargin, "starts at the top")
        const last = tabTo(window, "Tap App L audio")
        verify(list.contentY > top, "scrolled down")
        const at = last.mapToItem(list, 0, 0)
        verify(at.y >= 0 && at.y + last.height <= list.height, "the control is inside the list")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(Fixture.accessibleName(window.activeFocusItem), "Tap App K audio")
    }

    // Thirteen tapped applications, eight playing and five idle: two sections of rows too tall for
    // the list to build them all. Their process ids in the list's order.
    function listManyTapped() {
        const many = []
        for (let i = 0; i < 13; ++i)
            many.push({ pid: 300 + i, name: "App " + String.fromCharCode(65 + i), bundle: "org.app" + i, playing: i < 8 })
        Fixture.listApps(many)
        Fixture.settle()
        tap(many.map((app) => app.pid))
        return many.map((app) => app.pid)
    }

    // The process id of the row that holds `item`, or -1 outside every row.
    function rowPid(item) {
        for (let at = item; at; at = at.parent) if (at.rowIdentity !== undefined) return at.pid
        return -1
    }

    // Whether `item`, with `ring` pixels around it (its focus ring lies a pixel outside it), lies
    // inside the list's view.
    function inList(list, item, ring) {
        const at = item.mapToItem(list, 0, 0)
        const slack = 0.01
        return at.y - ring >= -slack && at.y + item.height + ring <= list.height + slack
    }

    // The item named `name` for a screen reader within `item`, or null.
    function namedIn(item, name) {
        if (!item) return null
        if (Fixture.accessibleName(item) === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = namedIn(item.children[i], name)
            if (found) return found
        }
        return null
    }

    function sectionHeader(list, title) {
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.objectName === "sectionHeader" && child.visible && child.title === title) return child
        }
        return null
    }

    // Tab (or Shift+Tab) until the focus leaves the list, without a frame between the keys (a quick
    // typist on a busy machine): each control shows whole with its ring, and a row that begins a
    // section shows its header as the focus enters it. The rows in the order the focus went.
    function walkRows(window, list, forward, sectionStarts) {
        const rows = []
        for (let i = 0; i < 400; ++i) {
            if (forward) keyClick(Qt.Key_Tab)
            else keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            const item = window.activeFocusItem
            const pid = rowPid(item)
            if (pid < 0) return rows
            const name = Fixture.accessibleName(item)
            verify(inList(list, item, 1), name + " shown whole with its ring")
            if (rows[rows.length - 1] === pid) continue
            rows.push(pid)
            const title = sectionStarts[pid]
            if (title) {
                const header = sectionHeader(list, title)
                verify(header && inList(list, header, 0), title + "'s header shown as " + name + " takes the focus")
            }
        }
        fail("the focus never left the list")
    }

    function test_everyRowByTabAndShiftTabFromEitherEndOfTheList() {
        const pids = listManyTapped()
        const sectionStarts = {}
        sectionStarts[pids[0]] = "Playing"
        sectionStarts[pids[8]] = "Idle"
        const window = showMixer()
        const list = findChild(window.contentItem, "appSections")

        list.positionViewAtEnd()
        verify(Fixture.render(window))
        compare(list.itemAtIndex(0), null, "scrolled to its end, the list has not built its first row")
        tabTo(window, "Master volume")
        keyClick(Qt.Key_Tab)
        compare(Fixture.accessibleName(window.activeFocusItem), "Remove tap from App A", "Tab goes to the first row")
        verify(Fixture.render(window))
        verify(Fixture.saveImage(window, "focus-list-first-row-from-its-end") !== "")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(Fixture.accessibleName(window.activeFocusItem), "Master volume")
        compare(walkRows(window, list, true, sectionStarts), pids, "Tab from the master slider")
        compare(Fixture.accessibleName(window.activeFocusItem), "Mute all", "then the footer")

        list.positionViewAtBeginning()
        verify(Fixture.render(window))
        compare(list.itemAtIndex(pids.length - 1), null, "at its top, the list has not built its last row")
        compare(walkRows(window, list, false, sectionStarts), pids.slice().reverse(), "Shift+Tab from the footer")
        compare(Fixture.accessibleName(window.activeFocusItem), "Master volume", "then the master slider")
    }

    // The wheel hands the view to the pointer; the next key gives it back to the keyboard. Here
    // that key is a Tab from one row to the next, which the list's own Tab order moves: the row
    // it reaches, scrolled out of view above by the wheel, is shown again.
    function test_tabAfterTheWheelShowsTheRowItReaches() {
        listManyTapped()
        const window = showMixer()
        const list = findChild(window.contentItem, "appSections")
        const name = "Remove tap from App B"
        tabTo(window, name)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(rowPid(window.activeFocusItem), 300, "on App A's last control")
        // The row is looked up after each step: the list may make its rows again. Each step
        // waits until the wheel's flick has ended, so a slow machine scrolls no further.
        const target = () => namedIn(list.itemAtIndex(1), name)
        for (let i = 0; i < 20 && target() && target().mapToItem(list, 0, 0).y >= 0; ++i) {
            mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
            tryVerify(() => Fixture.render(window) && !list.moving, 5000, "the wheel's flick ends")
        }
        verify(target() !== null && target().mapToItem(list, 0, 0).y < 0,
               "App B's row built, its first control scrolled above the view by the wheel")
        keyClick(Qt.Key_Tab)
        compare(window.activeFocusItem, target())
        verify(inList(list, target(), 1), "shown whole with its ring")
    }

    // The band under the keyboard focus shows whole with its gain below it: here the bands of the
    // second row, which Tab scrolls up from under the list's end.
    function test_aFocusedBandShowsWithItsGain() {
        tap([201, 202])
        const window = showMixer()
        tabTo(window, "Equalizer for Browser")
        keyClick(Qt.Key_Return)
        tabTo(window, "Switch to 10-band EQ for Browser")
        keyClick(Qt.Key_Space)
        verify(Fixture.render(window))
        const list = findChild(window.contentItem, "appSections")
        list.positionViewAtBeginning()
        verify(Fixture.render(window))
        const band = tabTo(window, "16K Hz EQ for Browser")
        const gain = findChild(band.parent, "bandValue9")
        verify(gain)
        verify(inList(list, band, 1), "the band with its ring")
        verify(inList(list, gain, 0), "its gain")
        verify(Fixture.saveImage(window, "focus-band-with-its-gain") !== "")
    }

    function test_escapeHidesTheMixerWindow_data() {
        return [{ tag: "tray popover", tray: true }, { tag: "plain window", tray: false }]
    }

    function test_escapeHidesTheMixerWindow(data) {
        const window = showMixer(data.tray)
        tabTo(window, "Master volume")
        keyClick(Qt.Key_Escape)
        tryCompare(window, "visible", false)
    }

    // ---- Console ------------------------------------------------------------------------

    function openConsole() {
        const window = openWindow("command-center")
        window.width = 1000
        window.height = 640
        verify(Fixture.render(window))
        return window
    }

    function test_consoleByTab() {
        tap([201, 202, 203])
        Mixer.selectedConsolePID = 202
        const window = openConsole()
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const stops = walk.through(testCase, window)
            expectNames(stops, ["Music channel", "Pan for Music", "Volume for Music", "Mute Music", "Solo Music",
                                "Record Music", "Browser channel", "Voice Chat channel"])
        }
    }

    function test_stripSelectedByKeys() {
        tap([201, 202, 203])
        Mixer.selectedConsolePID = 201
        const window = openConsole()
        const strip = tabTo(window, "Browser channel")
        compare(Mixer.selectedConsolePID, 201, "focus alone selects nothing")
        keyClick(Qt.Key_Space)
        compare(Mixer.selectedConsolePID, 202)
        keyClick(Qt.Key_Right)
        compare(Mixer.selectedConsolePID, 203)
        compare(Fixture.accessibleName(window.activeFocusItem), "Voice Chat channel", "the focus goes along")
        verify(window.activeFocusItem.visualFocus)
        keyClick(Qt.Key_Right)
        compare(Mixer.selectedConsolePID, 203, "no strip right of the last")
        keyClick(Qt.Key_Left)
        keyClick(Qt.Key_Left)
        compare(Mixer.selectedConsolePID, 201)
        Mixer.selectedConsolePID = 203
        keyClick(Qt.Key_Return)
        compare(Mixer.selectedConsolePID, 201, "Return selects as Space does")
        // A key a control of the strip does not take is not the strip's.
        tabTo(window, "Mute Music")
        keyClick(Qt.Key_Right)
        compare(Mixer.selectedConsolePID, 201)
    }

    // Nothing moves as the keyboard focus comes to the strips, goes along them and leaves them,
    // but for a scroll that brings a control into view: each strip keeps its height in the row,
    // 6 apart from the row's top and bottom.
    function test_stripsKeepTheirPlaceUpAndDownAsTheFocusMoves() {
        tap([201, 202, 203])
        const window = openConsole()
        const list = findChild(window.contentItem, "strips")
        const strips = [201, 202, 203].map((pid) => findChild(list, "strip-" + pid))
        const edges = () => strips.map((strip) => {
            const top = strip.mapToItem(window.contentItem, 0, 0).y
            return [top, top + strip.height]
        })
        const listTop = list.mapToItem(window.contentItem, 0, 0).y
        const before = edges()
        for (const [top, bottom] of before) {
            compare(top - listTop, 6, "padded above")
            compare(listTop + list.height - bottom, 6, "padded below")
        }
        walk.restart(window)
        let onStrips = 0
        for (let i = 0; i < 300 && onStrips < 3; ++i) {
            keyClick(Qt.Key_Tab)
            verify(Fixture.render(window))
            const name = Fixture.accessibleName(window.activeFocusItem)
            compare(edges(), before, "with the focus on \"" + name + "\"")
            if (name.endsWith(" channel")) ++onStrips
        }
        compare(onStrips, 3, "Tab reached every strip")
        // Along the row by the arrow keys, and on past the strips.
        keyClick(Qt.Key_Left)
        verify(Fixture.render(window))
        compare(edges(), before, "after Left on a strip")
        const pane = findChild(window.contentItem, "stripsPane")
        for (let i = 0; i < 300 && holds(pane, window.activeFocusItem); ++i) keyClick(Qt.Key_Tab)
        verify(!holds(pane, window.activeFocusItem), "the focus left the strips")
        verify(Fixture.render(window))
        compare(edges(), before, "after the focus left the strips")
    }

    function test_profileChipByKeys() {
        tap([201])
        Mixer.saveCurrentAsProfile("Evening", "moon")
        Fixture.settle()
        const window = openConsole()
        const chipButton = tabTo(window, "Deactivate profile Evening")
        // Its delete button, otherwise shown on hover, is next.
        keyClick(Qt.Key_Tab)
        verify(Fixture.render(window))
        compare(Fixture.accessibleName(window.activeFocusItem), "Delete profile Evening")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(window.activeFocusItem, chipButton)
        let chip = chipButton
        while (chip.objectName !== "profileChip-Evening") chip = chip.parent
        const renameItem = findChild(chip, "renameItem")
        keyClick(Qt.Key_F10, Qt.ShiftModifier)
        tryCompare(renameItem, "visible", true)
        keyClick(Qt.Key_Escape)
        tryCompare(renameItem, "visible", false)
        verify(window.visible, "Escape closed the menu, not the console")
    }

    // Pictures of a focused strip, slider and button in each theme, to look at.
    function test_focusMarkPictures() {
        tap([201, 202])
        const window = openConsole()
        const pane = findChild(window.contentItem, "stripsPane")
        for (const choice of Theme.choices) {
            Theme.choice = choice
            for (const target of [["strip", "Music channel"], ["slider", "Volume for Music"], ["button", "Mute Music"]]) {
                const item = tabTo(window, target[1])
                verify(item.visualFocus)
                verify(Fixture.render(window))
                verify(Fixture.saveImage(pane, "focus-" + target[0] + "-" + choice) !== "")
            }
        }
    }

    // How far `c` lies from `bg` towards the theme's accent: 0 not at all, 1 all the way.
    function towardAccent(c, bg) {
        const a = Theme.palette.accent
        const d = [a.r - bg.r, a.g - bg.g, a.b - bg.b]
        const v = [c.r - bg.r, c.g - bg.g, c.b - bg.b]
        return (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
    }

    // Along the column of pixels `dx` from `strip`'s left edge, down its straight part: how far
    // each lies towards the accent, in a picture of `list`.
    function accentDown(list, strip, dx, bg) {
        const at = strip.mapToItem(list, 0, 0)
        const top = Math.ceil(at.y + 12)
        const length = Math.ceil(at.y + strip.height - 12) - top
        const column = Fixture.pixels(list, Qt.rect(Math.floor(at.x + dx), top, 1, length))
        compare(column.length, length, "the column lies in the picture of the list")
        return column.map((colour) => towardAccent(colour, bg))
    }

    // The selected strip's border: half the accent, all along its edge.
    function checkSolidBorder(shares, what) {
        verify(shares.every((share) => share > 0.3 && share < 0.7), what + ": a solid border " + JSON.stringify(shares.slice(0, 12)))
    }

    // A dashed ring: dashes of the accent and gaps between them, all the way down.
    function checkDashes(shares, what) {
        let changes = 0
        for (let i = 1; i < shares.length; ++i) if ((shares[i] > 0.7) !== (shares[i - 1] > 0.7)) ++changes
        verify(shares.some((share) => share > 0.7) && shares.some((share) => share < 0.3), what + ": dashes and gaps")
        verify(changes >= shares.length / 4, what + ": dashed all along, " + changes + " changes in " + shares.length)
    }

    function checkNone(shares, what) {
        verify(shares.every((share) => share < 0.3), what + ": nothing of the accent " + JSON.stringify(shares.slice(0, 12)))
    }

    // A strip with the keyboard focus does not read as selected: the selected strip's border is
    // solid at its edge, the focused strip's ring dashed and apart from its edge, and a strip
    // that is both shows both, in each theme's accent.
    function test_aFocusedStripDoesNotLookSelected() {
        tap([201, 202])
        Mixer.selectedConsolePID = 201
        const window = openConsole()
        const view = window.contentItem.children[0].item
        const list = findChild(window.contentItem, "strips")
        const look = (strip, dx) => accentDown(list, strip, dx, view.color)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Mixer.selectedConsolePID = 201
            const focused = tabTo(window, "Browser channel")
            const selected = findChild(list, "strip-201")
            verify(Fixture.render(window))
            checkSolidBorder(look(selected, 0.5), choice + ", selected strip's edge")
            checkNone(look(selected, -2), choice + ", around the selected strip")
            checkNone(look(focused, 0.5), choice + ", focused strip's edge")
            checkDashes(look(focused, -2), choice + ", around the focused strip")
            verify(Fixture.saveImage(list, "focus-apart-from-selection-" + choice) !== "")

            keyClick(Qt.Key_Space)
            compare(Mixer.selectedConsolePID, 202)
            verify(Fixture.render(window))
            checkSolidBorder(look(focused, 0.5), choice + ", focused and selected strip's edge")
            checkDashes(look(focused, -2), choice + ", around the focused and selected strip")
            checkNone(look(selected, 0.5), choice + ", the strip no longer selected")
            verify(Fixture.saveImage(list, "focus-on-selection-" + choice) !== "")
        }
    }

    // ---- About, Welcome, save profile ---------------------------------------------------

    function test_aboutByTab() {
        ShellFixture.resetCrashFolder(true, "support@example.com")
        const window = openWindow("about")
        for (const choice of Theme.choices) {
            Theme.choice = choice
            expectNames(walk.through(testCase, window), ["Classic", "Quillmere", "Send Crash Report"])
        }
    }

    function test_welcomeByTabOnEveryPage() {
        ShellFixture.resetOnboarding()
        const window = openWindow("onboarding")
        for (let page = 0; page < 3; ++page) {
            const stops = walk.through(testCase, window)
            expectNames(stops, page === 2 ? ["Get Started"] : ["Skip", "Next"])
            if (page === 2) break
            // Return on the focused forward button turns the page, and the focus goes on with it,
            // shown: on the last page, where Next is gone, to Get Started.
            const forward = stops[stops.length - 1].item
            forward.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            verify(Fixture.render(window))
            compare(Fixture.accessibleName(window.activeFocusItem), page === 1 ? "Get Started" : "Next")
            verify(window.activeFocusItem.visualFocus, "the focus shows")
            if (page === 1) verify(Fixture.saveImage(window, "focus-welcome-get-started") !== "")
        }
    }

    function test_escapeClosesTheWindow_data() {
        return [{ tag: "about", id: "about" }, { tag: "welcome", id: "onboarding" }]
    }

    function test_escapeClosesTheWindow(data) {
        ShellFixture.resetOnboarding()
        const window = openWindow(data.id)
        keyClick(Qt.Key_Escape)
        tryCompare(window, "visible", false)
        // Also with a control focused.
        openWindow(data.id)
        keyClick(Qt.Key_Tab)
        verify(window.activeFocusItem !== window.contentItem.children[0])
        keyClick(Qt.Key_Escape)
        tryCompare(window, "visible", false)
    }

    function test_saveProfileSheetByTab() {
        tap([201])
        const window = openConsole()
        const view = window.contentItem.children[0].item
        mouseClick(findChild(view, "saveProfileButton"))
        const sheet = findChild(window.contentItem.parent, "saveProfileSheet") || findChild(view, "saveProfileSheet")
        verify(sheet)
        tryCompare(sheet, "opened", true)
        const stops = walk.through(testCase, window, sheet.contentItem)
        for (const stop of stops) verify(holds(sheet.contentItem, stop.item), stop.name + " is in the sheet")
        expectNames(stops, ["Profile name", "Cancel", "Save"])
    }
}
