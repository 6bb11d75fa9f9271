import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// The console in its real window: lifecycle, selection, strips, master strip, header, detail
// pane and footer, driven by real mouse and key events on the simulated audio system.
ConsoleTestCase {
    id: testCase
    name: "Console"

    function test_emptyStateShowsWithNothingTapped() {
        const view = open()
        verify(find(view, "emptyState").visible)
        verify(!find(view, "split").visible)
        compare(find(view, "profilesRow").visible, false, "no profile and nothing tapped: no profiles strip")
        compare(find(view, "channelCount").text, "0 Channels")
        compare(find(view, "emptyHint").text, "Open the system tray popover and tap audio apps to add them to the mixer.")
        compare(find(view, "shortcutReminder").text, "Super+Shift+C Console  ·  Super+Shift+M Mute  ·  Super+Shift+↑↓ Volume")
        compare(Mixer.selectedConsolePID, null)
        // Each key caption stands on its label's line, its arrows as tall as its letters.
        const hints = find(view, "shortcutHints")
        let pairs = 0
        for (let i = 0; i < hints.children.length; ++i) {
            const keys = findChild(hints.children[i], "hintKeys")
            if (!keys) continue
            const baseline = (text) => text.mapToItem(hints, 0, text.baselineOffset).y
            const label = findChild(hints.children[i], "hintLabel")
            fuzzyCompare(baseline(keys), baseline(label), 0.5, keys.text + " on its label's line")
            // Also where the two fonts differ in height, as the desktop's fonts do.
            label.font.pixelSize = 14
            fuzzyCompare(baseline(keys), baseline(label), 0.5, keys.text + " on the line of a taller label")
            label.font.pixelSize = 10
            const arrows = findChild(hints.children[i], "hintArrows")
            if (arrows.visible) {
                fuzzyCompare(baseline(arrows), baseline(label), 0.5, "the arrows on the line")
                metrics.font = arrows.font
                const arrow = metrics.tightBoundingRect("\u2191").height
                const letter = metrics.tightBoundingRect("S").height
                verify(arrow >= 0.9 * letter, "an arrow " + arrow + " high beside letters " + letter + " high")
            }
            ++pairs
        }
        compare(pairs, 3)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(view)
            verify(Fixture.saveImage(window, "console-empty-" + choice) !== "")
        }
    }

    FontMetrics { id: metrics }

    // The item's box in `target`'s coordinates.
    function box(item, target) {
        const at = item.mapToItem(target, 0, 0)
        return {name: item.objectName, x: at.x, y: at.y, width: item.width, height: item.height}
    }

    // No two boxes overlap and every one lies wholly inside `area` (a box too).
    function checkLaidOut(boxes, area, what) {
        for (const b of boxes) {
            verify(b.width > 0 && b.height > 0, what + ": " + b.name + " has a size")
            verify(b.x >= area.x - 0.5 && b.x + b.width <= area.x + area.width + 0.5
                   && b.y >= area.y - 0.5 && b.y + b.height <= area.y + area.height + 0.5,
                   what + ": " + b.name + " " + JSON.stringify(b) + " inside " + JSON.stringify(area))
        }
        for (let i = 0; i < boxes.length; ++i)
            for (let j = i + 1; j < boxes.length; ++j)
                verify(!overlap(boxes[i], boxes[j]), what + ": " + boxes[i].name + " " + JSON.stringify(boxes[i])
                       + " overlaps " + boxes[j].name + " " + JSON.stringify(boxes[j]))
    }

    function test_headerAndFooterFitAtEverySize_data() {
        let rows = []
        for (const size of [{width: 960, height: 640}, {width: 860, height: 600}])
            for (const count of [1, 4, 9])
                rows.push({tag: size.width + "x" + size.height + "-" + count, width: size.width, height: size.height, count: count})
        return rows
    }

    // The default and the smallest window with one, four and nine channels: the selected
    // channel's header and the footer (every stage of the flow on) keep each piece whole, apart
    // and inside their pane.
    function test_headerAndFooterFitAtEverySize(data) {
        tap(apps.slice(0, data.count).map(app => app.pid))
        Mixer.setLimiterEnabled(101, true)
        Mixer.setNormalizationEnabled(101, true)
        Mixer.setStereoWidth(101, 1.5)
        Mixer.setCrossfeed(101, 0.3)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = data.width
        window.height = data.height
        const view = console_()
        tryCompare(view, "width", data.width)
        Fixture.render(view)

        const pane = find(view, "detailPane")
        const paneBox = {x: 0, y: 0, width: pane.width, height: pane.height}
        const pieces = ["channelName", "volumeReadout", "readoutSeparator", "panReadout", "muteChip", "recordChip", "outputMenu"]
        checkLaidOut(pieces.map(name => box(find(pane, name), pane)), paneBox, "header " + data.tag)
        compare(find(pane, "channelName").truncated, false, "the name whole")
        compare(find(pane, "outputMenuLabel").truncated, false, "the output whole")
        compare(find(pane, "outputMenuLabel").text, OutsideText.isolated("System Default"))

        const footer = find(view, "footer")
        const footerBox = {x: 16, y: 0, width: footer.width - 32, height: footer.height}
        const flow = find(footer, "signalFlow")
        compare(flow.visible, true)
        verify(flow.children.length >= 18, "every stage shows: " + flow.children.length)
        checkLaidOut([box(find(footer, "productName"), footer), box(flow, footer),
                      box(find(footer, "shortcutReminder"), footer)], footerBox, "footer " + data.tag)
        verify(Fixture.saveImage(window, "console-" + data.tag) !== "")
    }

    // The console at `width` × `height`, its content laid out at that size.
    function openSized(width, height) {
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = width
        window.height = height
        const view = console_()
        tryCompare(view, "width", width)
        Fixture.render(view)
        return view
    }

    // Scrolls the card column so that `item` is in view.
    function reveal(view, item) {
        const flick = find(view, "detailScroll").contentItem
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
        Fixture.render(view)
    }

    // Each of `items` at least as wide as its text needs, none over another, all inside `area`.
    function checkWhole(items, area, what) {
        for (const item of items)
            verify(item.width + 0.5 >= item.implicitWidth, what + ": " + item.objectName + " squeezed to " + item.width
                   + " of " + item.implicitWidth)
        checkLaidOut(items.map((item) => box(item, area)), {x: 0, y: 0, width: area.width, height: area.height}, what)
    }

    function narrowSizes() {
        return [{tag: "960x640-9", width: 960, height: 640, count: 9},
                {tag: "960x640-4", width: 960, height: 640, count: 4},
                {tag: "860x600-4", width: 860, height: 600, count: 4}]
    }

    function test_compressorCardIsWholeInANarrowPane_data() { return narrowSizes() }

    // With the detail pane at its narrowest, the compressor card keeps every name and value whole
    // and its band sliders move with the pointer.
    function test_compressorCardIsWholeInANarrowPane(data) {
        tap(apps.slice(0, data.count).map(app => app.pid))
        const broadcast = Mixer.compressorPresets.find((entry) => entry.name === "Broadcast").preset
        Mixer.setCompressor(101, broadcast)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        const view = openSized(data.width, data.height)
        const comp = find(view, "compressorCard")
        reveal(view, comp)
        mouseClick(find(comp, "advancedButton"))
        verify(find(comp, "bandEditors").visible)

        const bar = find(comp, "advancedButton").parent
        checkWhole([find(comp, "compressorPresetChip"), find(comp, "disableCompressorButton"), find(comp, "advancedButton")],
                   bar, "preset bar " + data.tag)

        // The table: every cell whole and apart, on two lines a row where the card is narrower.
        const table = find(comp, "gainReductionTable")
        const header = find(table, "gainReductionHeader")
        const titles = []
        for (let i = 0; i < header.children.length; ++i)
            if (header.children[i].text !== undefined) titles.push(header.children[i])
        compare(titles.map((title) => title.text), ["Band", "Threshold", "Ratio", "Attack", "Release", "Gain Reduction"])
        checkWhole(titles, header, "table header " + data.tag)
        for (let band = 0; band < 3; ++band) {
            const cells = find(find(comp, "compressorRow" + band), "rowCells")
            const parts = ["bandCell", "thresholdCell", "ratioCell", "attackCell", "releaseCell", "reductionBar", "reductionText"]
                          .map((name) => find(cells, name))
            checkWhole(parts, cells, "table row " + band + " " + data.tag)
            compare(parts[0].truncated, false, "the band's name whole")
        }

        // The editors: label, slider and value whole and apart; a slider wider than its handle.
        for (let band = 0; band < 3; ++band) {
            const editor = find(comp, "bandEditor" + band)
            for (const name of ["Threshold", "Ratio", "Makeup", "Attack", "Release"]) {
                const row = find(editor, "param" + name)
                const slider = find(row, "slider")
                verify(slider.width >= 60, name + " slider of band " + band + " is " + slider.width + " wide")
                checkWhole([find(row, "label"), slider, find(row, "valueText")], row, name + " of band " + band + " " + data.tag)
            }
        }

        // Dragging a handle moves its value the way of the pointer.
        for (const drag of [{band: 0, dx: 30, before: broadcast.bands[0].threshold},
                            {band: 1, dx: -30, before: broadcast.bands[1].threshold}]) {
            const slider = find(find(find(comp, "bandEditor" + drag.band), "paramThreshold"), "slider")
            reveal(view, slider)
            const x = slider.handle.x + slider.handle.width / 2
            mouseDrag(slider, x, slider.height / 2, drag.dx, 0)
            const stored = Mixer.getCompressor(101).bands[drag.band].threshold
            verify(Math.sign(stored - drag.before) === Math.sign(drag.dx),
                   "band " + drag.band + ": " + drag.before + " dragged " + drag.dx + " stored " + stored)
            verify(Math.abs(stored - drag.before) < 30, "a short drag is a short move: " + stored)
        }

        reveal(view, comp)
        verify(Fixture.saveImage(window, "console-compressor-advanced-" + data.tag) !== "")
    }

    function test_headerFitsWhileRecording_data() {
        let rows = []
        for (const size of [{width: 960, height: 640, count: 9}, {width: 860, height: 600, count: 4}])
            for (const recording of [false, true])
                rows.push({tag: size.width + "x" + size.height + "-" + size.count + (recording ? "-recording" : ""),
                           width: size.width, height: size.height, count: size.count, recording: recording})
        return rows
    }

    // The top row at the default and the smallest size, recording or not: every piece shown is
    // whole, apart from the others and inside the window, the recording capsule and the whole
    // master strip among them.
    function test_headerFitsWhileRecording(data) {
        tap(apps.slice(0, data.count).map(app => app.pid))
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        if (data.recording) Mixer.toggleRecording(101)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        Mixer.setMasterVolume(1.0)
        const view = openSized(data.width, data.height)
        const header = find(view, "masterStrip").parent.parent
        const names = ["titleIcon", "titles", "recBadge", "channelCount", "recordingIndicator", "muteAllButton",
                       "masterSlider", "masterLevel"]
        const shown = names.map((name) => find(header, name)).filter((item) => item.visible)
        checkWhole(shown, header, "header " + data.tag)
        compare(find(header, "recordingIndicator").visible, data.recording)
        compare(find(header, "masterLevel").text, "100%")
        compare(find(header, "masterLevel").truncated, false)
        if (data.recording) {
            compare(find(header, "recordingText").text, "Recording 1 channel")
            verify(Fixture.saveImage(window, "console-header-" + data.tag) !== "")
        }
        // The master still answers the mouse.
        const slider = find(header, "masterSlider")
        mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.25, slider.height / 2)
        verify(Math.abs(Mixer.masterVolume - 0.25) < 0.1, "the click set the master: " + Mixer.masterVolume)
    }

    function test_recordingInfoIsWholeInANarrowPane_data() { return narrowSizes() }

    // The recording card's information rows keep their values whole at the narrowest pane, for
    // every capture mode and format.
    function test_recordingInfoIsWholeInANarrowPane(data) {
        tap(apps.slice(0, data.count).map(app => app.pid))
        Mixer.selectedConsolePID = 101
        const view = openSized(data.width, data.height)
        const rec = find(view, "recordingCard")
        reveal(view, rec)
        for (const mode of ["processed", "original", "both"]) {
            Mixer.recordingMode = mode
            for (const format of ["wav", "m4a"]) {
                Mixer.recordingFormat = format
                for (const name of ["sourceRow", "sampleRateRow", "signalRow", "bitDepthRow"]) {
                    const value = find(find(rec, name), "valueText")
                    compare(value.truncated, false, name + " " + mode + " " + format + ": " + value.text)
                    verify(value.mapToItem(rec, value.width, 0).x <= rec.width, name + " inside the card")
                }
            }
        }
        Mixer.recordingMode = "processed"
        Mixer.recordingFormat = "wav"
    }

    function test_stripsKeepTheirMeterWithEveryStageOn_data() {
        return [{tag: "860x600-4", width: 860, height: 600, count: 4},
                {tag: "960x640-9", width: 960, height: 640, count: 9}]
    }

    // Every stage on, recording, at the smallest window: each strip keeps a meter worth reading
    // and every row it shows whole inside it, shedding its least important rows first.
    function test_stripsKeepTheirMeterWithEveryStageOn(data) {
        const pids = apps.slice(0, data.count).map(app => app.pid)
        tap(pids)
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        for (const pid of pids) {
            Mixer.setNoiseGate(pid, true, -40)
            Mixer.applyEQPreset(pid, "Rock")
            Mixer.setCompressor(pid, Mixer.compressorPresets.find((entry) => entry.name === "Broadcast").preset)
            Mixer.setLimiterEnabled(pid, true)
            Mixer.setNormalizationEnabled(pid, true)
            Mixer.setStereoWidth(pid, 1.5)
            Mixer.setCrossfeed(pid, 0.3)
            Mixer.routeApp(pid, "usb-dac")
        }
        Mixer.toggleRecording(101)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        const view = openSized(data.width, data.height)
        const rows = ["stripIdentity", "badgeNG", "badgeCMP", "meter", "levelText", "panSlider", "panText", "volumeSlider",
                      "volumeText", "muteButton", "recButton", "recordingTime", "outputName"]
        for (const pid of [101, 102]) {
            const s = strip(view, pid)
            const meter = find(s, "meter")
            verify(meter.height >= 40, "strip " + pid + ": a meter " + meter.height + " high")
            const shown = rows.map((name) => find(s, name)).filter((item) => item && item.visible && item.height > 0)
            verify(shown.length >= rows.length - (pid === 101 ? 0 : 1), "strip " + pid + " keeps its controls")
            checkLaidOut(shown.map((item) => box(item, s)), {x: 0, y: 0, width: s.width, height: s.height},
                         "strip " + pid + " " + data.tag)
        }
        verify(Fixture.saveImage(window, "console-strips-every-stage-" + data.tag) !== "")
    }

    // Every stage on and recording, the window growing from its smallest height: at each height
    // each strip keeps a meter worth reading, sheds the preset names before the "OUTPUT" caption
    // and that before the section captions, and gets back what it shed as it grows.
    function test_stripsShedRowsInOrderAsTheWindowGrows() {
        const pids = apps.slice(0, 4).map(app => app.pid)
        tap(pids)
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        for (const pid of pids) {
            Mixer.setNoiseGate(pid, true, -40)
            Mixer.applyEQPreset(pid, "Rock")
            Mixer.setCompressor(pid, Mixer.compressorPresets.find((entry) => entry.name === "Broadcast").preset)
            Mixer.setLimiterEnabled(pid, true)
            Mixer.setNormalizationEnabled(pid, true)
            Mixer.setStereoWidth(pid, 1.5)
            Mixer.setCrossfeed(pid, 0.3)
            Mixer.routeApp(pid, "usb-dac")
        }
        Mixer.toggleRecording(101)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        const view = openSized(860, 600)
        const flags = ["showsPresetNames", "showsOutputCaption", "showsSectionCaptions"]
        let last = {101: [false, false, false], 102: [false, false, false]}
        let shed = 0
        for (let height = 600; height <= 700; height += 5) {
            window.height = height
            tryCompare(view, "height", height)
            Fixture.render(view)
            for (const pid of [101, 102]) {
                const s = strip(view, pid)
                const what = "strip " + pid + " at " + height + ": "
                verify(find(s, "meter").height >= s.meterMinimum - 0.5, what + "a meter " + find(s, "meter").height + " high")
                const shown = flags.map((flag) => s[flag])
                for (let i = 0; i + 1 < shown.length; ++i)
                    verify(!shown[i] || shown[i + 1], what + flags[i] + " without " + flags[i + 1])
                for (let i = 0; i < shown.length; ++i)
                    verify(shown[i] || !last[pid][i], what + flags[i] + " shed as the window grew")
                compare(find(s, "eqPresetLine").visible, shown[0], what + "the preset names")
                compare(find(s, "outputCaption").visible, shown[1], what + "the output caption")
                compare(find(s, "panCaption").visible, shown[2], what + "the pan caption")
                if (!shown[2]) ++shed
                last[pid] = shown
            }
        }
        verify(shed > 0, "the smallest window sheds the section captions")
        for (const pid of [101, 102]) compare(last[pid], [true, true, true], "strip " + pid + " whole at 700")
    }

    function test_threeStripsWithChannelInfo() {
        tap([101, 102, 103])
        Mixer.toggleMute(102)
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        Mixer.toggleRecording(103)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        Fixture.feedLevel(101, 0.6)
        Fixture.feedLevel(103, 0.3)
        const view = open()
        verify(!find(view, "emptyState").visible)
        compare(find(view, "channelCount").text, "3 Channels")
        compare(find(view, "recBadgeText").text, "1 REC")
        compare(find(view, "recordingText").text, "Recording 1 channel")
        for (let i = 0; i < 40; ++i) FrameTicker.step(1 / 60)
        compare(find(view, "channelName").text, OutsideText.isolated("Music"))
        compare(find(strip(view, 102), "stripName").text, OutsideText.isolated("Browser <b>Web</b>"), "names from outside as plain text")
        compare(view.channelInfoExpanded, false, "collapsed at first")
        // The strip's identity section and the card column are views of their own.
        verify(String(find(strip(view, 101), "stripIdentity")).startsWith("StripIdentityView"))
        verify(String(find(view, "detailScroll")).startsWith("ConsoleDetailContent"))
        // The channel cards come first: scroll the column to its last card.
        const column = find(view, "detailScroll").contentItem
        column.contentY = Math.max(0, column.contentHeight - column.height)
        Fixture.render(view)
        // Closed, the card holds none of its blocks: nothing hidden follows the statistics.
        compare(find(view, "cpuBar"), null)
        mouseClick(find(view, "channelInfoHeader"))
        compare(view.channelInfoExpanded, true)
        verify(find(view, "cpuBar") !== null)
        // Following the system default: the default output's real name and maker.
        compare(find(view, "deviceRow").value, OutsideText.isolated("Built-in Speakers"))
        compare(find(view, "manufacturerRow").value, OutsideText.isolated("Acme Audio"))
        compare(find(view, "routingRow").value, "Default")
        compare(find(view, "defaultRow").value, "Yes")
        Fixture.render(view)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(view)
            verify(Fixture.saveImage(window, "console-three-strips-" + choice) !== "")
        }
        column.contentY = Math.max(0, column.contentHeight - column.height)
        Fixture.render(view)
        verify(Fixture.saveImage(window, "console-channel-info") !== "")
    }

    function test_openingSelectsTheLoudestAndClosingClears() {
        tap([101, 102, 103])
        Fixture.feedLevel(101, 0.2)
        Fixture.feedLevel(102, 0.5)
        Fixture.feedLevel(103, 0.5)
        open()
        compare(Mixer.consoleVisible, true)
        compare(Mixer.selectedConsolePID, 102, "the earliest of the loudest")
        close()
        compare(Mixer.consoleVisible, false)
        compare(Mixer.selectedConsolePID, null)

        untapAll()
        tap([101, 102, 103])
        open()
        compare(Mixer.selectedConsolePID, 101, "silence: the first tapped channel")
        close()

        Mixer.selectedConsolePID = 103
        const view = open()
        compare(Mixer.selectedConsolePID, 103, "a selection is kept")
        compare(view.channelInfoExpanded, false, "fresh state at each opening")
    }

    function test_clickSelectsAndHoverHighlights() {
        tap([101, 102, 103])
        const view = open()
        const third = strip(view, 103)
        mouseClick(third, 60, 70)
        compare(Mixer.selectedConsolePID, 103)
        compare(find(view, "channelName").text, OutsideText.isolated("Voice Chat"))
        verify(third.isSelected)

        const second = strip(view, 102)
        mouseMove(second, 60, 70)
        tryCompare(view, "hoveredPID", 102)
        verify(second.isHovered)
        mouseMove(find(view, "detailPane"), 200, 200)
        tryCompare(view, "hoveredPID", null)
        verify(!second.isHovered)
    }

    function test_stripSlidersSendEveryValue() {
        tap([101])
        const view = open()
        const volume = find(strip(view, 101), "volumeSlider")
        const pan = find(strip(view, 101), "panSlider")
        for (const [slider, read] of [[volume, () => Mixer.volume(101)], [pan, () => Mixer.balance(101)]]) {
            const y = slider.height / 2
            mousePress(slider, slider.leftPadding + 2, y)
            let seen = []
            for (let x = 10; x <= slider.width - 4; x += 9) {
                mouseMove(slider, x, y)
                seen.push(read())
                fuzzyCompare(read(), slider.value, 1e-6, "the controller has the value the slider shows")
            }
            mouseRelease(slider, slider.width - 4, y)
            verify(new Set(seen).size >= 6, "every intermediate value reached the controller: " + seen)
        }
        compare(find(strip(view, 101), "panText").text, "R 50")
        compare(find(strip(view, 101), "volumeText").text, "+6.0 dB")
    }

    function test_masterDragWritesAtReleaseAndIgnoresOutsideChanges() {
        Mixer.setMasterVolume(0.8)
        const view = open()
        const slider = find(view, "masterSlider")
        compare(slider.value, 0.8, "shows the controller's master volume at opening")
        const y = slider.height / 2
        mousePress(slider, slider.width * 0.8, y)
        for (let x = slider.width * 0.8; x >= slider.width * 0.3; x -= 5) {
            mouseMove(slider, x, y)
            compare(Mixer.masterVolume, 0.8, "no controller write during the drag")
        }
        verify(slider.pressed)
        const dragged = slider.value
        Mixer.setMasterVolumeUI(0.95)
        compare(slider.value, dragged, "an outside change does not move a dragged slider")
        mouseRelease(slider, slider.width * 0.3, y)
        verify(!slider.pressed)
        fuzzyCompare(Mixer.masterVolume, dragged, 1e-6)
        compare(find(view, "masterLevel").text, Format.format("%.0f", Math.fround(Math.fround(dragged) * 100)) + "%")

        Mixer.setMasterVolume(0.5)
        compare(slider.value, 0.5, "follows the controller again")

        slider.forceActiveFocus()
        keyClick(Qt.Key_Right)
        verify(Mixer.masterVolume > 0.5, "a key move writes at once")
    }

    function test_muteAllRoundTrip() {
        tap([101, 102])
        Mixer.setMasterVolume(0.6)
        const view = open()
        const button = find(view, "muteAllButton")
        compare(find(view, "muteAllText").text, "Mute All")
        compare(button.toolTip, "Super+Shift+M — Mute/unmute all")
        mouseClick(button)
        compare(Mixer.isMasterMuted, true)
        compare(find(view, "muteAllText").text, "Unmute All")
        compare(find(view, "masterLevel").text, "-∞ dB")
        verify(Mixer.isMuted(101) && Mixer.isMuted(102))
        mouseClick(button)
        compare(Mixer.isMasterMuted, false)
        compare(find(view, "masterLevel").text, "60%")
        verify(!Mixer.isMuted(101) && !Mixer.isMuted(102))
    }

    function test_muteSoloAndRecButtons() {
        tap([101, 102])
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        const view = open()
        const first = strip(view, 101)
        mouseClick(find(first, "muteButton"))
        compare(Mixer.isMuted(101), true)
        compare(find(first, "levelText").text, "MUTE")
        compare(find(first, "muteButton").toolTip, "Unmute this channel")
        mouseClick(find(first, "muteButton"))
        compare(Mixer.isMuted(101), false)

        mouseClick(find(first, "soloButton"))
        verify(find(first, "soloButton").active)
        verify(find(strip(view, 102), "muteButton").active, "the solo mutes the other channel")
        mouseClick(find(first, "soloButton"))
        verify(!find(strip(view, 102), "muteButton").active, "the last un-solo restores the mutes")

        mouseClick(find(first, "recButton"))
        compare(Mixer.isRecording(101), true)
        compare(find(first, "recordingTime").text, "0:00")
        compare(find(first, "recButton").toolTip, "Stop recording this channel")
        mouseClick(find(first, "recButton"))
        compare(Mixer.isRecording(101), false)
    }

    function test_outputMenuRoutesAndAnUnpluggedDeviceReadsSystemDefault() {
        tap([101])
        Mixer.selectedConsolePID = 101
        const view = open()
        const button = find(view, "outputMenu")
        compare(find(view, "outputMenuLabel").text, OutsideText.isolated("System Default"))
        mouseClick(button)
        const menu = button.menu
        tryCompare(menu, "opened", true)
        const item = findChild(menu.contentItem, "deviceItem-usb-dac")
        verify(item !== null)
        compare(findChild(item, "itemLabel").textFormat, Text.PlainText)
        mouseClick(item)
        Fixture.settle()
        compare(Fixture.appRow(101).outputDeviceUID, "usb-dac")
        compare(find(view, "outputMenuLabel").text, OutsideText.isolated("USB <i>DAC</i>"))
        compare(find(strip(view, 101), "outputName").text, OutsideText.isolated("USB <i>DAC</i>"))

        Fixture.removeDevice("usb-dac")
        compare(find(view, "outputMenuLabel").text, OutsideText.isolated("System Default"))
        compare(find(strip(view, 101), "outputName").text, OutsideText.isolated("System Default"))
        Fixture.addDevice("usb-dac", "USB <i>DAC</i>", "Dac Makers", false)

        Mixer.routeApp(101, "usb-dac")
        Fixture.settle()
        mouseClick(button)
        tryCompare(menu, "opened", true)
        mouseClick(findChild(menu.contentItem, "systemDefaultItem"))
        Fixture.settle()
        compare(Fixture.appRow(101).outputDeviceUID, null)
        compare(find(view, "outputMenuLabel").text, OutsideText.isolated("System Default"))
    }

    function test_untappingTheSelectedChannelShowsThePlaceholder() {
        tap([101, 102])
        Mixer.selectedConsolePID = 102
        const view = open()
        verify(!find(view, "placeholder").visible)
        Mixer.toggleTapForPID(102)
        Fixture.settle()
        compare(Mixer.selectedConsolePID, 102, "the selection stays")
        verify(find(view, "placeholder").visible)
        verify(find(view, "signalFlow").visible, "the footer still shows the flow of the selection")
        mouseClick(strip(view, 101), 60, 70)
        verify(!find(view, "placeholder").visible)
        Mixer.toggleTapForPID(101)
        Fixture.settle()
        verify(find(view, "emptyState").visible)
    }

    function test_detailColumnHoldsTheCardSlotsInOrderThenChannelInfo() {
        tap([101])
        Mixer.selectedConsolePID = 101
        const view = open()
        const column = find(view, "panelColumn")
        verify(column !== null, "the panel column")
        const names = []
        for (let i = 0; i < column.children.length; ++i)
            if (column.children[i].objectName !== "") names.push(column.children[i].objectName)
        compare(names, ["noiseGateCard", "equalizerCard", "compressorCard", "effectsCard", "recordingCard",
                        "channelInfoCard"])
        verify(find(find(view, "profilesRow"), "profilesStrip") !== null, "the profiles row holds the profiles strip")
        verify(find(view, "profilesRow").visible, "a tapped channel shows the profiles strip's row")
        compare(view.compressorPresetName(Mixer.getCompressor(101)), "Off")
    }
}
