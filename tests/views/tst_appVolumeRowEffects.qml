import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover
import Tessaphone.Testing

// The application row's ten-band editor and compressor section, driven by real mouse events.
TestCase {
    id: testCase
    name: "AppVolumeRowEffects"
    when: windowShown
    visible: true
    width: 380
    height: 720

    Rectangle {
        anchors.fill: parent
        color: Theme.popoverBackground
    }

    AppRowHost { id: host }

    Component {
        id: rowComponent
        AppVolumeRow {
            x: 10
            y: 10
            width: 360
            level: host.level
            eqGains: host.eqGains
            compressorGainReduction: host.gainReduction
            app: ({ pid: host.pid, name: "Music Player", icon: "" })
            volume: host.volume
            balance: host.balance
            isTapped: true
            isEQExpanded: true
            compressorPreset: host.compressor
            onSetEQ: (band, gain) => host.setEQ(band, gain)
            onSetCompressor: (preset) => host.setCompressor(preset)
            onVolumeWritten: (volume) => host.writeVolume(volume)
            onBalanceWritten: (balance) => host.writeBalance(balance)
        }
    }

    property AppVolumeRow row: null

    function init() {
        host.reset()
        host.compressor = presetNamed("Off")
        row = createTemporaryObject(rowComponent, testCase)
        verify(row)
        Fixture.render(row)
    }

    // Colours compare as their 8-bit hex form: opacities multiplied in floating point differ
    // in the last bits.
    function sameColor(actual, expected, message) {
        compare(String(actual), String(expected), message)
    }

    // Where on `slider` the handle's centre sits for `value`.
    function sliderX(slider, value) {
        const handle = slider.handle.width
        return slider.leftPadding + handle / 2 + (slider.availableWidth - handle) * (value - slider.from) / (slider.to - slider.from)
    }

    function child(name) {
        const item = findChild(row, name)
        verify(item, name)
        return item
    }

    function presetNamed(name) {
        for (const entry of Mixer.compressorPresets) if (entry.name === name) return entry.preset
        fail("no preset " + name)
    }

    // ---- Ten-band editor -------------------------------------------------------------------

    // The editor's layout is polished before the next frame, and Fixture.render gives up
    // without failing when a busy machine is slow to draw one: wait for the curve's own width.
    function openTenBand() {
        row.isAdvancedEQ = true
        Fixture.render(row)
        tryVerify(() => {
            const curve = findChild(row, "responseCurve")
            return curve && curve.width > 2 * curve.bleed
        }, 10000, "the ten-band editor is laid out")
    }

    function test_flatCurveLiesOnTheZeroLine() {
        openTenBand()
        const curve = child("responseCurve")
        const w = curve.width - 2 * curve.bleed
        const h = curve.height - 2 * curve.bleed
        compare(h, 40)
        compare(curve.pointCount, Math.trunc(w) + 1)
        for (let i = 0; i < curve.pointCount; ++i) compare(curve.pointAt(i).y, h / 2)
    }

    function test_curveFollowsTheEqualiser() {
        openTenBand()
        const curve = child("responseCurve")
        host.setGains([12, 12, 12, 12, 0, 0, 0, 0, 0, 0])
        let top = Infinity
        for (let i = 0; i < curve.pointCount; ++i) top = Math.min(top, curve.pointAt(i).y)
        verify(top < 0, "summed boosts leave the frame: " + top)
        host.setGains([0, 0, 0, 0, 0, 0.05, 0, 0, 0, 0])
        for (let i = 0; i < curve.pointCount; ++i) compare(curve.pointAt(i).y, 20)
    }

    function test_dragSetsOneBandQuantised() {
        openTenBand()
        const handle = child("bandHandle5")
        compare(handle.height, 80)
        const x = handle.width / 2
        mousePress(handle, x, 40)
        mouseMove(handle, x + 1, 30)
        mouseMove(handle, x + 3, 20)
        mouseMove(handle, x - 2, -15)
        const sent = host.calls.filter((call) => call[0] === "setEQ")
        verify(sent.length >= 3)
        for (const call of sent) compare(call[1], 5, "only the dragged band")
        compare(sent[0][2], 0)
        compare(sent[sent.length - 1][2], 12, "above the top is +12 dB")
        for (const call of sent) compare(call[2] * 2, Math.round(call[2] * 2), "quantised to 0.5 dB")
        const beforeRelease = host.calls.length
        mouseRelease(handle, x - 2, -15)
        compare(host.calls.length, beforeRelease, "nothing at release")
        compare(child("bandValue5").text, "+12")
    }

    function test_dragInAColumnWithoutHeightSendsNothing() {
        compare(AppRowRules.gainForDrag(10, 0), undefined)
        compare(AppRowRules.gainForDrag(20, 80), 6)
    }

    function test_gainTextsAndKnobColours_data() {
        const neutralKnob = AppRowRules.faded(Theme.secondary, 0.7)
        const neutralText = AppRowRules.faded(Theme.primary, 0.6)
        return [
            { tag: "0.04", gain: 0.04, text: "0", knob: neutralKnob, glows: false, textColor: neutralText },
            { tag: "+0.05", gain: 0.05, text: "+0", knob: neutralKnob, glows: false, textColor: neutralText },
            { tag: "-0.05", gain: -0.05, text: "-0", knob: neutralKnob, glows: false, textColor: neutralText },
            { tag: "+0.5", gain: 0.5, text: "+0", knob: AppRowRules.faded(Theme.secondary, 0.75), glows: true, textColor: neutralText },
            { tag: "-0.5", gain: -0.5, text: "-0", knob: AppRowRules.faded(Theme.secondary, 0.75), glows: true, textColor: neutralText },
            { tag: "0.51", gain: 0.51, text: "+1", knob: Theme.palette.boostAmber, glows: true, textColor: Theme.palette.boostAmber },
            { tag: "-0.51", gain: -0.51, text: "-1", knob: Theme.palette.blue, glows: true, textColor: Theme.palette.blue },
        ]
    }

    function test_gainTextsAndKnobColours(data) {
        openTenBand()
        const gains = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
        gains[2] = data.gain
        host.setGains(gains)
        const value = child("bandValue2")
        compare(value.text, data.text)
        sameColor(value.color, data.textColor)
        const handle = child("bandHandle2")
        sameColor(handle.knobColor, data.knob)
        compare(handle.glows, data.glows)
    }

    // A screen reader reads each band handle as a slider with the band's gain and its range, and
    // can set it: the value goes to the band (in steps of 0.5 dB) and the handle shows the band's
    // gain again.
    function test_handleAccessibility() {
        openTenBand()
        host.setGains([0, 0, 0, 0, 0, 6, 0, 0, 0, 0])
        const handle = child("bandHandle5")
        compare(handle.Accessible.name, "1K Hz EQ for \u2068Music Player\u2069")
        compare(handle.accessibleValue, "+6 decibels")
        const view = Fixture.screenReaderView(handle)
        compare(view.role, "Slider")
        compare(view.name, "1K Hz EQ for \u2068Music Player\u2069")
        compare(view.value, 6)
        compare(view.minimum, -12)
        compare(view.maximum, 12)
        compare(view.step, 0.5)

        verify(Fixture.setValueAsScreenReader(handle, -3.3))
        compare(host.calls.filter((call) => call[0] === "setEQ"), [["setEQ", 5, -3.5]])
        compare(Fixture.screenReaderView(handle).value, -3.5, "the band's new gain")
        compare(child("bandValue5").text, "-4")
        // A band that keeps its gain (the host leaves it) shows it again, not the value set.
        host.calls = []
        host.frozen = true
        verify(Fixture.setValueAsScreenReader(handle, 9))
        compare(host.calls.filter((call) => call[0] === "setEQ"), [["setEQ", 5, 9]])
        compare(handle.value, -3.5)
    }

    function test_tappedBackgroundIgnoresHover() {
        const tint = AppRowRules.faded(Theme.palette.accent, 0.08)
        const background = row.children[0]
        sameColor(background.color, tint)
        mouseMove(row, row.width / 2, 12)
        tryCompare(row, "isHovering", true)
        sameColor(background.color, tint)
        mouseMove(testCase, 2, testCase.height - 2)
    }

    // ---- Compressor ------------------------------------------------------------------------

    function test_offShowsOnlyTheGreyedHeader() {
        compare(child("compressorPresetLabel").text, "Off")
        sameColor(child("compressorTitle").color, AppRowRules.faded(Theme.primary, 0.5))
        verify(!child("compressorAdvancedButton").visible)
        verify(!child("reductionTrack0").visible)
        mouseClick(child("compressorPresetButton"))
        const menu = child("compressorPresetMenu")
        tryCompare(menu, "opened", true)
        compare(menu.count, 8)
        compare(menu.itemAt(0).label, "Off")
        verify(menu.itemAt(0).marked)
        for (let i = 1; i < 8; ++i) verify(!menu.itemAt(i).marked)
        menu.close()
    }

    function test_choosingTheCurrentPresetSendsItAgain() {
        host.compressor = presetNamed("Music")
        compare(child("compressorPresetLabel").text, "Music")
        mouseClick(child("compressorPresetButton"))
        const menu = child("compressorPresetMenu")
        tryCompare(menu, "opened", true)
        const music = menu.itemAt(2)
        compare(music.label, "Music")
        verify(music.marked)
        mouseClick(music)
        compare(host.calls.length, 1)
        compare(host.calls[0][0], "setCompressor")
        compare(Mixer.compressorPresetName(host.calls[0][1]), "Music")
    }

    function test_editingAFieldTurnsTheLabelToCustom() {
        host.compressor = presetNamed("Music")
        row.isCompressorAdvanced = true
        Fixture.render(row)
        const sliders = findAllSliders("compressorSlider_makeupGain")
        compare(sliders.length, 3)
        const slider = sliders[1]
        mouseClick(slider, sliderX(slider, 12), slider.height / 2)
        const sent = host.calls[host.calls.length - 1][1]
        compare(sent.bands.length, 3)
        compare(sent.bands[1].makeupGain, 12)
        // Everything else rides along unchanged.
        const music = presetNamed("Music")
        compare(sent.bands[0], music.bands[0])
        compare(sent.bands[2], music.bands[2])
        compare(sent.bands[1].attackMs, music.bands[1].attackMs)
        compare(sent.bands[1].ratio, music.bands[1].ratio)
        compare(child("compressorPresetLabel").text, "Custom")
        mouseClick(child("compressorPresetButton"))
        const menu = child("compressorPresetMenu")
        tryCompare(menu, "opened", true)
        for (let i = 0; i < 8; ++i) verify(!menu.itemAt(i).marked, "no checkmark on " + menu.itemAt(i).label)
        menu.close()
    }

    function test_allRatiosAtOneLeaveOnlyTheHeader() {
        host.compressor = presetNamed("Vocal")
        row.isCompressorAdvanced = true
        // The editors slide in: click them once they stand still.
        tryCompare(child("compressorEditors"), "opacity", 1)
        Fixture.render(row)
        for (let band = 0; band < 3; ++band) {
            const slider = findAllSliders("compressorSlider_ratio")[band]
            verify(slider, "band " + band)
            mouseClick(slider, sliderX(slider, 1), slider.height / 2)
        }
        compare(host.compressor.bands.map((b) => b.ratio), [1, 1, 1])
        verify(!child("compressorAdvancedButton").visible)
        verify(!child("compressorEditors").visible)
        compare(child("compressorPresetLabel").text, "Custom")
        sameColor(child("compressorTitle").color, AppRowRules.faded(Theme.primary, 0.5))
    }

    function test_parameterTexts() {
        const preset = presetNamed("Music")
        preset.bands[0].ratio = 2.5
        preset.bands[0].threshold = -20
        host.compressor = preset
        row.isCompressorAdvanced = true
        const ratio = findAllByName("compressorValue_ratio")[0]
        compare(ratio.text, "2:1")
        compare(findAllSliders("compressorSlider_ratio")[0].accessibleValue, "2 to 1")
        compare(findAllByName("compressorValue_threshold")[0].text, "-20dB")
        compare(findAllSliders("compressorSlider_threshold")[0].accessibleValue, "-20 dB")
    }

    function test_gainReductionBars() {
        host.compressor = presetNamed("Broadcast")
        host.setReductions([30, 12, 6])
        // The bars' row appears with the preset; on a busy machine a frame can come before its
        // layout has given every track its width.
        const tracks = [0, 1, 2].map((band) => child("reductionTrack" + band))
        tryVerify(() => tracks[0].width > 0 && tracks.every((track) => track.width === tracks[0].width), 5000,
                  "every track laid out")
        const full = tracks[0].width
        compare(child("reductionBar0").width, full)
        sameColor(child("reductionBar0").color, Theme.palette.red)
        compare(child("reductionBar1").width, full / 2)
        sameColor(child("reductionBar1").color, Theme.palette.boostAmber)
        sameColor(child("reductionBar2").color, Theme.palette.purple)
        // Bars grow from the right edge.
        compare(child("reductionBar1").x, full / 2)
        host.setReductions([-3])
        compare(child("reductionBar0").width, 0)
        compare(child("reductionBar1").width, 0, "a missing entry draws an empty bar")
        compare(child("reductionBar2").width, 0)
    }

    function test_twoBandPresetEditsOnlyItsBands() {
        const preset = presetNamed("Music")
        preset.bands = preset.bands.slice(0, 2)
        host.compressor = preset
        row.isCompressorAdvanced = true
        Fixture.render(row)
        compare(findAllSliders("compressorSlider_ratio").length, 2)
        verify(findChild(row, "reductionTrack2") === null)
        const slider = findAllSliders("compressorSlider_ratio")[1]
        mouseClick(slider, sliderX(slider, 20), slider.height / 2)
        const sent = host.calls[host.calls.length - 1][1]
        compare(sent.bands.length, 2)
        compare(sent.bands[1].ratio, 20)
        compare(AppRowRules.withCompressorField(preset, 2, "ratio", 4), undefined, "no band, nothing sent")
    }

    // Every visible item under the row with this objectName, in creation order.
    function findAllByName(name) {
        const found = []
        const walk = (item) => {
            if (item.objectName === name && item.visible) found.push(item)
            for (let i = 0; i < item.children.length; ++i) walk(item.children[i])
        }
        walk(row)
        return found
    }

    function findAllSliders(name) { return findAllByName(name) }

    // ---- Pictures --------------------------------------------------------------------------

    // The row as it is now, in every palette.
    function picture(name) {
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(row)
            verify(Fixture.saveImage(row, name + "-" + choice) !== "", name)
        }
        Theme.choice = "classic"
    }

    function test_zz_pictures() {
        openTenBand()
        picture("row-ten-band-flat")
        host.setGains([4, 3, 2, 0, -1, 1, 2, 4, 3, 2])
        picture("row-ten-band-rock")
        row.isAdvancedEQ = false
        picture("row-compressor-off")
        host.compressor = presetNamed("Music")
        host.setReductions([4, 8, 14])
        picture("row-compressor-music")
        row.isCompressorAdvanced = true
        picture("row-compressor-advanced")
    }
}
