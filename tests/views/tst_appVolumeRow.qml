import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover
import Tessaphone.Testing

// The application row on its own: a host object stands in for the popover (it keeps the two
// bindings' values, answers the row's readings and records every callback), real mouse and key
// events drive it.
TestCase {
    id: testCase
    name: "AppVolumeRow"
    when: windowShown
    visible: true
    width: 380
    height: 640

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
            compressorPreset: host.compressor
            isTapped: true
            onToggleTap: host.record("toggleTap")
            onToggleMute: host.record("toggleMute")
            onRouteDevice: (uid) => host.record("routeDevice", uid)
            onSetEQ: (band, gain) => host.setEQ(band, gain)
            onResetEQ: host.record("resetEQ")
            onSetBalance: (balance) => host.record("setBalance", balance)
            onSetNoiseGate: (enabled, threshold) => host.record("setNoiseGate", enabled, threshold)
            onSetCompressor: (preset) => host.record("setCompressor", preset)
            onToggleRecording: host.record("toggleRecording")
            onVolumeWritten: (volume) => host.writeVolume(volume)
            onBalanceWritten: (balance) => host.writeBalance(balance)
        }
    }

    property AppVolumeRow row: null

    function init() {
        host.reset()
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

    function rebuild(properties) {
        row.destroy()
        row = createTemporaryObject(rowComponent, testCase, properties)
        verify(row)
        Fixture.render(row)
    }

    // ---- Volume line -----------------------------------------------------------------------

    function test_tintAndPercentage_data() {
        return [
            { tag: "1.5", volume: 1.5, percent: "150%", tint: "boostAmber", amberText: true, spoken: "150 percent, boosted" },
            { tag: "1.51", volume: 1.51, percent: "151%", tint: "red", amberText: true, spoken: "151 percent, boosted" },
            { tag: "1.0", volume: 1.0, percent: "100%", tint: "warmOrange", amberText: false, spoken: "100 percent" },
            { tag: "0.5", volume: 0.5, percent: "50%", tint: "green", amberText: false, spoken: "50 percent" },
            { tag: "0.51", volume: 0.51, percent: "51%", tint: "accent", amberText: false, spoken: "51 percent" },
            { tag: "0.53", volume: 0.53, percent: "53%", tint: "accent", amberText: false, spoken: "53 percent" },
            { tag: "0.555", volume: 0.555, percent: "55%", tint: "accent", amberText: false, spoken: "55 percent" },
            { tag: "1.2", volume: 1.2, percent: "120%", tint: "boostAmber", amberText: true, spoken: "120 percent, boosted" },
        ]
    }

    function test_tintAndPercentage(data) {
        host.volume = data.volume
        const slider = child("volumeSlider")
        compare(child("volumePercent").text, data.percent)
        sameColor(slider.tint, Theme.palette[data.tint])
        compare(slider.accessibleValue, data.spoken)
        sameColor(child("volumePercent").color, data.amberText ? Theme.palette.boostAmber : Theme.secondary)
    }

    function test_mutedDimsSliderAndMeter() {
        host.volume = 1.6
        row.isMuted = true
        const slider = child("volumeSlider")
        verify(!slider.enabled)
        compare(slider.opacity, 0.35)
        compare(child("levelMeter").opacity, 0.2)
        // The percentage is secondary at 0.7 whatever the volume.
        sameColor(child("volumePercent").color, AppRowRules.faded(Theme.secondary, 0.7))
        mouseClick(child("muteButton"))
        compare(host.calls, [["toggleMute"]])
    }

    function test_sliderDragWritesEveryStepAndOnceMoreAtRelease() {
        host.volume = 1.0
        const slider = child("volumeSlider")
        const y = slider.height / 2
        const xAt = (v) => sliderX(slider, v)
        mousePress(slider, xAt(1.0), y)
        verify(slider.pressed)
        const writesBefore = host.volumeWrites.length
        mouseMove(slider, xAt(1.1), y)
        mouseMove(slider, xAt(1.2), y)
        verify(host.volumeWrites.length >= writesBefore + 2, "every step of the drag writes")
        fuzzyCompare(host.volumeWrites[host.volumeWrites.length - 1], 1.2, 0.011)
        // A change from elsewhere during the drag does not move the slider.
        host.volume = 0.3
        fuzzyCompare(slider.value, 1.2, 0.011)
        const beforeRelease = host.volumeWrites.length
        mouseRelease(slider, xAt(1.2), y)
        verify(!slider.pressed)
        compare(host.volumeWrites.length, beforeRelease + 1, "the release writes once more")
        fuzzyCompare(host.volumeWrites[host.volumeWrites.length - 1], 1.2, 0.011)
        // Idle again: the binding moves the slider.
        host.volume = 0.4
        compare(slider.value, 0.4)
    }

    function test_arrowKeyWritesAtOnce() {
        host.volume = 1.0
        const slider = child("volumeSlider")
        slider.forceActiveFocus()
        keyPress(Qt.Key_Right)
        compare(host.volumeWrites.length, 1, "a keyboard move writes at once")
        fuzzyCompare(host.volumeWrites[0], 1.01, 1e-6)
        fuzzyCompare(slider.value, 1.01, 1e-6)
        keyRelease(Qt.Key_Right)
        fuzzyCompare(host.volume, 1.01, 1e-6)
    }

    // ---- Level meter -----------------------------------------------------------------------

    function test_meterRisesFastAndFallsSlowly() {
        const meter = child("levelBar")
        host.level = 1
        FrameTicker.step(1 / 60)
        fuzzyCompare(meter.level, 1 - Math.exp(-1 / 60 / 0.012), 1e-9)
        verify(Math.abs(meter.level - 0.75) < 0.01)
        for (let i = 0; i < 60; ++i) FrameTicker.step(1 / 60)
        host.level = 0
        let frames = 0
        while (meter.level > 0 && frames < 200) { FrameTicker.step(1 / 60); ++frames }
        compare(frames, 63, "about one second to fall below 0.003")
    }

    function test_meterLimitsItsTarget() {
        const meter = child("levelBar")
        host.level = NaN
        FrameTicker.step(1 / 60)
        compare(meter.level, 0)
        host.level = -0.4
        FrameTicker.step(1 / 60)
        compare(meter.level, 0)
        host.level = 7
        FrameTicker.step(1 / 60)
        fuzzyCompare(meter.level, 1 - Math.exp(-1 / 60 / 0.012), 1e-9)
        // A stall counts as 0.1 s at most.
        const beforeStall = meter.level
        FrameTicker.step(5)
        fuzzyCompare(meter.level, beforeStall + (1 - Math.exp(-0.1 / 0.012)) * (1 - beforeStall), 1e-9)
    }

    function test_mutedMeterFallsToZero() {
        const meter = child("levelBar")
        host.level = 1
        for (let i = 0; i < 60; ++i) FrameTicker.step(1 / 60)
        row.isMuted = true
        const before = meter.level
        FrameTicker.step(1 / 60)
        fuzzyCompare(meter.level, before * Math.exp(-1 / 60 / 0.18), 1e-9)
        verify(!meter.showsFill, "a muted meter draws no fill")
    }

    function test_meterFillAndTip() {
        const meter = child("levelBar")
        meter.level = 0.005
        verify(!meter.showsFill)
        meter.level = 0.0051
        verify(meter.showsFill)
        meter.level = 0.6
        sameColor(meter.tipColor, Theme.palette.green)
        meter.level = 0.61
        sameColor(meter.tipColor, Theme.palette.boostAmber)
        meter.level = 0.86
        sameColor(meter.tipColor, Theme.palette.red)
        row.isRecording = true
        sameColor(meter.tipColor, Theme.systemRed)
    }

    // Frames the row's window draws in real time, with the ticker on its own clock.
    function countFrames(milliseconds) {
        const window = row.Window.window
        let frames = 0
        const count = function() { ++frames }
        window.afterAnimating.connect(count)
        wait(milliseconds)
        window.afterAnimating.disconnect(count)
        return frames
    }

    function test_aMeterAtRestDrawsNoFrame() {
        const bar = child("levelBar")
        FrameTicker.manual = false
        try {
            tryVerify(() => countFrames(400) === 0, 5000, "level at rest: no frame drawn")
            verify(!FrameTicker.running)
            host.level = 0.7
            verify(FrameTicker.running, "a level change starts the ticker")
            verify(countFrames(600) > 0, "a moving level draws frames")
            // Risen and steady: the fill's end moves by less than a pixel, nothing is drawn.
            tryVerify(() => { const before = bar.redraws; wait(200); return bar.redraws === before }, 5000)
            tryVerify(() => countFrames(300) === 0, 3000, "a steady level draws no frame")
            // Muted, the bar falls to nothing and the meter rests again.
            row.isMuted = true
            tryVerify(() => !FrameTicker.running, 5000, "the muted meter comes to rest")
            tryVerify(() => countFrames(300) === 0, 3000, "the resting meter draws no frame")
        } finally {
            FrameTicker.manual = true
        }
    }

    function test_meterRunsOnlyOnScreen() {
        const meter = child("levelBar")
        host.level = 1
        row.visible = false
        FrameTicker.step(1 / 60)
        compare(meter.level, 0, "a hidden meter does not tick")
        row.visible = true
        FrameTicker.step(1 / 60)
        verify(meter.level > 0)
        row.isMuted = true
        compare(child("levelMeter").opacity, 0.2)
        verify(!child("levelBar").showsFill)
    }

    // ---- Recording -------------------------------------------------------------------------

    function test_recordingIndicatorAndButton() {
        row.isRecording = true
        row.recordingDuration = 75.9
        compare(child("recordingTime").text, "1:15")
        const button = child("recordButton")
        compare(button.toolTip, "Stop recording")
        compare(button.Accessible.name, "Stop recording \u2068Music Player\u2069")
        compare(button.Accessible.description, "Recording, 1:15")
        mouseClick(button)
        compare(host.calls, [["toggleRecording"]])
        row.isRecording = false
        compare(button.toolTip, "Record audio")
        compare(button.Accessible.description, "Not recording")
    }

    function test_pulseRunsWhileRecordingAndStopsAtOnce() {
        Motion.zero = false
        try {
            rebuild({})
            verify(!row.pulsing)
            row.isRecording = true
            verify(row.pulsing, "starts when recording starts")
            row.isRecording = false
            verify(!row.pulsing)
            compare(row.pulseLevel, 0, "stops without animation")
            // A row shown while a recording runs pulses from the start.
            rebuild({ isRecording: true })
            verify(row.pulsing)
            verify(row.recordPulse)
        } finally {
            Motion.zero = true
        }
    }

    // ---- Output menu -----------------------------------------------------------------------

    readonly property var twoDevices: [
        { id: 1, uid: "speakers", name: "Built-in Speakers" },
        { id: 2, uid: "usb", name: "USB Headset" }
    ]

    function test_outputMenuSystemDefaultSendsNull() {
        rebuild({ outputDevices: twoDevices, defaultDeviceUID: "usb" })
        compare(child("outputDeviceName").text, OutsideText.isolated("USB Headset"), "following the default shows its name")
        const button = child("outputMenuButton")
        mouseClick(button)
        const menu = child("outputMenu")
        tryCompare(menu, "opened", true)
        compare(menu.count, 4)
        verify(menu.itemAt(0).marked)
        mouseClick(menu.itemAt(0))
        compare(host.calls.length, 1)
        compare(host.calls[0][0], "routeDevice")
        verify(host.calls[0][1] === null, "no UID, not an empty text")
    }

    function test_outputMenuDeviceItem() {
        rebuild({ outputDevices: twoDevices, defaultDeviceUID: "usb", currentOutputUID: "speakers" })
        compare(child("outputDeviceName").text, OutsideText.isolated("Built-in Speakers"))
        mouseClick(child("outputMenuButton"))
        const menu = child("outputMenu")
        tryCompare(menu, "opened", true)
        verify(!menu.itemAt(0).marked)
        verify(menu.itemAt(2).marked)
        verify(!menu.itemAt(3).marked)
        mouseClick(menu.itemAt(3))
        compare(host.calls, [["routeDevice", "usb"]])
    }

    function test_outputDeviceName_data() {
        return [
            { tag: "absent", current: null, defaultUID: "speakers", name: "Built-in Speakers", marked: 0 },
            { tag: "vanished", current: "gone", defaultUID: "speakers", name: "Built-in Speakers", marked: -1 },
            { tag: "neither", current: "gone", defaultUID: "", name: "System Default", marked: -1 },
        ]
    }

    function test_outputDeviceName(data) {
        rebuild({ outputDevices: twoDevices, defaultDeviceUID: data.defaultUID, currentOutputUID: data.current })
        compare(child("outputDeviceName").text, OutsideText.isolated(data.name))
        const menu = child("outputMenu")
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item.marked !== undefined) compare(item.marked, i === data.marked, "item " + i)
        }
    }

    function test_oneDeviceHidesTheOutputLine() {
        rebuild({ outputDevices: [twoDevices[0]], currentOutputUID: "speakers" })
        verify(!child("outputMenuButton").parent.visible)
        rebuild({ outputDevices: twoDevices })
        verify(child("outputMenuButton").parent.visible)
    }

    // ---- Equaliser header ------------------------------------------------------------------

    function test_equaliserFlatOrActive() {
        host.setGains([0, 0, 0, 0.04, 0, -0.04, 0, 0, 0, 0])
        verify(row.eqIsFlat)
        verify(!child("eqResetButton").visible)
        sameColor(child("eqButton").faceColor, AppRowRules.faded(Theme.primary, 0.7))
        host.setGains([0, 0, 0, 0, 0.05, 0, 0, 0, 0, 0])
        verify(!row.eqIsFlat)
        verify(child("eqResetButton").visible)
        sameColor(child("eqButton").faceColor, Theme.palette.accent)
        mouseClick(child("eqResetButton"))
        compare(host.calls, [["resetEQ"]])
    }

    function test_presetMenuOnlyInTenBandFace() {
        mouseClick(child("eqButton"))
        verify(row.isEQExpanded)
        verify(child("eqModeButton").visible)
        verify(!child("eqPresetButton").visible, "no preset menu in the simple face")
        mouseClick(child("eqModeButton"))
        verify(row.isAdvancedEQ)
        verify(child("eqPresetButton").visible)
        compare(child("eqPresetLabel").text, "Presets")
    }

    function test_rockSendsTenBandsInOrder() {
        row.isEQExpanded = true
        row.isAdvancedEQ = true
        mouseClick(child("eqPresetButton"))
        const menu = child("eqPresetMenu")
        tryCompare(menu, "opened", true)
        compare(menu.itemAt(0).label, "Genre")
        verify(!menu.itemAt(0).enabled, "section titles cannot be chosen")
        const rock = menu.itemAt(1)
        compare([rock.emoji, rock.label], ["🎸", "Rock"])
        mouseClick(rock)
        const sent = host.calls.filter((call) => call[0] === "setEQ")
        compare(sent.map((call) => call[1]), [0, 1, 2, 3, 4, 5, 6, 7, 8, 9])
        compare(sent.map((call) => call[2]), [4, 3, 2, 0, -1, 1, 2, 4, 3, 2])
        compare(child("eqPresetLabel").text, "Rock")
    }

    function test_headphonesGainsReadHeadphones() {
        row.isEQExpanded = true
        row.isAdvancedEQ = true
        host.setGains([2, 1, 0, -1, -1, 0, 1, 2, 2, 3])
        compare(child("eqPresetLabel").text, "Headphones")
        host.setGains([2, 1, 0, -1, -1, 0, 1, 2, 2, 3.5])
        compare(child("eqPresetLabel").text, "Presets")
    }

    function test_simpleFaceSetsOnlyItsBand() {
        row.isEQExpanded = true
        const slider = child("bandSlider5")
        mouseClick(slider, sliderX(slider, 6), slider.height / 2)
        const sent = host.calls.filter((call) => call[0] === "setEQ")
        verify(sent.length >= 1)
        for (const call of sent) compare(call[1], 5)
        compare(sent[sent.length - 1][2], 6)
    }

    // ---- Balance ---------------------------------------------------------------------------

    function test_balanceReadout_data() {
        return [
            { tag: "0.05", balance: 0.05, readout: "", spoken: "5 percent right" },
            { tag: "-0.05", balance: -0.05, readout: "", spoken: "5 percent left" },
            { tag: "0.04", balance: 0.04, readout: "", spoken: "Center" },
            { tag: "0.1", balance: 0.1, readout: "10% Right", spoken: "10 percent right" },
            { tag: "-0.08", balance: -0.08, readout: "8% Left", spoken: "8 percent left" },
            { tag: "-0.5", balance: -0.5, readout: "50% Left", spoken: "50 percent left" },
        ]
    }

    function test_balanceReadout(data) {
        row.isEQExpanded = true
        // As the controller publishes it: the stored single-precision value.
        host.balance = host.stored(data.balance)
        const readout = child("balanceReadout")
        compare(readout.visible, data.readout !== "")
        if (data.readout !== "") compare(readout.text, data.readout)
        compare(child("balanceSlider").accessibleValue, data.spoken)
    }

    function test_balanceLettersAndTint_data() {
        return [
            { tag: "0.04", balance: 0.04, left: "", right: "", slider: "" },
            { tag: "-0.08", balance: -0.08, left: "", right: "", slider: "accent" },
            { tag: "-0.15", balance: -0.15, left: "blue", right: "", slider: "accent" },
            { tag: "0.3", balance: 0.3, left: "", right: "boostAmber", slider: "accent" },
        ]
    }

    function test_balanceLettersAndTint(data) {
        row.isEQExpanded = true
        host.balance = host.stored(data.balance)
        const neutral = AppRowRules.faded(Theme.primary, 0.65)
        sameColor(child("balanceLeft").color, data.left ? Theme.palette[data.left] : neutral)
        sameColor(child("balanceRight").color, data.right ? Theme.palette[data.right] : neutral)
        sameColor(child("balanceSlider").tint, data.slider ? Theme.palette[data.slider] : AppRowRules.faded(Theme.secondary, 0.3))
    }

    function test_balanceDragWritesPerChangeThenSetsOnce() {
        row.isEQExpanded = true
        const slider = child("balanceSlider")
        const y = slider.height / 2
        const xAt = (v) => sliderX(slider, v)
        mousePress(slider, xAt(0), y)
        mouseMove(slider, xAt(0.1), y)
        mouseMove(slider, xAt(0.2), y)
        mouseMove(slider, xAt(0.3), y)
        verify(host.balanceWrites.length >= 3, "the binding is written at each change")
        compare(host.calls.filter((call) => call[0] === "setBalance").length, 0, "nothing final before the release")
        mouseRelease(slider, xAt(0.3), y)
        const finals = host.calls.filter((call) => call[0] === "setBalance")
        compare(finals.length, 1)
        fuzzyCompare(finals[0][1], 0.3, 1e-6)
    }

    // ---- Noise gate ------------------------------------------------------------------------

    Component {
        id: thresholdComponent
        NoiseGateThresholdRow { x: 10; y: 500; width: 300 }
    }

    function test_thresholdMoveWhileOffTurnsGateOn() {
        rebuild({ isEQExpanded: true, noiseGateEnabled: false, noiseGateThreshold: -60 })
        verify(!child("gateThresholdSlider").visible, "the panel hides the line while the gate is off")
        // The line itself, moved while the row's gate is off, sends "on" with the new threshold.
        const line = createTemporaryObject(thresholdComponent, testCase, { row: row })
        const slider = findChild(line, "gateThresholdSlider")
        Fixture.render(line)
        mouseClick(slider, sliderX(slider, -50), slider.height / 2)
        verify(host.calls.length >= 1)
        for (const call of host.calls) compare(call, ["setNoiseGate", true, -50])
        line.destroy()
    }

    function test_gateOffKeepsThreshold() {
        rebuild({ isEQExpanded: true, noiseGateEnabled: true, noiseGateThreshold: -42 })
        const toggle = child("gateSwitch")
        mouseClick(toggle, 6, toggle.height / 2)
        compare(host.calls, [["setNoiseGate", false, -42]])
        verify(toggle.checked, "the switch shows the controller's value until it changes")
    }

    // Return and Enter flip the switch as Space does, with the threshold it has.
    function test_gateSwitchByReturnAndEnter_data() {
        return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter }]
    }

    function test_gateSwitchByReturnAndEnter(data) {
        failOnWarning(/TypeError/)
        rebuild({ isEQExpanded: true, noiseGateEnabled: false, noiseGateThreshold: -42 })
        const gateSwitch = child("gateSwitch")
        gateSwitch.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key)
        compare(host.calls, [["setNoiseGate", true, -42]])
        verify(!gateSwitch.checked, "the switch shows the controller's value until it changes")
        row.noiseGateEnabled = true
        keyClick(data.key)
        compare(host.calls, [["setNoiseGate", true, -42], ["setNoiseGate", false, -42]])
    }

    function test_thresholdTexts() {
        rebuild({ isEQExpanded: true, noiseGateEnabled: true, noiseGateThreshold: -60.5 })
        compare(child("gateThresholdText").text, "-60dB")
        compare(child("gateThresholdSlider").accessibleValue, "-60 decibels")
    }

    function test_gateIndicator() {
        rebuild({ isEQExpanded: true, noiseGateEnabled: true, isGateOpen: true })
        const indicator = child("gateIndicator")
        verify(indicator.visible)
        sameColor(indicator.color, Theme.palette.green)
        compare(indicator.toolTip, "Gate open (audio passing)")
        row.isGateOpen = false
        sameColor(indicator.color, Theme.palette.red)
        compare(indicator.toolTip, "Gate closed (silencing)")
        mouseMove(indicator, 3, 3)
        tryCompare(indicator.ToolTip.toolTip, "visible", true, 3000)
        row.noiseGateEnabled = false
        verify(!indicator.visible)
    }

    // ---- Header ----------------------------------------------------------------------------

    function test_tapButton() {
        const button = child("tapButton")
        compare(button.toolTip, "Remove audio tap")
        compare(button.Accessible.name, "Remove tap from \u2068Music Player\u2069")
        mouseClick(button)
        compare(host.calls, [["toggleTap"]])
        rebuild({ isTapped: false })
        compare(child("tapButton").toolTip, "Tap this app's audio")
        compare(child("tapButton").Accessible.name, "Tap \u2068Music Player\u2069 audio")
        verify(!child("recordButton").visible)
    }

    // An icon file the test machines have (adwaita-icon-theme).
    readonly property string iconFile: "/usr/share/icons/Adwaita/512x512/places/folder-pictures.png"

    function test_iconOrPlaceholder_data() {
        return [
            { tag: "file", icon: iconFile, placeholder: false },
            { tag: "none", icon: "", placeholder: true },
            { tag: "url", icon: "https://example.com/icon.png", placeholder: true },
            { tag: "missing file", icon: "/nonexistent/icon.png", placeholder: true },
        ]
    }

    function test_iconOrPlaceholder(data) {
        rebuild({ app: { pid: host.pid, name: "Music Player", icon: data.icon } })
        compare(child("appIcon").showsPlaceholder, data.placeholder)
    }

    function test_namesStayPlainText() {
        rebuild({ app: { pid: host.pid, name: "<b>Bold</b> &amp; Co", icon: "" } })
        compare(child("tapButton").Accessible.name, "Remove tap from \u2068<b>Bold</b> &amp; Co\u2069")
    }

    // ---- With the real controller ----------------------------------------------------------

    Component {
        id: mixerRowComponent
        AppVolumeRow {
            x: 10
            y: 10
            width: 360
            app: ({ pid: 777, name: "Sim Player", icon: "" })
            isTapped: true
            compressorPreset: Mixer.getCompressor(777)
        }
    }

    // The tables the row reads exist on the real controller and give what the row expects for an
    // application the controller holds nothing for.
    function test_readsTheRealController() {
        const mixerRow = createTemporaryObject(mixerRowComponent, testCase)
        verify(mixerRow)
        compare(mixerRow.eqGains.length, 10)
        verify(mixerRow.eqIsFlat)
        compare(mixerRow.eqMatchedName, "")
        compare(mixerRow.eqPresets.length, 12)
        compare(mixerRow.eqPresets[0].name, "Rock")
        compare(mixerRow.eqPresets[0].emoji, "🎸")
        compare(mixerRow.eqPresets[0].gains.length, 10)
        compare(mixerRow.compressorPresets.length, 8)
        compare(mixerRow.compressorPresetName, "Off")
        compare(mixerRow.compressorGainReduction.length, 0)
        compare(mixerRow.level, 0)
        compare(Mixer.eqPresetName(mixerRow.eqPresets[9].gains), "Headphones")
    }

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
        rebuild({ isTapped: false })
        picture("row-untapped")
        mouseMove(row, row.width / 2, 10)
        tryCompare(row, "isHovering", true)
        picture("row-untapped-hovered")
        mouseMove(testCase, 5, testCase.height - 5)

        rebuild({ outputDevices: twoDevices, defaultDeviceUID: "speakers",
                  app: { pid: host.pid, name: "Music Player", icon: iconFile } })
        host.volume = 1.25
        host.level = 0.7
        for (let i = 0; i < 10; ++i) FrameTicker.step(1 / 60)
        picture("row-tapped")

        row.isMuted = true
        for (let i = 0; i < 10; ++i) FrameTicker.step(1 / 60)
        picture("row-muted")

        rebuild({ outputDevices: twoDevices, defaultDeviceUID: "speakers", isRecording: true, recordingDuration: 75.9 })
        host.level = 0.5
        for (let i = 0; i < 10; ++i) FrameTicker.step(1 / 60)
        picture("row-recording")

        rebuild({ outputDevices: twoDevices, defaultDeviceUID: "speakers", isEQExpanded: true,
                  noiseGateEnabled: true, noiseGateThreshold: -48, isGateOpen: true })
        host.balance = host.stored(-0.3)
        host.setGains([0, 0, 0, 4, 0, -3, 0, 2, 0, 0])
        picture("row-expanded-gate-on")
    }
}
