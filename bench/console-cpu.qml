import QtQuick
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// Run by bench/console-cpu: the console window with eight tapped channels whose meters move all
// the time, on the real frame clock, until the script has measured and ends it (at most 10 min).
TestCase {
    name: "ConsoleCpu"
    when: windowShown

    readonly property int strips: 8
    property real phase: 0

    Timer {
        id: levels
        interval: 16
        repeat: true
        onTriggered: {
            phase += 0.05
            for (let i = 0; i < strips; ++i)
                Fixture.feedLevel(201 + i, 0.3 + 0.3 * Math.abs(Math.sin(phase + i)))
        }
    }

    function test_console() {
        const apps = []
        for (let i = 0; i < strips; ++i) apps.push({pid: 201 + i, name: "Player " + (i + 1), playing: true})
        Fixture.addDevice("speakers", "Built-in Speakers", "Acme Audio", true)
        Fixture.listApps(apps)
        for (const app of apps) Mixer.toggleTapForPID(app.pid)
        Fixture.settle()
        FrameTicker.manual = false
        Windows.open("command-center")
        const window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = 1400
        window.height = 800
        levels.start()
        wait(1000)
        console.log("console-cpu: ready")
        wait(600000)
        levels.stop()
    }
}
