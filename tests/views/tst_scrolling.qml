import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Popover
import Tessaphone.Testing

// Scrolling the mixer window's list, the console's card column and its strips row with the wheel
// while the pointer passes over sliders: the views scroll, no setting changes; and the lists show
// scroll indicators whenever more is there than fits.
TestCase {
    id: testCase
    name: "Scrolling"
    when: windowShown
    visible: true
    width: 360
    height: 520

    Component {
        id: popoverComponent
        AudioMixerPopover { width: 360; height: 520 }
    }

    property var popover: null
    property var window: null

    function initTestCase() {
        Fixture.addDevice("speakers", "Speakers", "Tessaphone Tests", true)
    }

    function cleanup() {
        if (popover) popover.destroy()
        popover = null
        if (window && window.visible) {
            window.close()
            tryCompare(window.contentItem.children[0], "item", null)
        }
        for (let i = 0; i < 13; ++i) if (Mixer.isTapped(700 + i)) Mixer.toggleTapForPID(700 + i)
        Mixer.selectedConsolePID = null
        Fixture.listApps([])
        Fixture.resetSettings()
        Fixture.settle()
    }

    // `count` playing applications, all tapped.
    function listTapped(count) {
        const apps = []
        for (let i = 0; i < count; ++i) apps.push({ pid: 700 + i, name: "App " + i, bundle: "org.app" + i, playing: true })
        Fixture.listApps(apps)
        for (const app of apps) Mixer.toggleTapForPID(app.pid)
        Fixture.settle()
    }

    // Everything a slider could write, as one text.
    function settings() {
        const kept = []
        for (let i = 0; i < 13; ++i) kept.push(Fixture.storedSettings(700 + i))
        return JSON.stringify([Mixer.masterVolume, kept])
    }

    function child(root, name) {
        const item = findChild(root, name)
        verify(item, name)
        return item
    }

    // Turns the wheel `notches` times over the middle of `item` (negative: towards the end).
    function turnWheel(item, notches, horizontal) {
        for (let i = 0; i < Math.abs(notches); ++i) {
            const delta = notches < 0 ? -120 : 120
            mouseWheel(item, item.width / 2, item.height / 2, horizontal ? delta : 0, horizontal ? 0 : delta)
            wait(20)
        }
    }

    function showsIndicator(bar) {
        return bar.visible && bar.policy === ScrollBar.AlwaysOn && bar.contentItem.visible && bar.contentItem.opacity > 0
               && bar.contentItem.height > 0
    }

    function openConsole(width) {
        Windows.open("command-center")
        window = Windows.window("command-center")
        tryCompare(window, "visible", true)
        window.width = width
        window.height = 700
        const view = window.contentItem.children[0].item
        verify(view !== null)
        Fixture.render(view)
        return view
    }

    function test_theWheelOverTheListsSlidersScrollsTheListOnly() {
        listTapped(13)
        popover = createTemporaryObject(popoverComponent, testCase)
        Fixture.render(popover)
        const list = child(popover, "appSections")
        const before = settings()
        // Over the first row's volume slider, then over whatever slider comes under the pointer.
        const slider = child(child(popover, "appRow700-true"), "volumeSlider")
        const at = slider.mapToItem(testCase, slider.width / 2, slider.height / 2)
        for (let i = 0; i < 6; ++i) {
            mouseWheel(testCase, at.x, at.y, 0, -120)
            wait(20)
        }
        tryVerify(() => list.contentY > 0, 2000, "the list scrolled")
        // Back at the top, over the balance slider of an open row; the rows under the pointer
        // change as the list moves, so the wheel turns at a point of the window.
        list.positionViewAtBeginning()
        const row = child(popover, "appRow700-true")
        row.isEQExpanded = true
        Fixture.render(popover)
        const balance = child(row, "balanceSlider")
        verify(balance.visible && balance.width > 0)
        const over = balance.mapToItem(testCase, balance.width / 2, balance.height / 2)
        for (const delta of [-120, -120, -120, 120, 120]) {
            mouseWheel(testCase, over.x, over.y, 0, delta)
            wait(20)
        }
        compare(settings(), before, "no setting changed")
    }

    // The gate switched on by a click at the list's lower edge: its threshold line opens under
    // the switch and the list scrolls it into view whole, as a focused control would be.
    function test_theGateSwitchedOnAtTheListsEdgeShowsItsThresholdLineWhole() {
        listTapped(13)
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Mixer.setNoiseGate(712, false, -60)
            popover = createTemporaryObject(popoverComponent, testCase)
            Fixture.render(popover)
            const list = child(popover, "appSections")
            list.positionViewAtEnd()
            Fixture.render(popover)
            const row = child(popover, "appRow712-true")
            row.isEQExpanded = true
            Fixture.render(popover)
            const gate = child(row, "gateSwitch")
            // The switch just inside the list's lower edge.
            list.contentY += gate.mapToItem(list, 0, gate.height).y - (list.height - 2)
            Fixture.render(popover)
            const switchBottom = gate.mapToItem(list, 0, gate.height).y
            verify(switchBottom <= list.height && switchBottom > list.height - 4, "the switch at the edge: " + switchBottom)

            mouseClick(gate)
            verify(Fixture.appRow(712).noiseGateEnabled, "the gate is on")
            const slider = child(row, "gateThresholdSlider")
            tryVerify(() => slider.visible)
            const line = slider.parent
            tryVerify(() => {
                const top = line.mapToItem(list, 0, 0).y
                return top >= 0 && top + line.height <= list.height
            }, 2000, "the threshold line shows whole in the list")
            Fixture.render(popover)
            verify(Fixture.saveImage(popover, "gate-line-shown-" + choice) !== "")
            popover.destroy()
            popover = null
        }
    }

    function test_theListShowsItsIndicatorWhenRowsAreHidden() {
        listTapped(1)
        popover = createTemporaryObject(popoverComponent, testCase)
        Fixture.render(popover)
        const bar = child(popover, "listScrollBar")
        verify(!showsIndicator(bar), "one row fits: no indicator")
        popover.destroy()
        popover = null
        cleanup()

        listTapped(10)
        popover = createTemporaryObject(popoverComponent, testCase)
        Fixture.render(popover)
        const longBar = child(popover, "listScrollBar")
        verify(showsIndicator(longBar), "ten rows: the indicator shows before any scrolling")
        // It is drawn: the thumb is lighter than the window behind it.
        const thumb = longBar.contentItem.mapToItem(popover, longBar.contentItem.width / 2, longBar.contentItem.height / 2)
        Fixture.render(popover)
        const drawn = Fixture.pixel(popover.Window.window, Math.round(thumb.x), Math.round(thumb.y))
        verify(drawn.hslLightness > Theme.popoverBackground.hslLightness + 0.1, "thumb drawn: " + drawn)
        verify(Fixture.saveImage(popover, "scrolling-popover-ten-rows") !== "")
    }

    function test_theWheelOverTheCardsSlidersScrollsTheColumnOnly() {
        listTapped(1)
        Mixer.setNoiseGate(700, true, -40)
        Fixture.settle()
        Mixer.selectedConsolePID = 700
        const view = openConsole(1100)
        const column = child(view, "detailScroll").contentItem
        const bar = child(view, "detailScrollBar")
        verify(showsIndicator(bar), "the card column shows it has more below")
        const before = settings()
        for (const name of ["thresholdSlider", "stereoWidthBlock", "crossfeedBlock"]) {
            const target = child(view, name)
            const start = column.contentY
            turnWheel(target, -2)
            // The wheel flicks the column, which moves over the frames that follow.
            tryVerify(() => column.contentY !== start || column.atYEnd, 5000, name + ": the column scrolled")
        }
        tryVerify(() => column.contentY > 0, 2000)
        turnWheel(child(view, "crossfeedBlock"), 1)
        compare(settings(), before, "no setting changed")
        verify(Fixture.saveImage(window, "scrolling-console-cards") !== "")
    }

    function test_aVerticalWheelOverTheStripsScrollsTheRowSideways() {
        listTapped(8)
        const view = openConsole(700)
        const strips = child(view, "strips")
        verify(strips.contentWidth > strips.width, "more strips than fit")
        const before = settings()
        // Over the first strip's pan slider, at a point of the window: the strips move on.
        const pan = child(child(view, "strip-700"), "panSlider")
        const over = pan.mapToItem(view, pan.width / 2, pan.height / 2)
        for (let i = 0; i < 3; ++i) {
            mouseWheel(view, over.x, over.y, 0, -120)
            wait(20)
        }
        tryVerify(() => strips.contentX > strips.originX - strips.leftMargin, 2000, "the row scrolled along")
        const along = strips.contentX
        // The middle of the row is over some strip's volume slider wherever the row stands.
        turnWheel(strips, -40)
        verify(strips.contentX > along)
        compare(strips.contentX, strips.originX + strips.contentWidth + strips.rightMargin - strips.width, "stops at the end")
        turnWheel(strips, 40)
        compare(strips.contentX, strips.originX - strips.leftMargin, "and back at the start")
        compare(settings(), before, "no pan, no volume changed")
    }

    // With the software renderer a meter that the list has scrolled wholly out of view must not
    // draw: its marks would stay on the window around the list (the picture is drawn afresh, with
    // whatever lies under and over the list).
    function test_aMeterScrolledOutOfTheListDrawsNothingOutsideIt() {
        listTapped(13)
        popover = createTemporaryObject(popoverComponent, testCase)
        Fixture.render(popover)
        const list = child(popover, "appSections")
        // The list moves on until the first row's meter (with its glow) lies wholly above it,
        // under the master volume, while the rest of the row is still shown.
        const row = child(popover, "appRow700-true")
        const bar = child(row, "levelBar")
        list.contentY = bar.mapToItem(list.contentItem, 0, bar.height).y + 2
        Fixture.render(popover)
        const listTop = list.mapToItem(popover, 0, 0).y
        verify(bar.mapToItem(popover, 0, bar.height).y < listTop, "the meter is out of the list")
        verify(row.mapToItem(popover, 0, row.height).y > listTop + 10, "its row is still shown")
        const before = Fixture.pixels(bar)
        verify(before.length > 0)

        Fixture.feedLevel(700, 0.9)
        for (let i = 0; i < 10; ++i) FrameTicker.step(1 / 60)
        verify(child(row, "levelMeter").smoothLevel > 0.5, "the meter moved")
        const after = Fixture.pixels(bar)
        let changed = 0
        for (let i = 0; i < before.length; ++i) if (!Qt.colorEqual(before[i], after[i])) ++changed
        compare(changed, 0, "pixels outside the list changed")
        verify(Fixture.saveImage(popover, "scrolling-popover-meter-out-of-view") !== "")
    }
}
