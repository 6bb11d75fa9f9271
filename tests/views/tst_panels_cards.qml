import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Console.Panels
import Tessaphone.Testing

// The compressor and recording cards and the profiles strip with its save sheet, in the real
// console window, driven by real mouse and key events on the simulated audio system.
TestCase {
    id: testCase
    name: "PanelCards"
    when: windowShown

    property var window: null
    readonly property int pid: 101
    readonly property int otherPid: 102
    readonly property string recordingFolder: Fixture.scratchFolder.toString()

    readonly property var apps: [
        {pid: 101, name: "Music", bundle: "org.music", playing: true},
        {pid: 102, name: "Browser", bundle: "org.browser", playing: true}
    ]

    function initTestCase() {
        Fixture.addDevice("speakers", "Built-in Speakers", "Acme Audio", true)
        Fixture.listApps(apps)
    }

    function open(pids) {
        for (const p of (pids || [pid])) if (!Mixer.isTapped(p)) Mixer.toggleTapForPID(p)
        Fixture.settle()
        Mixer.selectedConsolePID = pid
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1100
        window.height = 760
        window.requestActivate()
        tryCompare(window, "active", true)
        const view = console_()
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    function console_() { return window.contentItem.children[0].item }

    function card(view, name) {
        const found = findChild(view, name)
        verify(found !== null, name)
        return found
    }

    function reveal(view, item) {
        const flick = findChild(view, "detailScroll").contentItem
        const column = findChild(view, "panelColumn")
        const top = item.mapToItem(column, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
        Fixture.render(view)
    }

    function chooseMenuEntry(button, entryName) {
        mouseClick(button)
        const entry = findChild(button, entryName)
        verify(entry !== null, entryName)
        tryCompare(entry, "visible", true)
        Fixture.render(entry)
        mouseClick(entry)
    }

    function offPreset() { return Mixer.compressorPresets.find((entry) => entry.isOff).preset }

    function typeText(text) { for (const c of text) keyClick(c) }

    function cleanup() {
        if (window && window.visible) {
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        for (const app of apps) {
            if (Mixer.isRecording(app.pid)) Mixer.toggleRecording(app.pid)
            if (Mixer.isTapped(app.pid)) {
                Mixer.setCompressor(app.pid, offPreset())
                Mixer.toggleTapForPID(app.pid)
            }
        }
        for (const id of Mixer.audioProfiles.map((profile) => profile.id)) Mixer.deleteProfile(id)
        Mixer.showRecordingComplete = false
        Mixer.dismissRecordingStartNotice()
        Mixer.recordingFormat = "wav"
        Mixer.recordingMode = "processed"
        Mixer.selectedConsolePID = null
        Theme.choice = "classic"
        Fixture.settle()
    }

    // ---- Compressor ---------------------------------------------------------------------------

    function test_compressorOffOnAndAdvanced() {
        const view = open()
        const comp = card(view, "compressorCard")
        reveal(view, comp)
        compare(findChild(comp, "compressorPresetLabel").text, "Preset: Off")
        verify(findChild(comp, "compressorDisabledText").visible)
        verify(!findChild(comp, "disableCompressorButton").visible)
        verify(!findChild(comp, "advancedButton").visible)
        verify(!findChild(comp, "gainReductionTable").visible)

        const menu = findChild(comp, "compressorPresetMenu")
        compare(menu.count, 7)
        compare(menu.itemAt(0).label, "Gentle")
        compare(menu.itemAt(6).label, "Cinema")

        chooseMenuEntry(findChild(comp, "compressorPresetChip"), "compressorMenuBroadcast")
        compare(findChild(comp, "compressorPresetLabel").text, "Preset: Broadcast")
        verify(!findChild(comp, "compressorDisabledText").visible)
        verify(findChild(comp, "disableCompressorButton").visible)
        verify(findChild(comp, "gainReductionTable").visible)
        const low = findChild(comp, "compressorRow0")
        compare(findChild(low, "thresholdCell").text, "-22 dB")
        compare(findChild(low, "ratioCell").text, "4:1")
        compare(findChild(findChild(comp, "compressorRow2"), "ratioCell").text, "4:1")
        compare(findChild(findChild(comp, "compressorRow1"), "releaseCell").text, "80 ms")
        compare(findChild(low, "reductionText").text, "-0.0 dB")

        // Advanced opens the editors; Disable keeps the entry, so a preset brings them back.
        verify(!findChild(comp, "bandEditors").visible)
        mouseClick(findChild(comp, "advancedButton"))
        verify(findChild(comp, "bandEditors").visible)
        compare(findChild(comp, "advancedChevron").name, "chevron.up")
        const lowEditor = findChild(comp, "bandEditor0")
        compare(findChild(findChild(lowEditor, "paramThreshold"), "valueText").text, "-22dB")
        compare(findChild(findChild(lowEditor, "paramRatio"), "valueText").text, "4:1")
        compare(findChild(findChild(lowEditor, "paramMakeup"), "valueText").text, "+4dB")
        compare(findChild(findChild(lowEditor, "paramAttack"), "valueText").text, "5ms")
        compare(findChild(findChild(lowEditor, "paramRelease"), "valueText").text, "100ms")
        reveal(view, comp)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(comp)
            verify(Fixture.saveImage(window, "panels-compressor-advanced-" + choice) !== "")
        }

        mouseClick(findChild(comp, "disableCompressorButton"))
        verify(findChild(comp, "compressorDisabledText").visible)
        verify(!findChild(comp, "bandEditors").visible)
        compare(findChild(comp, "compressorPresetLabel").text, "Preset: Off")
        chooseMenuEntry(findChild(comp, "compressorPresetChip"), "compressorMenuGentle")
        compare(findChild(comp, "compressorPresetLabel").text, "Preset: Gentle")
        verify(findChild(comp, "bandEditors").visible)
        mouseClick(findChild(comp, "advancedButton"))
        verify(!findChild(comp, "bandEditors").visible)
    }

    function test_eachChannelKeepsItsAdvancedEntry() {
        const view = open([pid, otherPid])
        Mixer.setCompressor(pid, Mixer.compressorPresets.find((e) => e.name === "Music").preset)
        Mixer.setCompressor(otherPid, Mixer.compressorPresets.find((e) => e.name === "Music").preset)
        Fixture.settle()
        let comp = card(view, "compressorCard")
        reveal(view, comp)
        mouseClick(findChild(comp, "advancedButton"))
        verify(findChild(comp, "bandEditors").visible)
        Mixer.selectedConsolePID = otherPid
        Fixture.render(view)
        comp = card(view, "compressorCard")
        verify(!findChild(comp, "bandEditors").visible)
        Mixer.selectedConsolePID = pid
        Fixture.render(view)
        comp = card(view, "compressorCard")
        verify(findChild(comp, "bandEditors").visible)
    }

    function test_editorWritesOneFieldOfTheCurrentPreset() {
        const view = open()
        const broadcast = Mixer.compressorPresets.find((e) => e.name === "Broadcast").preset
        Mixer.setCompressor(pid, broadcast)
        Fixture.settle()
        const comp = card(view, "compressorCard")
        reveal(view, comp)
        mouseClick(findChild(comp, "advancedButton"))
        const makeup = findChild(findChild(findChild(comp, "bandEditor1"), "paramMakeup"), "slider")
        reveal(view, makeup)
        const before = Mixer.getCompressor(pid)
        mouseClick(makeup, makeup.leftPadding + makeup.visualPosition * makeup.availableWidth, makeup.height / 2)
        const clicked = Mixer.getCompressor(pid)
        keyClick(Qt.Key_Right)
        const after = Mixer.getCompressor(pid)
        compare(after.bands[1].makeupGain, clicked.bands[1].makeupGain + 0.5)
        compare(after.bands[1].ratio, before.bands[1].ratio)
        compare(after.bands[1].lookaheadMs, before.bands[1].lookaheadMs)
        compare(JSON.stringify(after.bands[0]), JSON.stringify(before.bands[0]))
        compare(JSON.stringify(after.bands[2]), JSON.stringify(before.bands[2]))
        compare(findChild(findChild(findChild(comp, "bandEditor1"), "paramMakeup"), "valueText").text,
                Format.format("%+.0f", after.bands[1].makeupGain) + "dB")
    }

    function test_ratiosAtOneCloseTheEditors() {
        const view = open()
        Mixer.setCompressor(pid, Mixer.compressorPresets.find((e) => e.name === "Vocal").preset)
        Fixture.settle()
        const comp = card(view, "compressorCard")
        reveal(view, comp)
        mouseClick(findChild(comp, "advancedButton"))
        for (let band = 0; band < 3; ++band) {
            const ratio = findChild(findChild(findChild(comp, "bandEditor" + band), "paramRatio"), "slider")
            reveal(view, ratio)
            mouseDrag(ratio, ratio.leftPadding + ratio.visualPosition * ratio.availableWidth, ratio.height / 2,
                      -ratio.width, 0)
            compare(Mixer.getCompressor(pid).bands[band].ratio, 1)
        }
        verify(findChild(comp, "compressorDisabledText").visible)
        verify(!findChild(comp, "bandEditors").visible)
        compare(findChild(comp, "compressorPresetLabel").text, "Preset: Custom")
    }

    function test_storedPresetWithOneBandShowsTheFallbackAndWritesThree() {
        const view = open()
        Mixer.setCompressor(pid, {bands: [{threshold: -30, ratio: 3, attackMs: 2, releaseMs: 40, makeupGain: 1,
                                           lookaheadMs: 0, detectionMode: "peak", autoMakeup: false}]})
        Fixture.settle()
        const comp = card(view, "compressorCard")
        reveal(view, comp)
        compare(findChild(findChild(comp, "compressorRow2"), "thresholdCell").text, "-20 dB")
        mouseClick(findChild(comp, "advancedButton"))
        const release = findChild(findChild(findChild(comp, "bandEditor2"), "paramRelease"), "slider")
        reveal(view, release)
        mouseClick(release, release.leftPadding + release.visualPosition * release.availableWidth, release.height / 2)
        const clicked = Mixer.getCompressor(pid).bands[2].releaseMs
        keyClick(Qt.Key_Right)
        const stored = Mixer.getCompressor(pid)
        compare(stored.bands.length, 3)
        compare(stored.bands[0].threshold, -30)
        compare(stored.bands[1].threshold, -20)
        compare(stored.bands[2].releaseMs, clicked + 10)
    }

    // ---- Recording ----------------------------------------------------------------------------

    function test_recordingDisablesChipsThenShowsTheBanner() {
        Mixer.recordingSaveDirectory = recordingFolder
        const view = open()
        const rec = card(view, "recordingCard")
        reveal(view, rec)
        compare(findChild(rec, "recordingTime").text, "00:00.0")
        verify(!findChild(rec, "recordingSize").visible)
        verify(findChild(rec, "formatChipM4A").enabled)
        compare(findChild(rec, "sampleRateRow").value, "48 kHz, Stereo")
        compare(findChild(rec, "sourceRow").value, OutsideText.isolated("Music"))

        mouseClick(findChild(rec, "recordButton"))
        verify(Mixer.isRecording(pid))
        verify(!findChild(rec, "formatChipM4A").enabled)
        verify(!findChild(rec, "captureChipBoth").enabled)
        verify(!findChild(rec, "changeFolderButton").enabled)
        verify(findChild(rec, "recordingSize").visible)
        compare(findChild(rec, "recordButton").toolTip, "Stop Recording")
        Fixture.advance(75.4)
        Fixture.feedLevel(pid, 0.2)
        verify(findChild(rec, "recordingTime").text !== "00:00.0")
        // Another card changes the choice: this recording keeps its own format and mode.
        Mixer.recordingFormat = "m4a"
        Mixer.recordingMode = "both"
        compare(findChild(rec, "bitDepthRow").value, "32-bit float")
        compare(findChild(rec, "signalRow").value, "Processed (post-EQ, post-compressor)")
        compare(findChild(rec, "recordingSize").text.indexOf("~"), 0)
        Fixture.render(rec)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(rec)
            verify(Fixture.saveImage(window, "panels-recording-active-" + choice) !== "")
        }

        mouseClick(findChild(rec, "recordButton"))
        verify(!Mixer.isRecording(pid))
        compare(findChild(rec, "bitDepthRow").value, "AAC 256 kbps")
        compare(findChild(rec, "signalRow").value, "Both \u2014 2 files simultaneously")
        const banner = findChild(rec, "recordingSavedBanner")
        tryCompare(banner, "visible", true)
        compare(findChild(banner, "bannerDetail").text, OutsideText.isolated(PanelText.fileName(Mixer.lastRecordingURL)))
        verify(findChild(banner, "bannerDetail").text.length > 0)
        reveal(view, banner)
        verify(Fixture.saveImage(window, "panels-recording-saved") !== "")
        mouseClick(findChild(banner, "bannerDismiss"))
        verify(!banner.visible)
        compare(Mixer.showRecordingComplete, false)
    }

    function test_aStartWithoutAFileSaysSo() {
        Mixer.recordingSaveDirectory = "file:///proc/tessaphone-cannot-write"
        const view = open()
        const rec = card(view, "recordingCard")
        reveal(view, rec)
        const notice = findChild(rec, "recordingNotice")
        verify(!notice.visible)
        mouseClick(findChild(rec, "recordButton"))
        verify(!Mixer.isRecording(pid))
        tryCompare(notice, "visible", true)
        compare(findChild(notice, "bannerTitle").text, "Could not create recording file at /proc/tessaphone-cannot-write")
        reveal(view, notice)
        verify(Fixture.saveImage(window, "panels-recording-notice") !== "")
        mouseClick(findChild(notice, "bannerDismiss"))
        verify(!notice.visible)
        // A start with a file clears it.
        Mixer.recordingSaveDirectory = recordingFolder
        mouseClick(findChild(rec, "recordButton"))
        verify(Mixer.isRecording(pid))
        compare(Mixer.recordingStartNotice, "")
    }

    // A dismissed notice stays dismissed on every channel's card, also after the console is
    // opened again, until the next start that opens no file.
    function test_aDismissedNoticeStaysAwayUntilTheNextFailure() {
        Mixer.recordingSaveDirectory = "file:///proc/tessaphone-cannot-write"
        let view = open([pid, otherPid])
        let rec = card(view, "recordingCard")
        reveal(view, rec)
        mouseClick(findChild(rec, "recordButton"))
        tryCompare(findChild(rec, "recordingNotice"), "visible", true)
        mouseClick(findChild(findChild(rec, "recordingNotice"), "bannerDismiss"))
        for (const selected of [otherPid, pid]) {
            Mixer.selectedConsolePID = selected
            Fixture.render(view)
            compare(findChild(card(view, "recordingCard"), "recordingNotice").visible, false,
                    "dismissed, also on the card of " + selected)
        }
        window.close()
        tryCompare(window.contentItem.children[0], "item", null)
        view = open([pid, otherPid])
        rec = card(view, "recordingCard")
        compare(findChild(rec, "recordingNotice").visible, false, "and in the console opened again")
        reveal(view, rec)
        mouseClick(findChild(rec, "recordButton"))
        tryCompare(findChild(rec, "recordingNotice"), "visible", true)
    }

    function test_folderChooserStubSetsTheFolder() {
        Mixer.recordingSaveDirectory = recordingFolder
        const view = open()
        const rec = card(view, "recordingCard")
        reveal(view, rec)
        let asked = null
        let answer = "file:///tmp/chosen folder"
        let revealed = null
        rec.folderActions = {
            chooseFolder: (start) => { asked = start; return answer },
            reveal: (folder) => { revealed = folder }
        }
        mouseClick(findChild(rec, "changeFolderButton"))
        compare(asked.toString(), recordingFolder)
        compare(Mixer.recordingSaveDirectory.toString(), "file:///tmp/chosen folder")
        // A folder is a name from outside: set apart from the text around it.
        compare(findChild(rec, "folderText").text, "\u2068/tmp/chosen folder\u2069")
        // Cancelled: nothing changes.
        answer = ""
        mouseClick(findChild(rec, "changeFolderButton"))
        compare(Mixer.recordingSaveDirectory.toString(), "file:///tmp/chosen folder")
        mouseClick(findChild(rec, "revealButton"))
        compare(revealed.toString(), "file:///tmp/chosen folder")
        compare(findChild(rec, "revealButton").toolTip, "Show in Files")
    }

    // ---- Profiles -----------------------------------------------------------------------------

    function saveProfile(view, name, icon) {
        mouseClick(findChild(view, "saveProfileButton"))
        const sheet = findChild(view, "saveProfileSheet")
        tryCompare(sheet, "opened", true)
        if (icon) mouseClick(findChild(sheet.contentItem, "iconCell-" + icon))
        if (name) {
            mouseClick(findChild(sheet.contentItem, "profileNameField"))
            typeText(name)
        }
        mouseClick(findChild(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)
    }

    function chip(view, name) {
        const list = findChild(view, "profileChips")
        list.forceLayout()
        Fixture.render(list)
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i)
            if (children[i].objectName === "profileChip-" + name) return children[i]
        return null
    }

    function test_saveSheetSavesAnActiveChipAtTheEnd() {
        const view = open()
        const save = findChild(view, "saveProfileButton")
        compare(findChild(save, "saveText").text, "Save Current")
        verify(save.enabled)
        saveProfile(view, "", "")
        compare(Mixer.audioProfiles.length, 1)
        compare(Mixer.audioProfiles[0].name, "Profile 1")
        saveProfile(view, " Focus ", "moon")
        compare(Mixer.audioProfiles.length, 2)
        compare(Mixer.audioProfiles[1].name, " Focus ")
        compare(Mixer.audioProfiles[1].icon, "moon")
        compare(Mixer.activeProfileID, Mixer.audioProfiles[1].id)
        const focus = chip(view, " Focus ")
        verify(focus !== null)
        verify(focus.active)
        verify(chip(view, "Profile 1").x < focus.x)
        compare(findChild(view, "updateName").text, OutsideText.isolated(" Focus "))
        compare(findChild(save, "saveText").text, "Save New")
        compare(view.showSaveProfileSheet, false)
    }

    function test_aLongActiveNameLeavesTheChipsInView_data() {
        return [{tag: "860", width: 860, height: 600}, {tag: "960", width: 960, height: 640}]
    }

    // A 100-character active profile: the Update button cuts its name short (the tooltip keeps
    // it), and the chips keep their room, can be scrolled to and clicked.
    function test_aLongActiveNameLeavesTheChipsInView(data) {
        const view = open()
        window.width = data.width
        window.height = data.height
        tryCompare(view, "width", data.width)
        const longName = "An evening of very quiet music with the windows open, the radio low and the kettle on the stove too."
        compare(longName.length, 100)
        Mixer.saveCurrentAsProfile("Day", "sun.max")
        Mixer.saveCurrentAsProfile(longName, "moon")
        Fixture.settle()
        Fixture.render(view)
        const strip = findChild(view, "profilesStrip")
        const list = findChild(view, "profileChips")
        const update = findChild(view, "updateProfileButton")
        verify(update.visible)
        verify(findChild(update, "updateName").truncated, "the long name is cut short")
        verify(update.x + update.width <= findChild(view, "saveProfileButton").x, "Update ends before the save button")
        verify(list.width >= 200, "the chips keep their room: " + list.width)
        // The row shows the active chip, too long to show whole, from its start; the first
        // chip is a turn of the wheel away.
        tryVerify(() => {
            const active = chip(view, longName)
            return active !== null && Math.abs(active.x - list.contentX) < 1
        }, 5000, "the active chip shows from its start")
        mouseWheel(list, list.width / 2, list.height / 2, 0, 120)
        list.positionViewAtBeginning()
        Fixture.render(view)
        const day = chip(view, "Day")
        verify(wholeInRow(list, day), "the first chip is whole in view")
        mouseClick(findChild(day, "profileChipButton"))
        compare(Mixer.activeProfileID, Mixer.audioProfiles[0].id, "and it takes a click")
        mouseClick(findChild(day, "profileChipButton"))
        // The long chip stays one line and the row scrolls to it.
        const longChip = chip(view, longName)
        list.positionViewAtEnd()
        Fixture.render(view)
        verify(longChip.x + longChip.width - list.contentX <= list.width + 0.5, "scrolled to its end")
        mouseClick(findChild(longChip, "profileChipButton"))
        compare(Mixer.activeProfileID, Mixer.audioProfiles[1].id)
        Fixture.render(view)
        verify(Fixture.saveImage(window, "panels-profiles-long-name-" + data.tag) !== "")
    }

    // Hovering the last chip of a row that it nearly fills shows the chip's delete button in the
    // row, not past its edge under the fade; the row does not move back as the pointer leaves.
    function test_theLastChipShowsItsDeleteButtonInTheRow() {
        const view = open()
        const list = findChild(view, "profileChips")
        for (let n = 1; list.contentWidth < list.width - 160; ++n) {
            Mixer.saveCurrentAsProfile("Evening " + n, "moon")
            Mixer.activeProfileID = null
            Fixture.settle()
            list.forceLayout()
        }
        // The chips leave less room at the row's end than the delete button takes.
        window.width -= Math.round(list.width - list.contentWidth - 8)
        tryVerify(() => list.width - list.contentWidth > 2 && list.width - list.contentWidth < 12, 5000,
                  "the row's room: " + (list.width - list.contentWidth))
        Fixture.render(view)
        verify(!findChild(view, "chipsAfter").visible, "the chips fit")
        const name = Mixer.audioProfiles[Mixer.audioProfiles.length - 1].name
        const last = chip(view, name)
        const remove = findChild(last, "profileDeleteButton")
        mouseMove(last, 12, last.height / 2)
        tryVerify(() => remove.visible && remove.opacity === 1, 5000, "the delete button shows")
        tryVerify(() => {
            list.forceLayout()
            const right = remove.mapToItem(list, remove.width, 0).x
            return right <= list.width + 0.5 && right >= list.width - 40
        }, 5000, "the delete button ends in the row: " + remove.mapToItem(list, remove.width, 0).x + " of " + list.width)
        verify(!findChild(view, "chipsAfter").visible, "no fade over it")
        Fixture.render(view)
        verify(Fixture.saveImage(findChild(view, "profilesStrip"), "panels-profiles-last-chip-hovered") !== "")
        const scrolled = list.contentX
        mouseMove(view, 10, view.height - 10)
        tryVerify(() => !remove.visible, 5000)
        Fixture.render(view)
        fuzzyCompare(list.contentX, scrolled, 1, "the row stays as the pointer leaves")
        mouseMove(last, 12, last.height / 2)
        tryVerify(() => remove.visible && remove.opacity === 1, 5000)
        mouseClick(remove)
        compare(Mixer.audioProfiles.map((p) => p.name).indexOf(name), -1, "a click reaches it")
    }

    // Whether `item` of the chip row shows whole in it (a chip far out of view is not even built).
    function wholeInRow(list, item) {
        if (item === null) return false
        const left = item.x - list.contentX
        return left >= -0.5 && left + item.width <= list.width + 0.5
    }

    function test_theActiveChipComesIntoViewBehindALongOne_data() {
        return [{tag: "860", width: 860, height: 600}, {tag: "960", width: 960, height: 640}]
    }

    // Behind 100-character chips wider than the row, the row shows that more chips lie beyond
    // its edge; a profile saved then shows its chip whole, active, and so does one applied; the
    // vertical wheel over the chips scrolls them sideways, and the chevron at an edge a page.
    function test_theActiveChipComesIntoViewBehindALongOne(data) {
        const view = open()
        window.width = data.width
        window.height = data.height
        tryCompare(view, "width", data.width)
        const longName = "An evening of very quiet music with the windows open, the radio low and the kettle on the stove too."
        const otherLong = "A morning of bright music with all the windows open wide, the radio up and the kettle on the stoves."
        compare(otherLong.length, 100)
        Mixer.saveCurrentAsProfile(longName, "moon")
        Mixer.saveCurrentAsProfile("Day", "sun.max")
        Mixer.saveCurrentAsProfile(otherLong, "moon")
        Mixer.activeProfileID = null
        Fixture.settle()
        const list = findChild(view, "profileChips")
        list.positionViewAtBeginning()
        Fixture.render(view)
        verify(!wholeInRow(list, chip(view, otherLong)), "the second long chip lies beyond the edge")
        verify(findChild(view, "chipsAfter").visible, "the row shows more chips lie after its edge")
        verify(!findChild(view, "chipsBefore").visible)
        verify(Fixture.saveImage(window, "panels-profiles-more-after-" + data.tag) !== "")

        saveProfile(view, "Night", "moon")
        const night = chip(view, "Night")
        verify(night.active)
        tryVerify(() => wholeInRow(list, night), 5000, "the saved chip shows whole")
        Fixture.render(view)
        verify(findChild(view, "chipsBefore").visible, "and the row shows chips lie before its edge")
        verify(Fixture.saveImage(window, "panels-profiles-saved-behind-long-" + data.tag) !== "")

        // Applying a profile whose chip lies out of view brings it into view too.
        verify(!wholeInRow(list, chip(view, "Day")))
        Mixer.applyProfile(Mixer.audioProfiles[1].id)
        Fixture.settle()
        tryVerify(() => wholeInRow(list, chip(view, "Day")), 5000, "the applied chip shows whole")

        // The wheel: down moves the row along to later chips, up back. Once turned, the row is
        // the user's: nothing pulls it back to the active chip.
        mouseWheel(list, list.width / 2, list.height / 2, 0, 120)
        list.positionViewAtBeginning()
        Fixture.render(view)
        const start = list.contentX
        mouseWheel(list, list.width / 2, list.height / 2, 0, -120)
        compare(list.contentX, start + 60, "a notch down scrolls 60 along")
        mouseWheel(list, list.width / 2, list.height / 2, 0, 120)
        compare(list.contentX, start)
        // The chevron after the edge: a page along, and the one before it back.
        mouseClick(findChild(view, "chipsAfter"))
        verify(list.contentX > start + 60, "a page along: " + list.contentX)
        Fixture.render(view)
        verify(findChild(view, "chipsBefore").visible)
        mouseClick(findChild(view, "chipsBefore"))
        compare(list.contentX, start)
        compare(Mixer.activeProfileID, Mixer.audioProfiles[1].id, "the chevrons applied nothing")
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(view)
            verify(Fixture.saveImage(findChild(view, "profilesStrip"), "panels-profiles-row-start-" + data.tag + "-" + choice) !== "")
        }
    }

    function test_sheetResetsAtEachOpeningAndCancelOrEscapeClose() {
        const view = open()
        const sheet = findChild(view, "saveProfileSheet")
        mouseClick(findChild(view, "saveProfileButton"))
        tryCompare(sheet, "opened", true)
        mouseClick(findChild(sheet.contentItem, "iconCell-moon"))
        verify(findChild(sheet.contentItem, "iconCell-moon").selected)
        compare(findChild(sheet.contentItem, "iconCell-moon").toolTip, "Night")
        mouseClick(findChild(sheet.contentItem, "profileNameField"))
        typeText("x")
        Fixture.render(sheet.contentItem)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(sheet.contentItem)
            verify(Fixture.saveImage(window, "panels-profiles-sheet-" + choice) !== "")
        }
        mouseClick(findChild(sheet.contentItem, "cancelButton"))
        tryCompare(sheet, "visible", false)
        compare(view.showSaveProfileSheet, false)
        compare(Mixer.audioProfiles.length, 0)

        mouseClick(findChild(view, "saveProfileButton"))
        tryCompare(sheet, "opened", true)
        compare(findChild(sheet.contentItem, "profileNameField").text, "")
        verify(findChild(sheet.contentItem, "iconCell-slider.horizontal.3").selected)
        verify(!findChild(sheet.contentItem, "iconCell-moon").selected)
        tryCompare(findChild(sheet.contentItem, "profileNameField"), "activeFocus", true)
        keyClick(Qt.Key_Escape)
        tryCompare(sheet, "visible", false)
        compare(view.showSaveProfileSheet, false)
        compare(Mixer.audioProfiles.length, 0)
    }

    function test_applyDeactivateHoverDelete() {
        const view = open()
        Mixer.saveCurrentAsProfile("Evening", "moon")
        Mixer.saveCurrentAsProfile("Day", "sun.max")
        Fixture.settle()
        let evening = chip(view, "Evening")
        verify(!evening.active)
        mouseClick(findChild(evening, "profileChipButton"))
        compare(Mixer.activeProfileID, Mixer.audioProfiles[0].id)
        Fixture.render(view)
        verify(Fixture.saveImage(window, "panels-profiles-active") !== "")
        mouseClick(findChild(evening, "profileChipButton"))
        compare(Mixer.activeProfileID, null)
        compare(findChild(findChild(view, "saveProfileButton"), "saveText").text, "Save Current")

        const day = chip(view, "Day")
        verify(!findChild(day, "profileDeleteButton").visible)
        mouseMove(day, 10, day.height / 2)
        tryCompare(view, "hoveredProfileID", Mixer.audioProfiles[1].id)
        const remove = findChild(day, "profileDeleteButton")
        verify(remove.visible)
        compare(remove.toolTip, "Delete profile")
        mouseClick(remove)
        compare(Mixer.audioProfiles.length, 1)
        compare(Mixer.audioProfiles[0].name, "Evening")
    }

    function renameTo(view, name, text, commitKey) {
        const target = chip(view, name)
        mouseClick(target, 10, target.height / 2, Qt.RightButton)
        const item = findChild(target, "renameItem")
        tryCompare(item, "visible", true)
        Fixture.render(item)
        mouseClick(item)
        const field = findChild(target, "renameField")
        tryCompare(field, "visible", true)
        compare(field.text, name)
        tryCompare(field, "activeFocus", true)
        field.selectAll()
        if (text === "") keyClick(Qt.Key_Backspace)
        else typeText(text)
        keyClick(commitKey || Qt.Key_Return)
        verify(view.renamingProfileID === null)
    }

    function test_renameByReturn() {
        const view = open()
        Mixer.saveCurrentAsProfile("Work", "gear")
        Fixture.settle()
        renameTo(view, "Work", "Studio")
        compare(Mixer.audioProfiles[0].name, "Studio")
        renameTo(view, "Studio", "")
        compare(Mixer.audioProfiles[0].name, "Studio")
        renameTo(view, "Studio", "   ")
        compare(Mixer.audioProfiles[0].name, "   ")
    }

    // Return (or Enter) in the rename field names the profile and does nothing else: the chip's
    // button around the field does not take the key as a click, which would apply the profile
    // over the user's settings.
    function test_renamingAnInactiveProfileChangesNoSetting_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }]
    }

    function test_renamingAnInactiveProfileChangesNoSetting(data) {
        const view = open([pid, otherPid])
        Mixer.saveCurrentAsProfile("Evening", "moon")
        Mixer.activeProfileID = null
        // The user's settings since, all unlike the profile's.
        Mixer.applyEQPreset(pid, "Rock")
        Mixer.setVolume(pid, 0.5)
        Mixer.toggleMute(otherPid)
        Mixer.recordingFormat = "m4a"
        // Past the settings store's quiet time: what it keeps is written.
        Fixture.advance(1)
        const settings = [Fixture.storedSettings(pid), Fixture.storedSettings(otherPid), Mixer.isMuted(otherPid),
                          Mixer.recordingFormat, Mixer.masterVolume]
        const saved = Fixture.storedText("com.quillmere.tessaphone.appSettings")
        verify(saved !== "")
        const profile = JSON.parse(Fixture.storedText("com.quillmere.tessaphone.audioProfiles"))[0]

        renameTo(view, "Evening", "Night", data.key)
        Fixture.advance(1)
        compare(Mixer.audioProfiles.map((p) => p.name), ["Night"])
        compare(Mixer.activeProfileID, null, "the profile stays inactive")
        compare(Mixer.eqPresetName(Fixture.storedSettings(pid).eq), "Rock")
        compare([Fixture.storedSettings(pid), Fixture.storedSettings(otherPid), Mixer.isMuted(otherPid),
                 Mixer.recordingFormat, Mixer.masterVolume], settings, "no setting changed")
        compare(Fixture.storedText("com.quillmere.tessaphone.appSettings"), saved, "no saved setting changed")
        const renamed = JSON.parse(Fixture.storedText("com.quillmere.tessaphone.audioProfiles"))
        compare(renamed.length, 1)
        compare(renamed[0].name, "Night")
        renamed[0].name = profile.name
        compare(renamed[0], profile, "the profile kept all but its old name")
        const chipButton = findChild(chip(view, "Night"), "profileChipButton")
        verify(chipButton !== null)
        Fixture.render(view)
        verify(Fixture.saveImage(findChild(view, "profilesStrip"), "panels-profiles-renamed-" + data.tag) !== "")
        // The chip's button itself still takes Return as a click.
        chipButton.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(Mixer.activeProfileID, Mixer.audioProfiles[0].id)
    }

    // Return in the save sheet's name field ends the edit and nothing more: the sheet stays open
    // and nothing is saved (the save button the sheet hangs from does not take the key).
    function test_returnInTheSheetsNameFieldNeitherSavesNorCloses() {
        const view = open()
        const sheet = findChild(view, "saveProfileSheet")
        mouseClick(findChild(view, "saveProfileButton"))
        tryCompare(sheet, "opened", true)
        const field = findChild(sheet.contentItem, "profileNameField")
        tryCompare(field, "activeFocus", true)
        typeText("Late")
        for (const key of [Qt.Key_Return, Qt.Key_Enter]) keyClick(key)
        Fixture.settle()
        verify(sheet.visible, "the sheet stays open")
        compare(view.showSaveProfileSheet, true)
        compare(Mixer.audioProfiles.length, 0, "nothing saved")
        mouseClick(findChild(sheet.contentItem, "saveButton"))
        tryCompare(sheet, "visible", false)
        compare(Mixer.audioProfiles.map((p) => p.name), ["Late"])
    }

    // The save button's tooltip does not stay over the sheet the button opened.
    function test_theSaveButtonsTooltipLeavesTheOpenSheet() {
        const view = open()
        const save = findChild(view, "saveProfileButton")
        mouseMove(save, save.width / 2, save.height / 2)
        tryCompare(save.ToolTip.toolTip, "visible", true, 5000)
        compare(save.ToolTip.text, "Save current mixer state as a profile")
        mouseClick(save)
        const sheet = findChild(view, "saveProfileSheet")
        tryCompare(sheet, "opened", true)
        tryCompare(save.ToolTip.toolTip, "visible", false)
        // It does not come back while the pointer rests on the button.
        wait(save.ToolTip.delay + 300)
        verify(!save.ToolTip.toolTip.visible)
        Fixture.render(view)
        verify(Fixture.saveImage(window, "panels-profiles-sheet-no-tooltip") !== "")
        mouseClick(findChild(sheet.contentItem, "cancelButton"))
        tryCompare(sheet, "visible", false)
    }

    function test_chipMenuShowsItsSymbolsAndARedDelete() {
        const view = open()
        Mixer.saveCurrentAsProfile("Work", "gear")
        Fixture.settle()
        const target = chip(view, "Work")
        mouseClick(target, 10, target.height / 2, Qt.RightButton)
        const menu = findChild(target, "profileContextMenu")
        tryCompare(menu, "opened", true)
        Fixture.render(view)
        for (const [name, symbol] of [["renameItem", "pencil"], ["updateItem", "arrow.triangle.2.circlepath"], ["deleteItem", "trash"]]) {
            const icon = findChild(findChild(target, name), "itemSymbol")
            verify(icon.visible, name + " shows its symbol")
            compare(icon.name, symbol)
        }
        const remove = findChild(findChild(target, "deleteItem"), "itemLabel")
        compare(String(remove.color), String(Theme.systemRed), "Delete is drawn as destructive")
        const rename = findChild(findChild(target, "renameItem"), "itemLabel").color
        compare(String(rename), String(Theme.primary), "Rename is drawn as any other")
        verify(Fixture.saveImage(window, "panels-profiles-context-menu") !== "")
        mouseClick(findChild(target, "deleteItem"))
        compare(Mixer.audioProfiles.length, 0)
    }

    function test_updateWithCurrentOnAnInactiveChip() {
        const view = open()
        Mixer.setVolume(pid, 1.0)
        Mixer.saveCurrentAsProfile("Loud", "speaker.wave.3")
        Mixer.activeProfileID = null
        Mixer.setVolume(pid, 0.5)
        Fixture.settle()
        const loud = chip(view, "Loud")
        mouseClick(loud, 10, loud.height / 2, Qt.RightButton)
        const item = findChild(loud, "updateItem")
        tryCompare(item, "visible", true)
        Fixture.render(item)
        mouseClick(item)
        compare(Mixer.activeProfileID, null)
        Mixer.setVolume(pid, 0.8)
        mouseClick(findChild(loud, "profileChipButton"))
        fuzzyCompare(Mixer.volume(pid), 0.5, 1e-6)
    }

    function test_saveCurrentIsDisabledWithNothingTapped() {
        Mixer.saveCurrentAsProfile("Kept", "gear")
        Mixer.activeProfileID = null
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        const view = console_()
        Fixture.render(view)
        const save = findChild(view, "saveProfileButton")
        compare(findChild(save, "saveText").text, "Save Current")
        verify(!save.enabled)
    }
}
