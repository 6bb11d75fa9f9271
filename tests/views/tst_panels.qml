import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Console.Panels
import Tessaphone.Testing

// The noise-gate, equaliser and effects cards in the console's detail column, driven by real
// mouse and key events on the simulated audio system.
TestCase {
    id: testCase
    name: "Panels"
    when: windowShown
    visible: true
    width: 560
    height: 420

    property var window: null
    readonly property int pid: 101
    readonly property int untappedPid: 103

    readonly property var apps: [
        {pid: 101, name: "Music", bundle: "org.music", playing: true},
        {pid: 102, name: "Browser", bundle: "org.browser", playing: true},
        {pid: 103, name: "Voice Chat", bundle: "org.voice", playing: true}
    ]

    // A card on its own for a process the controller does not tap.
    Component {
        id: looseCard
        Loader {
            width: 520
            property var pid: null
            onLoaded: item.pid = Qt.binding(() => pid)
        }
    }

    function initTestCase() {
        Fixture.addDevice("speakers", "Built-in Speakers", "Acme Audio", true)
        Fixture.listApps(apps)
    }

    function open() {
        Mixer.toggleTapForPID(pid)
        Fixture.settle()
        Mixer.selectedConsolePID = pid
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1100
        window.height = 760
        // Key presses go to the window that holds the keyboard focus, which X hands over later.
        window.requestActivate()
        tryCompare(window, "active", true)
        const view = window.contentItem.children[0].item
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    function card(view, name) {
        const found = findChild(view, name)
        verify(found !== null, name)
        return found
    }

    // Scrolls the detail column so that `item` shows at its top.
    function reveal(view, item) {
        const flick = findChild(view, "detailScroll").contentItem
        const column = findChild(view, "panelColumn")
        const top = item.mapToItem(column, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
        Fixture.render(view)
    }

    function gains(p) {
        const entry = Fixture.storedSettings(p).eq
        return entry === undefined ? null : entry
    }

    function chooseMenuEntry(button, entryName) {
        mouseClick(button)
        const entry = findChild(button, entryName)
        verify(entry !== null, entryName)
        tryCompare(entry, "visible", true)
        Fixture.render(entry)
        mouseClick(entry)
    }

    function cleanup() {
        if (window && window.visible) {
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        if (Mixer.isTapped(pid)) {
            Mixer.setNoiseGate(pid, false, -60)
            Mixer.resetEQ(pid)
            Mixer.setLimiterEnabled(pid, false)
            Mixer.setNormalizationEnabled(pid, false)
            Mixer.setStereoWidth(pid, 1)
            Mixer.setCrossfeed(pid, 0)
            Mixer.toggleTapForPID(pid)
        }
        Mixer.selectedConsolePID = null
        Theme.choice = "classic"
        Fixture.settle()
    }

    function test_cardsSitInTheirSlotsWithTheirHeaders() {
        const view = open()
        const gate = card(view, "noiseGateCard")
        const eq = card(view, "equalizerCard")
        const effects = card(view, "effectsCard")
        verify(gate.y < eq.parent.y || gate.mapToItem(view, 0, 0).y < eq.mapToItem(view, 0, 0).y)
        verify(eq.mapToItem(view, 0, 0).y < effects.mapToItem(view, 0, 0).y)
        // The equaliser's header follows the theme at once; the others keep their fixed colour.
        for (const choice of Theme.choices) {
            Theme.choice = choice
            const accent = Theme.palette.accent
            compare(findChild(eq, "panelHeaderIcon").color, Qt.rgba(accent.r, accent.g, accent.b, 0.6))
            const green = Theme.systemGreen
            compare(findChild(gate, "panelHeaderIcon").color, Qt.rgba(green.r, green.g, green.b, 0.6))
        }
        verify(Theme.choices.length > 1)
    }

    function test_gateSwitchSendsTrueAndMinusSixtyThenKeepsTheThreshold() {
        const view = open()
        const gate = card(view, "noiseGateCard")
        compare(findChild(gate, "gateStatus").text, "Bypassed")
        verify(findChild(gate, "gateExplanation").visible)
        mouseClick(findChild(gate, "gateSwitch"))
        Fixture.settle()
        compare(Fixture.appRow(pid).noiseGateEnabled, true)
        compare(Fixture.appRow(pid).noiseGateThreshold, -60)
        compare(findChild(gate, "gateStatus").text, "Active")
        verify(!findChild(gate, "gateExplanation").visible)
        compare(findChild(gate, "thresholdText").text, "-60 dB")

        // The slider's ends.
        const slider = findChild(gate, "thresholdSlider")
        Fixture.render(slider)
        mouseDrag(slider, slider.width / 2, slider.height / 2, -slider.width, 0)
        compare(Fixture.appRow(pid).noiseGateThreshold, -80)
        compare(findChild(gate, "thresholdText").text, "-80 dB")
        mouseDrag(slider, 6, slider.height / 2, slider.width * 2, 0)
        compare(Fixture.appRow(pid).noiseGateThreshold, -20)
        compare(findChild(gate, "thresholdText").text, "-20 dB")
        // A point in the middle: the value sent keeps its fraction.
        mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.34, slider.height / 2)
        const middle = Fixture.appRow(pid).noiseGateThreshold
        verify(middle > -65 && middle < -55, middle)
        compare(findChild(gate, "thresholdText").text, Format.format("%.0f dB", middle))
        // An arrow key moves it by a whole decibel, as the other threshold sliders.
        slider.forceActiveFocus()
        keyClick(Qt.Key_Right)
        fuzzyCompare(Fixture.appRow(pid).noiseGateThreshold, middle + 1, 1e-4)
        keyClick(Qt.Key_Left)
        fuzzyCompare(Fixture.appRow(pid).noiseGateThreshold, middle, 1e-4)

        // Off keeps the threshold, so on again restores it.
        mouseClick(findChild(gate, "gateSwitch"))
        compare(Fixture.appRow(pid).noiseGateEnabled, false)
        compare(Fixture.appRow(pid).noiseGateThreshold, middle)
        mouseClick(findChild(gate, "gateSwitch"))
        compare(Fixture.appRow(pid).noiseGateEnabled, true)
        compare(Fixture.appRow(pid).noiseGateThreshold, middle)
    }

    function test_gateStateFollowsTheEngine() {
        const view = open()
        const gate = card(view, "noiseGateCard")
        Mixer.setNoiseGate(pid, true, -40)
        Fixture.settle()
        for (let i = 0; i < 20; ++i) verify(Fixture.feedLevel(pid, 0.5))
        tryCompare(findChild(gate, "gateWord"), "text", "OPEN")
        compare(findChild(gate, "gateDot").color, Theme.toneColor("systemGreen", 1, Theme.palette))
        Fixture.render(gate)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(gate)
            verify(Fixture.saveImage(window, "panels-gate-open-" + choice) !== "")
        }
        // The threshold stays where it is as the word beside it changes: a slider under the
        // pointer must not move with the signal.
        const slider = findChild(gate, "thresholdSlider")
        const label = findChild(gate, "thresholdLabel")
        const whileOpen = [label.mapToItem(gate, 0, 0).x, slider.mapToItem(gate, 0, 0).x, slider.width]
        for (let i = 0; i < 200; ++i) Fixture.feedLevel(pid, 0)
        tryCompare(findChild(gate, "gateWord"), "text", "CLOSED")
        compare(findChild(gate, "gateDot").color, Theme.toneColor("systemRed", 0.6, Theme.palette))
        Fixture.render(gate)
        verify(Fixture.saveImage(window, "panels-gate-closed") !== "")
        compare([label.mapToItem(gate, 0, 0).x, slider.mapToItem(gate, 0, 0).x, slider.width], whileOpen)
        for (let i = 0; i < 20; ++i) verify(Fixture.feedLevel(pid, 0.5))
        tryCompare(findChild(gate, "gateWord"), "text", "OPEN")
        Fixture.render(gate)
        compare([label.mapToItem(gate, 0, 0).x, slider.mapToItem(gate, 0, 0).x, slider.width], whileOpen)
    }

    function test_choosingRockSetsLabelBandsAndEngine() {
        const view = open()
        const eq = card(view, "equalizerCard")
        reveal(view, eq)
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Flat")
        verify(!findChild(eq, "eqResetButton").visible)
        compare(findChild(eq, "eqBandGain0").text, "+0 dB")

        chooseMenuEntry(findChild(eq, "eqPresetButton"), "eqMenuRock")
        Fixture.settle()
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Rock")
        const rock = Mixer.eqPresets.find((p) => p.name === "Rock")
        const stored = gains(pid)
        for (let band = 0; band < 10; ++band) fuzzyCompare(stored[band], rock.gains[band], 1e-6)
        compare(findChild(eq, "eqBandGain0").text, Format.format("%+.0f dB", rock.gains[0]))
        verify(findChild(eq, "eqResetButton").visible)
        Fixture.render(eq)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(eq)
            verify(Fixture.saveImage(window, "panels-eq-rock-" + choice) !== "")
        }

        // Both resets.
        mouseClick(findChild(eq, "eqResetButton"))
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Flat")
        chooseMenuEntry(findChild(eq, "eqPresetButton"), "eqMenuJazz")
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Jazz")
        chooseMenuEntry(findChild(eq, "eqPresetButton"), "eqMenuReset")
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Flat")
        for (let band = 0; band < 10; ++band) compare(gains(pid)[band], 0)
    }

    function test_menuListsTheResetThenTheTwelvePresets() {
        const view = open()
        const eq = card(view, "equalizerCard")
        reveal(view, eq)
        const menu = findChild(eq, "eqPresetMenu")
        compare(menu.count, 14)
        compare(menu.itemAt(0).label, "✕  Flat (Reset)")
        for (let i = 0; i < 12; ++i)
            compare([menu.itemAt(i + 2).emoji, menu.itemAt(i + 2).label], [Mixer.eqPresets[i].emoji, Mixer.eqPresets[i].name])
        compare([menu.itemAt(2).emoji, menu.itemAt(2).label], ["\u{1F3B8}", "Rock"])
    }

    function test_presetForAnUntappedProcessChangesNothing() {
        const holder = createTemporaryObject(looseCard, testCase, {pid: untappedPid})
        holder.source = "qrc:/qt/qml/Tessaphone/Console/Panels/EqualizerPanel.qml"
        tryCompare(holder, "status", Loader.Ready)
        const eq = holder.item
        Fixture.render(eq)
        chooseMenuEntry(findChild(eq, "eqPresetButton"), "eqMenuRock")
        Fixture.settle()
        compare(gains(untappedPid), null)
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Flat")
    }

    function test_handleDragAndClickSendGains() {
        const view = open()
        const eq = card(view, "equalizerCard")
        reveal(view, eq)
        const area = findChild(eq, "curveArea")
        const handle = findChild(eq, "bandHandle5")
        compare(area.height, 136)
        // A click without movement sends the gain at its height: 4 above the centre of 136.
        mouseClick(handle, handle.width / 2, handle.height / 2 - 4)
        fuzzyCompare(gains(pid)[5], 28 * 4 / 136, 0.01)
        compare(findChild(eq, "eqPresetLabel").text, "Preset: Custom")
        // Dragging far above the area stops at +12, far below at -12.
        const moved = findChild(eq, "bandHandle5")
        mouseDrag(moved, moved.width / 2, moved.height / 2, 40, -400)
        compare(gains(pid)[5], 12)
        const top = findChild(eq, "bandHandle5")
        mouseDrag(top, top.width / 2, top.height / 2, 0, 400)
        compare(gains(pid)[5], -12)
        // Only band 5 changed.
        for (let band = 0; band < 10; ++band) if (band !== 5) compare(gains(pid)[band], 0)
        compare(findChild(eq, "eqBandGain5").text, "-12 dB")
    }

    function test_curveGuardsOddInputs() {
        const curve = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Tessaphone/Console/Panels/EQCurveView.qml"),
                                            testCase, {width: 300, height: 100, numPoints: 0,
                                                       gains: [6, 0, -6], frequencies: [100, 1000],
                                                       bandLabels: ["a", "b", "c"]})
        verify(curve !== null)
        Fixture.render(curve)
        verify(findChild(curve, "bandHandle1") !== null)
        compare(findChild(curve, "bandHandle2"), null)
        // An area without height ignores a press.
        const sent = []
        curve.gainChange.connect((band, gain) => sent.push(gain))
        curve.height = 20
        Fixture.render(curve)
        mouseClick(findChild(curve, "bandHandle0"), 9, 9)
        compare(sent.length, 0)
    }

    Component {
        id: stillCurve
        Item {
            readonly property alias curve: curve
            width: 300
            height: 120
            EQCurveView {
                id: curve
                anchors.fill: parent
                gains: [6, 3, 0, -2, -4, 0, 2, 4, 1, 0]
                frequencies: [31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000]
                bandLabels: ["31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"]
            }
        }
    }

    // The meters make the console's window draw at every tick: a still curve must not be drawn
    // again at those frames, only when it changes.
    function test_stillCurveIsNotRedrawnByOtherFrames() {
        if (testCase.GraphicsInfo.api !== GraphicsInfo.Software)
            skip("only the software renderer draws a frame's changes alone")
        const holder = createTemporaryObject(stillCurve, testCase)
        const area = holder.curve.mapToItem(null, 0, 0, holder.curve.width, holder.curve.height)
        const meets = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        const paintedOver = () => Fixture.lastPainted(holder).filter(rect => meets(rect, area))
        Fixture.render(holder)
        Fixture.render(holder)
        for (let frame = 0; frame < 5; ++frame) {
            verify(Fixture.render(holder))
            compare(paintedOver().length, 0, "frame " + frame + ": the still curve was drawn again")
        }
        // A change of the curve is drawn.
        holder.curve.gains = [0, 0, 0, 0, 0, 0, 0, 0, 0, 12]
        verify(Fixture.render(holder))
        verify(paintedOver().length > 0, "the changed curve was drawn")
    }

    function test_effectsSwitchesAndSnappingSliders() {
        const view = open()
        const effects = card(view, "effectsCard")
        reveal(view, effects)
        const width = findChild(findChild(effects, "stereoWidthBlock"), "slider")
        const crossfeed = findChild(findChild(effects, "crossfeedBlock"), "slider")
        compare(findChild(findChild(effects, "stereoWidthBlock"), "valueText").text, "100%")
        compare(findChild(findChild(effects, "crossfeedBlock"), "valueText").text, "Off")
        verify(!findChild(effects, "normalizationGainText").visible)

        mouseClick(findChild(effects, "limiterSwitch"))
        compare(Fixture.appRow(pid).limiterEnabled, true)
        mouseClick(findChild(effects, "normalizationSwitch"))
        compare(Fixture.appRow(pid).normalizationEnabled, true)
        verify(findChild(effects, "normalizationGainText").visible)
        compare(findChild(effects, "normalizationGainText").text, "+0.0 dB")

        // Mouse: a click anywhere lands on a step.
        mouseClick(width, width.leftPadding + width.availableWidth * 0.613, width.height / 2)
        const w = Fixture.appRow(pid).stereoWidth
        fuzzyCompare(Math.round(w / 0.05) * 0.05, w, 1e-5)
        mouseDrag(width, width.width / 2, width.height / 2, -width.width, 0)
        compare(Fixture.appRow(pid).stereoWidth, 0)
        compare(findChild(findChild(effects, "stereoWidthBlock"), "valueText").text, "Mono")
        // Keys: one step each.
        keyClick(Qt.Key_Right)
        fuzzyCompare(Fixture.appRow(pid).stereoWidth, 0.05, 1e-6)
        compare(findChild(findChild(effects, "stereoWidthBlock"), "valueText").text, "5%")
        mouseDrag(width, width.width / 2, width.height / 2, width.width, 0)
        fuzzyCompare(Fixture.appRow(pid).stereoWidth, 2.5, 1e-6)
        compare(findChild(findChild(effects, "stereoWidthBlock"), "valueText").text, "250%")

        mouseDrag(crossfeed, crossfeed.width / 2, crossfeed.height / 2, crossfeed.width, 0)
        fuzzyCompare(Fixture.appRow(pid).crossfeedAmount, 0.5, 1e-6)
        compare(findChild(findChild(effects, "crossfeedBlock"), "valueText").text, "50%")
        mouseDrag(crossfeed, crossfeed.width / 2, crossfeed.height / 2, -crossfeed.width, 0)
        compare(findChild(findChild(effects, "crossfeedBlock"), "valueText").text, "Off")
        keyClick(Qt.Key_Right)
        fuzzyCompare(Fixture.appRow(pid).crossfeedAmount, 0.02, 1e-6)
        compare(findChild(findChild(effects, "crossfeedBlock"), "valueText").text, "2%")
        mouseClick(crossfeed, crossfeed.leftPadding + crossfeed.availableWidth * 0.37, crossfeed.height / 2)
        const c = Fixture.appRow(pid).crossfeedAmount
        fuzzyCompare(Math.round(c / 0.02) * 0.02, c, 1e-5)

        Mixer.setStereoWidth(pid, 1.4)
        Fixture.settle()
        Fixture.render(effects)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(effects)
            verify(Fixture.saveImage(window, "panels-effects-" + choice) !== "")
        }
    }

    function test_switchOfAnUntappedProcessSnapsBack() {
        const holder = createTemporaryObject(looseCard, testCase, {pid: untappedPid})
        holder.source = "qrc:/qt/qml/Tessaphone/Console/Panels/NoiseGatePanel.qml"
        tryCompare(holder, "status", Loader.Ready)
        const gate = holder.item
        Fixture.render(gate)
        const toggle = findChild(gate, "gateSwitch")
        mouseClick(toggle)
        compare(Fixture.storedSettings(untappedPid).noiseGateEnabled, undefined)
        compare(toggle.checked, false)
        compare(findChild(gate, "gateStatus").text, "Bypassed")
    }
}
