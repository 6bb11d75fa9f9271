import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// The console's strip meters: one shared ticker for every strip, frames drawn only while a level
// moves, meter state kept per channel, and what the software renderer repaints at each frame.
ConsoleTestCase {
    id: testCase
    name: "ConsoleMeters"

    FrameListener {
        id: slowListener
        property int frames: 0
        slow: true
        onFrame: frames += 1
    }

    function test_aSlowListenerGetsAFrameEveryTenthOfASecond() {
        slowListener.frames = 0
        slowListener.active = true
        compare(FrameTicker.interval, 100, "only slow listeners: the slow pace")
        for (let i = 0; i < 12; ++i) FrameTicker.step(1 / 60)
        compare(slowListener.frames, 2)
        slowListener.active = false
        compare(FrameTicker.interval, 0)
    }

    function test_oneTickerServesEveryStripAndStopsWhileTheyRest() {
        tap([101, 102, 103])
        const view = open()
        compare(FrameTicker.interval, 0, "every meter at rest: the ticker asks for no frame")
        Fixture.feedLevel(102, 0.8)
        compare(FrameTicker.interval, 16, "a level arrives: the fast pace at once")
        FrameTicker.step(0.1)
        const meter = find(strip(view, 102), "meter")
        verify(meter.smoothLevel > 0.5)
        // The engine's peak falls to nothing, then the meter falls until it shows nothing.
        for (let i = 0; i < 120 && strip(view, 102).peak > 0; ++i) Fixture.feedLevel(102, 0)
        compare(strip(view, 102).peak, 0)
        let frames = 0
        while (FrameTicker.interval !== 0 && frames < 600) { FrameTicker.step(1 / 60); ++frames }
        compare(FrameTicker.interval, 0, "dark and silent again: no frames")
        verify(meter.resting)
        verify(meter.smoothLevel * meter.height <= 1 && meter.peakLevel <= 0.01, "nothing lit: " + meter.smoothLevel)
        verify(frames > 60, "the fall and the held peak ran their course first: " + frames)
        Fixture.feedLevel(101, 0.5)
        compare(FrameTicker.interval, 16)
        close()
        compare(FrameTicker.interval, 0, "no meter shown: stopped")
    }

    // Frames the console's window draws in real time, with the ticker on its own clock.
    function countFrames(milliseconds) {
        let frames = 0
        const count = function() { ++frames }
        window.afterAnimating.connect(count)
        wait(milliseconds)
        window.afterAnimating.disconnect(count)
        return frames
    }

    // The redraws `meter` asks for over the next `count` frames of the ticker (on its own clock).
    function redrawsOverFrames(meter, count) {
        const before = meter.redraws
        let frames = 0
        const counter = function() { ++frames }
        FrameTicker.frame.connect(counter)
        try {
            tryVerify(() => frames >= count, 10000, "the ticker runs")
        } finally {
            FrameTicker.frame.disconnect(counter)
        }
        return meter.redraws - before
    }

    function test_aConsoleAtRestDrawsNoFrame() {
        tap([101, 102, 103, 104])
        Mixer.toggleMute(103)
        const view = open()
        FrameTicker.manual = false
        // The pointer rests over a strip: hover state is decided once, not again at every frame.
        mouseMove(strip(view, 101), 60, 70)
        tryCompare(view, "hoveredPID", 101)
        let hoverChanges = 0
        const countHover = function() { ++hoverChanges }
        view.hoveredPIDChanged.connect(countHover)
        try {
            // (Whatever the opening left to draw is drawn first.)
            tryVerify(() => countFrames(400) === 0, 5000, "levels at rest: no frame drawn")
            verify(!FrameTicker.running)
            Fixture.feedLevel(101, 0.8)
            Fixture.feedLevel(103, 0.8)
            verify(FrameTicker.running, "a level change starts the ticker")
            let drew = false
            tryVerify(() => drew || (drew = countFrames(200) > 0), 10000, "a moving level draws frames")
            // A muted channel's level moves nothing: its meter rests.
            verify(find(strip(view, 103), "meter").resting)
            // Once the bar has risen and holds steady it moves by less than a pixel: no frames,
            // although the ticker still runs for the level that is there.
            const meter = find(strip(view, 101), "meter")
            // Counted in the ticker's frames, not in wall time: on a busy machine a stretch of
            // wall time can pass without a single frame while the bar is still on its way. Once
            // seen still, it stays seen (tryVerify asks its question once more at the end).
            let still = false
            tryVerify(() => still || (still = redrawsOverFrames(meter, 30) === 0), 30000, "the bar holds still")
            tryVerify(() => countFrames(300) === 0, 3000, "a steady level draws no frame")
            compare(hoverChanges, 0, "frames under a resting pointer change no hover state")
        } finally {
            view.hoveredPIDChanged.disconnect(countHover)
            FrameTicker.manual = true
        }
    }

    function test_metersPaintWhatLiesBeneathThemExactly_data() {
        return Theme.choices.map(choice => ({tag: choice, choice: choice}))
    }

    // In software a meter paints the strip and window colours and its own backdrop under its bars
    // itself, so that the renderer repaints nothing beneath them at each frame: each strip must
    // look exactly as it does when the renderer paints what lies beneath. Selected, hovered,
    // recording and muted strips, bars past the top included.
    function test_metersPaintWhatLiesBeneathThemExactly(data) {
        Theme.choice = data.choice
        tap([101, 102, 103, 104])
        Mixer.selectedConsolePID = 101
        Mixer.toggleRecording(103)
        Mixer.toggleMute(104)
        const view = open()
        mouseMove(strip(view, 102), 60, 70)
        tryCompare(view, "hoveredPID", 102)
        const levels = {101: 0.9, 102: 1.5, 103: 0.5, 104: 0.7}
        for (const pid in levels) Fixture.feedLevel(Number(pid), levels[pid])
        for (let i = 0; i < 30; ++i) FrameTicker.step(1 / 60)
        Fixture.render(view)

        const software = GraphicsInfo.api === GraphicsInfo.Software
        const covered = {}
        for (const pid in levels) {
            const meter = find(strip(view, Number(pid)), "meter")
            if (pid !== "104") verify(meter.smoothLevel > 0.3, pid + ": lit")
            if (software) verify(meter.coversBeneath, pid + ": the meter paints what lies beneath its bars")
            covered[pid] = Fixture.pictureDigest(strip(view, Number(pid)))
            verify(covered[pid] !== "")
        }
        verify(Fixture.saveImage(find(view, "strips"), "console-meters-covered-" + data.tag) !== "")
        for (const pid in levels) {
            const meter = find(strip(view, Number(pid)), "meter")
            meter.beneath = []
            verify(!meter.coversBeneath)
        }
        Fixture.render(view)
        verify(Fixture.saveImage(find(view, "strips"), "console-meters-uncovered-" + data.tag) !== "")
        for (const pid in levels)
            compare(Fixture.pictureDigest(strip(view, Number(pid))), covered[pid], "strip " + pid + " looks the same")
    }

    // A moving meter repaints its own strip's area, not the selected channel's cards beside it:
    // the equaliser's curve in particular (a layer would be drawn again at every frame).
    function test_aMovingMeterRepaintsNothingOfTheCards() {
        if (GraphicsInfo.api !== GraphicsInfo.Software) skip("what is painted is known from the software renderer")
        tap([101, 102])
        Mixer.selectedConsolePID = 101
        const view = open()
        const curve = find(view, "curveArea")
        verify(curve !== null && curve.visible && curve.height > 0, "the equaliser's curve is shown")
        const sceneBox = (item) => item.mapToItem(null, 0, 0, item.width, item.height)
        const meter = sceneBox(find(strip(view, 102), "meter"))
        const cards = sceneBox(find(view, "detailPane"))
        for (let frame = 0; frame < 5; ++frame) {
            Fixture.feedLevel(102, frame % 2 ? 0.4 : 0.9)
            FrameTicker.step(1 / 60)
            verify(Fixture.render(view))
            const painted = Fixture.lastPainted(view)
            verify(painted.some(rect => overlap(rect, meter)), "frame " + frame + ": the meter moved")
            const stray = painted.filter(rect => overlap(rect, cards))
            compare(stray.length, 0, "frame " + frame + ": painted in the cards: " + JSON.stringify(stray))
        }
    }

    function test_meterStateIsKeptPerPidWhileTapped() {
        tap([101, 102, 103, 104, 105, 106])
        const view = open()
        window.width = 860
        tryCompare(view, "width", 860)
        Fixture.feedLevel(101, 0.9)
        for (let i = 0; i < 10; ++i) FrameTicker.step(1 / 60)
        const shown = find(strip(view, 101), "meter").smoothLevel
        verify(shown > 0.5)

        const strips = find(view, "strips")
        strips.cacheBuffer = 0
        strips.positionViewAtEnd()
        Fixture.render(view)
        tryVerify(() => strip(view, 101) === null, 2000, "the first strip was scrolled out and dropped")
        strips.positionViewAtBeginning()
        Fixture.render(view)
        compare(find(strip(view, 101), "meter").smoothLevel, shown, "built again with the values it showed")

        Mixer.toggleTapForPID(101)
        Fixture.settle()
        Mixer.toggleTapForPID(101)
        Fixture.settle()
        Fixture.render(view)
        compare(find(strip(view, 101), "meter").smoothLevel, 0, "tapped anew: the meter starts from zero")
    }
}
