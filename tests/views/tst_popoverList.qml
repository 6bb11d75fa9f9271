import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover
import Tessaphone.Testing

// The mixer window's application list: sections on virtual time, the rows the factory builds on
// the real controller, and what survives scrolling, section changes and tap changes.
TestCase {
    id: testCase
    name: "PopoverList"
    when: windowShown
    visible: true
    width: 360
    height: 520

    Component {
        id: popoverComponent
        AudioMixerPopover { width: 360; height: 520 }
    }

    property var popover: null

    function initTestCase() {
        Fixture.addDevice("speakers", "Speakers", "Tessaphone Tests", true)
        Fixture.addDevice("headphones", "Headphones", "Tessaphone Tests", false)
    }

    // Plays a moment of sound through the tap of `pid`, then silence (the level loop notes the
    // activity at the sound).
    function makeAudible(pid) {
        if (!Mixer.isTapped(pid)) Mixer.toggleTapForPID(pid)
        Fixture.settle()
        verify(Fixture.feedLevel(pid, 0.5), "sound through the tap of " + pid)
        const heard = Mixer.lastActiveTimeOf(pid)
        verify(heard !== null)
        // The meter falls over a few periods of silence, played before the next level tick, so that
        // the activity stays at the instant of the sound.
        for (let i = 0; i < 1000 && Mixer.audioLevel(pid) > 0.001; ++i) Fixture.feedLevel(pid, 0, 100)
        verify(Mixer.audioLevel(pid) <= 0.001, "silent now: " + Mixer.audioLevel(pid))
        compare(Mixer.lastActiveTimeOf(pid), heard)
    }

    function show() {
        popover = createTemporaryObject(popoverComponent, testCase)
        verify(popover)
        Fixture.render(popover)
        return popover
    }

    function cleanup() {
        // The window goes before its list is emptied (see tst_popover.qml).
        if (popover) popover.destroy()
        popover = null
        wait(0)
        Fixture.listApps([])
        Fixture.settle()
        Theme.choice = "classic"
    }

    // [pid, name, playing]
    function list(apps) {
        Fixture.listApps(apps.map((a) => ({ pid: a[0], name: a[1], bundle: "org.test." + a[0], playing: a[2] })))
    }

    // A level tick: the controller announces activity that moved or left the recent window, and
    // the list looks at the clock again.
    function publish() { Fixture.levelTick() }

    function rowOf(pid) {
        const tapped = findChild(popover, "appRow" + pid + "-true")
        return tapped ? tapped : findChild(popover, "appRow" + pid + "-false")
    }

    function child(root, name) {
        const item = findChild(root, name)
        verify(item, name)
        return item
    }

    function sections() {
        const result = []
        for (let i = 0; i < popover.appList.count; ++i) {
            const index = popover.appList.index(i, 0)
            result.push([popover.appList.pidAt(i), popover.appList.data(index, Qt.UserRole + 1000)])
        }
        return result
    }

    // The section headers a user reads scrolling the list from its top to its end, in their order
    // (the list may be taller than the window shows). Each is read while it is in view: a header
    // kept aside for later use stays in the list's content, hidden by being out of view.
    function headers() {
        const list = child(popover, "appSections")
        const start = list.contentY
        const read = new Map()  // by the header's place in the list: one header read twice counts once
        list.positionViewAtBeginning()
        for (let step = 0; step < 100; ++step) {
            list.forceLayout()
            const children = list.contentItem.children
            for (let i = 0; i < children.length; ++i) {
                const item = children[i]
                if (item.objectName !== "sectionHeader" || !item.visible) continue
                if (item.y + item.height <= list.contentY || item.y >= list.contentY + list.height) continue
                read.set(Math.round(item.y), { title: findChild(item, "sectionTitle").text,
                                               count: findChild(item, "sectionCount").text, top: item.extraTopPadding })
            }
            const end = list.originY + list.contentHeight + list.bottomMargin - list.height
            if (list.contentY >= end) break
            list.contentY = Math.min(list.contentY + list.height / 2, end)
        }
        list.contentY = start
        return Array.from(read.keys()).sort((a, b) => a - b).map((y) => read.get(y))
    }

    function compareHeaders(expected) {
        const read = headers()
        compare(read, expected, JSON.stringify(read))
    }

    function test_sectionsOnVirtualTime() {
        list([[101, "Music", true], [102, "Chat", false], [103, "Video", false], [104, "Mail", false], [105, "Radio", true]])
        makeAudible(103)
        Fixture.advance(1)
        makeAudible(102)
        makeAudible(105)
        Fixture.advance(59)
        show()
        publish()
        compare(sections(), [[101, "Playing"], [105, "Playing"], [102, "Recently Active"], [103, "Idle"], [104, "Idle"]])
        compare(headers(), [{ title: "PLAYING", count: "2", top: 0 }, { title: "RECENTLY ACTIVE", count: "1", top: 6 },
                            { title: "IDLE", count: "2", top: 6 }])
        compare(rowOf(102).opacity, 0.85, "recently active rows are dimmed")
        compare(rowOf(103).opacity, 1)
        compare(rowOf(101).opacity, 1)

        const chat = rowOf(102)
        Fixture.advance(1)
        publish()
        compare(sections(), [[101, "Playing"], [105, "Playing"], [102, "Idle"], [103, "Idle"], [104, "Idle"]])
        compare(rowOf(102), chat, "a section change moves the row, it is not rebuilt")
        compare(rowOf(102).opacity, 1)
    }

    function test_headerPaddings() {
        list([[201, "Notes", false], [202, "Files", false]])
        show()
        compare(headers(), [{ title: "IDLE", count: "2", top: 0 }])
        list([[203, "Music", true], [201, "Notes", false], [202, "Files", false]])
        Fixture.render(popover)
        compare(headers(), [{ title: "PLAYING", count: "1", top: 0 }, { title: "IDLE", count: "2", top: 6 }])
    }

    function test_sectionBadgesFollowTheCounts() {
        const playing = (count) => {
            const apps = []
            for (let i = 0; i < count; ++i) apps.push([250 + i, "Player " + i, true])
            return apps
        }
        list(playing(2).concat([[290, "Notes", false]]))
        show()
        compare(headers(), [{ title: "PLAYING", count: "2", top: 0 }, { title: "IDLE", count: "1", top: 6 }])
        for (const count of [4, 13, 1]) {
            list(playing(count).concat([[290, "Notes", false]]))
            Fixture.render(popover)
            compare(headers()[0], { title: "PLAYING", count: String(count), top: 0 }, count + " playing")
        }
        // The first section goes: the one below moves up to the top without the extra gap.
        list([[290, "Notes", false], [291, "Files", false]])
        Fixture.render(popover)
        compare(headers(), [{ title: "IDLE", count: "2", top: 0 }])
    }

    // Sections that appear below the first while the window is shown and scrolled to its end, in
    // a list taller than the window: each header reads its own section, count and gap, in the
    // order of the sections (headers the list made before are used again for the new ones).
    function test_sectionsThatAppearWhileShownHaveTheirOwnHeaders() {
        const apps = (stopped) => {
            const result = []
            for (let i = 0; i < 13; ++i)
                result.push([900 + i, "Player " + String(i).padStart(2, "0"), !stopped.includes(900 + i)])
            return result
        }
        list(apps([]))
        show()
        compareHeaders([{ title: "PLAYING", count: "13", top: 0 }])
        const view = child(popover, "appSections")
        view.positionViewAtEnd()
        Fixture.render(popover)
        list(apps([905]))
        Fixture.render(popover)
        compareHeaders([{ title: "PLAYING", count: "12", top: 0 }, { title: "IDLE", count: "1", top: 6 }])
        // Another stops after a moment of sound: Recently Active appears between the two.
        view.positionViewAtEnd()
        Fixture.render(popover)
        makeAudible(902)
        list(apps([905, 902]))
        Fixture.render(popover)
        compare(sections().filter((s) => s[1] !== "Playing"), [[902, "Recently Active"], [905, "Idle"]])
        compareHeaders([{ title: "PLAYING", count: "11", top: 0 }, { title: "RECENTLY ACTIVE", count: "1", top: 6 },
                        { title: "IDLE", count: "1", top: 6 }])
    }

    // A name that holds a right-to-left override reads as its characters stand, set apart from
    // the texts around it.
    function test_namesFromOutsideAreIsolated() {
        list([[260, "\u202Eevil.exe", true], [261, "\u05E9\u05DC\u05D5\u05DD", false]])
        show()
        compare(findChild(rowOf(260), "appName").text, "\u2068evil.exe\u2069")
        compare(findChild(rowOf(261), "appName").text, "\u2068\u05E9\u05DC\u05D5\u05DD\u2069")
    }

    function expandEqualiser(row) {
        mouseClick(child(row, "eqButton"))
        verify(row.isEQExpanded)
    }

    function test_tappingClosesTheOpenEqualiserASectionChangeDoesNot() {
        list([[301, "Music", true], [302, "Chat", false]])
        Mixer.toggleTapForPID(301)
        Fixture.settle()
        show()
        let row = rowOf(301)
        expandEqualiser(row)

        // Stops playing, still recently active: moves to another section with its panel open.
        list([[302, "Chat", false], [301, "Music", false]])
        makeAudible(301)
        Fixture.advance(2)
        publish()
        compare(sections(), [[301, "Recently Active"], [302, "Idle"]])
        compare(rowOf(301), row)
        verify(row.isEQExpanded, "a section change keeps the panel open")

        mouseClick(child(row, "tapButton"))
        tryVerify(() => findChild(popover, "appRow301-true") === null, 5000, "untapping replaced the row")
        row = rowOf(301)
        verify(!row.isTapped)
        mouseClick(child(row, "tapButton"))
        tryVerify(() => findChild(popover, "appRow301-false") === null, 5000, "tapping replaced the row")
        row = rowOf(301)
        verify(row.isTapped)
        verify(!row.isEQExpanded, "a tap change starts the row afresh")
    }

    function test_openPanelsSurviveScrollingAwayAndBack() {
        const apps = [[400, "First", true]]
        for (let i = 1; i < 40; ++i) apps.push([400 + i, "App " + i, true])
        list(apps)
        Mixer.toggleTapForPID(400)
        Fixture.settle()
        show()
        const first = rowOf(400)
        expandEqualiser(first)
        mouseClick(child(first, "eqModeButton"))
        verify(first.isAdvancedEQ)

        // A notch from rest moves the list a set distance; one that comes during a flick adds as
        // much as the time since the one before allows, which a loaded machine makes less. Each
        // step waits until the wheel's flick has ended, so that the notches reach the end however
        // slowly they come.
        const view = child(popover, "appSections")
        for (let i = 0; i < 40 && !view.atYEnd; ++i) {
            mouseWheel(view, view.width / 2, view.height / 2, 0, -240)
            tryVerify(() => !view.moving, 5000, "the wheel's flick ends")
        }
        tryVerify(() => view.atYEnd, 5000, "scrolled to the end")
        tryVerify(() => rowOf(400) === null, 5000, "the first row left the list's cache")
        for (let i = 0; i < 40 && !view.atYBeginning; ++i) {
            mouseWheel(view, view.width / 2, view.height / 2, 0, 240)
            tryVerify(() => !view.moving, 5000, "the wheel's flick ends")
        }
        tryVerify(() => rowOf(400) !== null, 5000)
        const again = rowOf(400)
        verify(again.isEQExpanded, "the equaliser is open again")
        verify(again.isAdvancedEQ, "in the ten-band face")
    }

    function test_rowInputsFromTheController() {
        list([[501, "Music", true]])
        Mixer.toggleTapForPID(501)
        Fixture.settle()
        show()
        const row = rowOf(501)
        compare(row.app.name, "Music")
        compare(row.noiseGateThreshold, -60, "no threshold entry reads -60 dB")
        compare(row.noiseGateEnabled, false)
        compare(row.currentOutputUID, null)
        compare(row.defaultDeviceUID, "speakers")
        compare(row.outputDevices.map((d) => d.uid), ["headphones", "speakers"], "in the device list's order")
        compare(row.recordingDuration, 0)
        compare(Mixer.compressorPresetName(row.compressorPreset), "Off")
        expandEqualiser(row)
        const gate = child(row, "gateSwitch")
        mouseClick(gate, 6, gate.height / 2)
        verify(row.noiseGateEnabled)
        compare(child(row, "gateThresholdText").text, "-60dB")

        mouseClick(child(row, "muteButton"))
        verify(Mixer.isMuted(501))
        verify(row.isMuted)
    }

    // The row's meter shows its tap's level both ways: the list hands each tick's peak to the
    // meter, no change of the row carries it.
    function test_rowMeterFollowsTheTapsLevel() {
        list([[701, "Music", true]])
        Mixer.toggleTapForPID(701)
        Fixture.settle()
        show()
        const bar = child(rowOf(701), "levelBar")
        compare(bar.level, 0)
        verify(Fixture.feedLevel(701, 0.5))
        verify(Mixer.audioLevel(701) > 0.4)
        FrameTicker.step(1 / 60)
        verify(bar.level > 0.2, "risen toward the peak: " + bar.level)
        for (let i = 0; i < 1000 && Mixer.audioLevel(701) > 0; ++i) Fixture.feedLevel(701, 0, 100)
        compare(Mixer.audioLevel(701), 0)
        let frames = 0
        while (bar.level > 0 && frames < 200) { FrameTicker.step(1 / 60); ++frames }
        compare(bar.level, 0, "fallen back with the tap's level")
    }

    // What the row's controls send reaches the controller as the closures' table says.
    function test_rowControlsReachTheController() {
        list([[601, "Music", true]])
        Mixer.toggleTapForPID(601)
        Mixer.routeApp(601, "headphones")
        Fixture.settle()
        show()
        const row = rowOf(601)
        compare(row.currentOutputUID, "headphones")

        // "System Default" follows the default: no UID, not an empty one.
        mouseClick(child(row, "outputMenuButton"))
        let menu = child(row, "outputMenu")
        tryCompare(menu, "opened", true)
        mouseClick(menu.itemAt(0))
        compare(Fixture.appRow(601).outputDeviceUID, null)
        compare(row.currentOutputUID, null)

        expandEqualiser(row)
        Mixer.setNoiseGate(601, true, -42)
        const gate = child(row, "gateSwitch")
        mouseClick(gate, 6, gate.height / 2)
        compare(Fixture.appRow(601).noiseGateEnabled, false, "the gate is off")
        compare(Fixture.appRow(601).noiseGateThreshold, -42, "with its threshold kept")

        Mixer.setNoiseGate(601, true, -42)
        const threshold = child(row, "gateThresholdSlider")
        mouseClick(threshold, threshold.width * 0.2, threshold.height / 2)
        compare(Fixture.appRow(601).noiseGateEnabled, true, "a threshold move turns the gate on")
        verify(Fixture.appRow(601).noiseGateThreshold !== -42, "at the new threshold")

        // A named preset: ten band calls, band 0 first.
        mouseClick(child(row, "eqModeButton"))
        Fixture.watchRole(601, "eqGains")
        mouseClick(child(row, "eqPresetButton"))
        menu = child(row, "eqPresetMenu")
        tryCompare(menu, "opened", true)
        mouseClick(menu.itemAt(1))
        const changes = Fixture.takeRoleChanges()
        compare(changes.length, 10)
        compare(changes[0], [4, 0, 0, 0, 0, 0, 0, 0, 0, 0], "band 0 first")
        compare(changes[9], [4, 3, 2, 0, -1, 1, 2, 4, 3, 2])
        compare(child(row, "eqPresetLabel").text, "Rock")

        // A compressor preset arrives whole.
        mouseClick(child(row, "compressorPresetButton"))
        menu = child(row, "compressorPresetMenu")
        tryCompare(menu, "opened", true)
        mouseClick(menu.itemAt(2))
        compare(Mixer.compressorPresetName(Mixer.getCompressor(601)), "Music")
        compare(child(row, "compressorPresetLabel").text, "Music")

        // One step of an advanced band slider sends the whole preset with that field changed.
        const music = Mixer.getCompressor(601)
        mouseClick(child(row, "compressorAdvancedButton"))
        verify(row.isCompressorAdvanced)
        Fixture.render(row)
        const sliders = visibleNamed(row, "compressorSlider_makeupGain")
        compare(sliders.length, 3)
        const slider = sliders[1]
        bringIntoView(slider)
        const x = slider.leftPadding + slider.handle.width / 2
                  + (slider.availableWidth - slider.handle.width) * (12 - slider.from) / (slider.to - slider.from)
        mouseClick(slider, x, slider.height / 2)
        const stored = Mixer.getCompressor(601)
        compare(stored.bands.length, 3)
        compare(stored.bands[1].makeupGain, 12)
        compare(stored.bands[0], music.bands[0])
        compare(stored.bands[2], music.bands[2])
        compare(stored.bands[1].ratio, music.bands[1].ratio)
        compare(child(row, "compressorPresetLabel").text, "Custom")
    }

    // Scrolls the list so that `item` lies inside it.
    function bringIntoView(item) {
        const view = child(popover, "appSections")
        const at = item.mapToItem(view, 0, 0)
        if (at.y + item.height > view.height) view.contentY += at.y + item.height - view.height + 8
        Fixture.render(view)
    }

    function visibleNamed(root, name) {
        const found = []
        const walk = (item) => {
            if (item.objectName === name && item.visible) found.push(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(root)
        return found
    }

    // ---- Pictures ---------------------------------------------------------------------------

    function test_zz_pictureThreeSections() {
        list([[701, "Music Player", true], [702, "Video Call", true], [703, "Web Browser", false],
              [704, "Podcasts", false], [705, "Mail", false]])
        Mixer.toggleTapForPID(701)
        makeAudible(703)
        Fixture.advance(20)
        show()
        publish()
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(popover)
            verify(Fixture.saveImage(popover, "popover-sections-" + choice) !== "")
        }
    }

    function test_zz_pictureOpenRow() {
        list([[801, "Music Player", true], [802, "Video Call", false]])
        Mixer.toggleTapForPID(801)
        Mixer.setNoiseGate(801, true, -45)
        Mixer.applyEQPreset(801, "Rock")
        Fixture.settle()
        show()
        expandEqualiser(rowOf(801))
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(popover)
            verify(Fixture.saveImage(popover, "popover-open-row-" + choice) !== "")
        }
    }
}
