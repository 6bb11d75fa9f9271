import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// The console in its real window on the simulated audio system, for the console's tests: nine
// applications listed, two output devices, and what each test leaves behind undone.
TestCase {
    when: windowShown

    property var window: null

    readonly property var apps: [
        {pid: 101, name: "Music", bundle: "org.music", playing: true},
        {pid: 102, name: "Browser <b>Web</b>", bundle: "org.browser", playing: true},
        {pid: 103, name: "Voice Chat", bundle: "org.voice", playing: false},
        {pid: 104, name: "Video", bundle: "org.video", playing: true},
        {pid: 105, name: "Game", bundle: "org.game", playing: true},
        {pid: 106, name: "Podcast", bundle: "org.podcast", playing: true},
        {pid: 107, name: "Radio", bundle: "org.radio", playing: true},
        {pid: 108, name: "Synth", bundle: "org.synth", playing: true},
        {pid: 109, name: "Mail", bundle: "org.mail", playing: false}
    ]

    function initTestCase() {
        Fixture.addDevice("speakers", "Built-in Speakers", "Acme Audio", true)
        Fixture.addDevice("usb-dac", "USB <i>DAC</i>", "Dac Makers", false)
        Fixture.listApps(apps)
    }

    function open() {
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1200
        window.height = 760
        // Key presses go to the window that holds the keyboard focus, which X hands over later.
        window.requestActivate()
        tryCompare(window, "active", true)
        const view = console_()
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    function console_() { return window.contentItem.children[0].item }

    function close() {
        if (window) window.close()
        tryCompare(window.contentItem.children[0], "item", null)
    }

    function tap(pids) {
        for (const pid of pids) if (!Mixer.isTapped(pid)) Mixer.toggleTapForPID(pid)
        Fixture.settle()
    }

    function untapAll() {
        for (const app of apps) if (Mixer.isTapped(app.pid)) Mixer.toggleTapForPID(app.pid)
        Fixture.settle()
    }

    function find(item, name) { return findChild(item, name) }

    // A binding loop leaves a layout decided by whichever pass ran last.
    function init() {
        failOnWarning(/Binding loop/)
    }

    function cleanup() {
        if (window && window.visible) close()
        for (const app of apps) {
            if (Mixer.isRecording(app.pid)) Mixer.toggleRecording(app.pid)
            if (Mixer.isMuted(app.pid)) Mixer.toggleMute(app.pid)
            if (Mixer.isTapped(app.pid)) {
                Mixer.setVolume(app.pid, 1)
                Mixer.setBalance(app.pid, 0)
                Mixer.routeApp(app.pid, null)
                Mixer.setLimiterEnabled(app.pid, false)
                Mixer.setNormalizationEnabled(app.pid, false)
                Mixer.setStereoWidth(app.pid, 1)
                Mixer.setCrossfeed(app.pid, 0)
                Mixer.setCompressor(app.pid, Mixer.compressorPresets.find((entry) => entry.isOff).preset)
                Mixer.setNoiseGate(app.pid, false, -60)
                Mixer.resetEQ(app.pid)
            }
        }
        if (Mixer.isMasterMuted) Mixer.toggleMuteAll()
        untapAll()
        Fixture.resetSettings()
        Mixer.selectedConsolePID = null
        Mixer.setMasterVolume(1.0)
        Theme.choice = "classic"
        Fixture.settle()
    }

    function strip(view, pid) { return find(view, "strip-" + pid) }

    // Whether two boxes ({x, y, width, height}) share any area.
    function overlap(a, b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
    }
}
