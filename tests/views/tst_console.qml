import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// The console in its real window: lifecycle, selection, strips, master strip, header, detail
// pane and footer, driven by real mouse and key events on the simulated audio system.
TestCase {
    id: testCase
    name: "Console"
    when: windowShown

    property var window: null

    readonly property var apps: [
        {pid: 101, name: "Music", bundle: "org.music", playing: true},
        {pid: 102, name: "Browser <b>Web</b>", bundle: "org.browser", playing: true},
        {pid: 103, name: "Voice Chat", bundle: "org.voice", playing: false}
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
        const view = console_()
        verify(view !== null)
        waitForRendering(view)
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

    function cleanup() {
        if (window && window.visible) close()
        for (const app of apps) {
            if (Mixer.isRecording(app.pid)) Mixer.toggleRecording(app.pid)
            if (Mixer.isMuted(app.pid)) Mixer.toggleMute(app.pid)
        }
        if (Mixer.isMasterMuted) Mixer.toggleMuteAll()
        untapAll()
        Mixer.selectedConsolePID = null
        Mixer.setMasterVolume(1.0)
        Theme.choice = "classic"
        Fixture.settle()
    }

    function test_emptyStateShowsWithNothingTapped() {
        const view = open()
        verify(find(view, "emptyState").visible)
        verify(!find(view, "split").visible)
        compare(find(view, "profilesRow").visible, false, "no profile and nothing tapped: no profiles strip")
        compare(find(view, "channelCount").text, "0 Channels")
        compare(find(view, "emptyHint").text, "Open the system tray popover and tap audio apps to add them to the mixer.")
        compare(find(view, "shortcutReminder").text, "Super+Shift+C Console  ·  Super+Shift+M Mute  ·  Super+Shift+↑↓ Volume")
        compare(Mixer.selectedConsolePID, null)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            waitForRendering(view)
            verify(Fixture.saveImage(window, "console-empty-" + choice) !== "")
        }
    }
}
