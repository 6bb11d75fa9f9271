import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Popover
import Tessaphone.Testing

// What a screen reader finds of the equaliser's band handles and the compressor's band sliders,
// in an application row and in the console: with accessibility switched on as a screen reader
// switches it on, a handle is a slider whose value the reader reads and sets, and every slider
// names its band and its application.
TestCase {
    id: testCase
    name: "Accessibility"
    when: windowShown
    visible: true
    width: 380
    height: 720

    AppRowHost { id: host }

    Component {
        id: rowComponent
        AppVolumeRow {
            x: 10
            y: 10
            width: 360
            eqGains: host.eqGains
            app: ({ pid: host.pid, name: "Music Player", icon: "" })
            isTapped: true
            isEQExpanded: true
            isAdvancedEQ: true
            isCompressorAdvanced: true
            compressorPreset: host.compressor
            onSetEQ: (band, gain) => host.setEQ(band, gain)
            onSetCompressor: (preset) => host.setCompressor(preset)
        }
    }

    readonly property var apps: [{pid: 101, name: "Music", bundle: "org.music", playing: true}]
    property var window: null

    function initTestCase() {
        Fixture.addDevice("speakers", "Built-in Speakers", "Acme Audio", true)
        Fixture.listApps(apps)
        // A screen reader's first look switches accessibility on, here before any control is
        // made: a control takes its role as it is completed, or as a screen reader starts.
        Fixture.screenReaderView(testCase)
    }

    function cleanup() {
        if (window && window.visible) {
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        if (Mixer.isTapped(101)) {
            Mixer.resetEQ(101)
            Mixer.setCompressor(101, presetNamed("Off"))
            Mixer.toggleTapForPID(101)
        }
        Mixer.selectedConsolePID = null
        Fixture.settle()
    }

    function presetNamed(name) {
        for (const entry of Mixer.compressorPresets) if (entry.name === name) return entry.preset
        fail("no preset " + name)
    }

    function findAll(root, test) {
        const found = []
        const visit = (item) => {
            if (test(item)) found.push(item)
            for (let i = 0; i < item.children.length; ++i) visit(item.children[i])
        }
        visit(root)
        return found
    }

    // A band's handle as a screen reader finds it: a slider with the gain as its value, within
    // ±12 dB in steps of 0.5; a value it sets reaches `stored` (the band's stored gain) within
    // those ends, and the handle shows the stored gain again.
    function checkHandle(handle, name, stored) {
        const view = Fixture.screenReaderView(handle)
        compare(view.role, "Slider", name + ": a slider")
        compare(view.name, name)
        compare(view.value, 0, name + ": its value")
        compare(view.minimum, -12)
        compare(view.maximum, 12)
        compare(view.step, 0.5)
        verify(Fixture.setValueAsScreenReader(handle, 4.5))
        compare(stored(), 4.5, name + ": the reader's value is stored")
        compare(Fixture.screenReaderView(handle).value, 4.5)
        verify(Fixture.setValueAsScreenReader(handle, 30))
        compare(stored(), 12, name + ": no further than +12 dB")
        compare(Fixture.screenReaderView(handle).value, 12, "the handle shows the stored gain")
    }

    function test_rowBandHandlesAreSlidersAReaderSets() {
        const row = createTemporaryObject(rowComponent, testCase)
        verify(row)
        host.reset()
        tryVerify(() => findChild(row, "bandHandle9") !== null)
        const handle = findChild(row, "bandHandle5")
        checkHandle(handle, "1K Hz EQ for \u2068Music Player\u2069", () => host.eqGains[5])
        compare(host.calls.filter((call) => call[0] === "setEQ").map((call) => call[1]), [5, 5], "only band 5")
        // The keys still step it as a slider's do.
        handle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(host.eqGains[5], 11.5)
    }

    function test_rowCompressorSlidersNameTheirBandAndApplication() {
        host.reset()
        host.compressor = presetNamed("Music")
        const row = createTemporaryObject(rowComponent, testCase)
        verify(row)
        tryVerify(() => findAll(row, (item) => String(item.objectName).startsWith("compressorSlider_")).length === 9)
        const sliders = findAll(row, (item) => String(item.objectName).startsWith("compressorSlider_"))
        const names = sliders.map((slider) => Fixture.screenReaderView(slider).name)
        for (const band of ["Low", "Mid", "High"])
            for (const label of ["Thresh", "Ratio", "Makeup"]) {
                const name = band + " band " + label + " compressor for \u2068Music Player\u2069"
                verify(names.indexOf(name) >= 0, name + " among " + JSON.stringify(names))
            }
        for (const slider of sliders) compare(Fixture.screenReaderView(slider).role, "Slider")
    }

    function openConsole() {
        Mixer.toggleTapForPID(101)
        Fixture.settle()
        Mixer.setCompressor(101, presetNamed("Broadcast"))
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1100
        window.height = 760
        window.requestActivate()
        tryCompare(window, "active", true)
        const view = window.contentItem.children[0].item
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    function storedGain(band) {
        const gains = Fixture.storedSettings(101).eq
        return gains === undefined ? 0 : gains[band]
    }

    function test_consoleBandHandlesAreSlidersAReaderAndTheKeysSet() {
        const view = openConsole()
        const eq = findChild(view, "equalizerCard")
        const handle = findChild(eq, "bandSlider5")
        checkHandle(handle, "1 kHz EQ for \u2068Music\u2069", () => storedGain(5))
        compare(findChild(eq, "eqBandGain5").text, "+12 dB")
        // From the keyboard: Tab reaches it, Down and Left lower it, Up and Right raise it, by
        // 0.5 dB to the next mark.
        Mixer.setEQ(101, 5, 3.2)
        Fixture.settle()
        handle.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Down)
        compare(storedGain(5), 3)
        keyClick(Qt.Key_Left)
        compare(storedGain(5), 2.5)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Right)
        compare(storedGain(5), 3.5)
        for (let band = 0; band < 10; ++band) if (band !== 5) compare(storedGain(band), 0, "band " + band)
        const names = []
        for (let band = 0; band < 10; ++band) names.push(Fixture.accessibleName(findChild(eq, "bandSlider" + band)))
        compare(names, ["31 Hz EQ for Music", "62 Hz EQ for Music", "125 Hz EQ for Music", "250 Hz EQ for Music",
                        "500 Hz EQ for Music", "1 kHz EQ for Music", "2 kHz EQ for Music", "4 kHz EQ for Music",
                        "8 kHz EQ for Music", "16 kHz EQ for Music"])
    }

    function test_consoleCompressorSlidersNameTheirBandAndChannel() {
        const view = openConsole()
        const comp = findChild(view, "compressorCard")
        mouseClick(findChild(comp, "advancedButton"))
        const names = []
        for (const band of [0, 1, 2])
            for (const label of ["Threshold", "Ratio", "Makeup", "Attack", "Release"]) {
                const slider = findChild(findChild(findChild(comp, "bandEditor" + band), "param" + label), "slider")
                const view = Fixture.screenReaderView(slider)
                compare(view.role, "Slider")
                names.push(view.name)
            }
        const music = "\u2068Music\u2069"
        compare(names.slice(0, 5), ["Low Band Threshold for " + music, "Low Band Ratio for " + music,
                                    "Low Band Makeup for " + music, "Low Band Attack for " + music,
                                    "Low Band Release for " + music])
        compare(names[5], "Mid Band Threshold for " + music)
        compare(names[14], "High Band Release for " + music)
        compare(new Set(names).size, 15, "no two alike")
    }
}
