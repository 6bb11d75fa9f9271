import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Ui
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "SharedControls"
    when: windowShown
    visible: true
    width: 360
    height: 240

    Rectangle {
        anchors.fill: parent
        color: Theme.popoverBackground
    }

    Column {
        x: 10
        y: 10
        spacing: 8

        ValueSlider {
            id: slider
            width: 200
            from: 0
            to: 1
            source: model.value
            accessibleName: "Volume"
            onUserMoved: (value) => { model.writes.push(value); model.value = Math.round(value * 10) / 10 }
        }
        PlainButton {
            id: button
            text: "Press"
            toolTip: "Presses the thing"
            width: 80
            height: 24
            onClicked: model.clicks += 1
        }
        Divider { width: 200 }
        Row {
            spacing: 6
            Icon { id: knownIcon; name: "speaker.wave.2.fill"; size: 24; color: Theme.palette.accent }
            Icon { id: gradientIcon; name: "slider.horizontal.3"; size: 24; color: Theme.palette.gradientStart; gradientEnd: Theme.palette.gradientEnd }
            Icon { id: unknownIcon; name: "not.a.symbol"; size: 24; color: Theme.secondary }
            ApplicationIcon { id: outsideIcon; source: "https://example.com/icon.png"; width: 24; height: 24 }
        }
        GradientText {
            id: title
            text: "Tessaphone <b>Mixer</b>"
            font.pixelSize: Theme.title3Size
            font.bold: true
            startColor: Theme.palette.gradientStart
            endColor: Theme.palette.gradientEnd
        }
        PlainText { id: plain; text: "<b>Bold?</b> &amp;"; font.pixelSize: Theme.captionSize; color: Theme.secondary }
    }

    QtObject {
        id: model
        property real value: 0.5
        property var writes: []
        property int clicks: 0
    }

    FrameListener {
        id: listener
        property var times: []
        onFrame: (time) => times.push(time)
    }

    function init() {
        model.value = 0.5
        model.writes = []
        model.clicks = 0
    }

    function test_sliderWritesOnlyOnUserMoves() {
        // A change from the controller is shown, never written back.
        model.value = 0.8
        compare(slider.value, 0.8)
        compare(model.writes.length, 0)
        // Qt clamps a value beyond the range for display; the controller keeps its own.
        model.value = 1.7
        compare(slider.value, 1)
        compare(model.value, 1.7)
        compare(model.writes.length, 0)
        model.value = 0.5

        mouseClick(slider, slider.leftPadding + slider.availableWidth * 0.25, slider.height / 2)
        verify(model.writes.length >= 1, "a click writes")
        verify(Math.abs(model.writes[model.writes.length - 1] - 0.25) < 0.06)
        // The slider shows what the controller kept (rounded here), not its own position.
        compare(slider.value, model.value)

        const before = model.writes.length
        slider.forceActiveFocus()
        keyClick(Qt.Key_Right)
        compare(model.writes.length, before + 1, "a key writes")
        compare(slider.value, model.value)
    }

    // A tall column of sliders in a view that scrolls, as the mixer window's list is.
    Flickable {
        id: scroller
        x: 220
        y: 10
        width: 130
        height: 100
        clip: true
        contentHeight: sliders.height
        Column {
            id: sliders
            Repeater {
                model: 10
                ValueSlider {
                    required property int index
                    objectName: "listSlider" + index
                    width: 120
                    source: 0.5
                    onUserMoved: (value) => testCase.recordWrite(value)
                }
            }
        }
    }

    function recordWrite(value) { model.writes.push(value) }

    function test_theWheelOverASliderScrollsTheViewAndWritesNothing() {
        const over = findChild(scroller, "listSlider1")
        compare(scroller.contentY, 0)
        for (const delta of [-120, -120, 120, -120]) {
            mouseWheel(over, over.width / 2, over.height / 2, 0, delta)
            wait(50)
        }
        tryVerify(() => scroller.contentY > 0, 2000, "the view scrolled")
        mouseWheel(slider, slider.width / 2, slider.height / 2, 0, 120)
        mouseWheel(slider, slider.width / 2, slider.height / 2, 0, -120)
        compare(model.writes, [], "no slider wrote")
        compare(slider.value, 0.5)
        for (let i = 0; i < 10; ++i) compare(findChild(scroller, "listSlider" + i).value, 0.5)
    }

    ValueSlider {
        id: narrowSlider
        x: 10
        y: 214
        from: -60
        to: 0
        source: -30
        onUserMoved: (value) => testCase.recordWrite(value)
    }

    function test_aSliderNeverMovesAgainstThePointer_data() {
        return [0, 1, 4, 8, 12, 13, 18, 24, 30, 60, 200].map((width) => ({tag: "width " + width, width: width}))
    }

    // Squeezed by its layout down to nothing, a slider still moves with the drag or not at all.
    function test_aSliderNeverMovesAgainstThePointer(data) {
        narrowSlider.width = data.width
        const y = narrowSlider.height / 2
        const start = Math.max(0, data.width / 2)
        for (const direction of [1, -1]) {
            model.writes = []
            mousePress(narrowSlider, start, y)
            for (let step = 1; step <= 6; ++step) mouseMove(narrowSlider, start + direction * 5 * step, y)
            mouseRelease(narrowSlider, start + direction * 30, y)
            for (let i = 1; i < model.writes.length; ++i)
                verify(direction * (model.writes[i] - model.writes[i - 1]) >= 0,
                       "a drag " + (direction > 0 ? "right" : "left") + " wrote " + model.writes)
            if (data.width >= 12) {
                verify(model.writes.length > 0, "a slider wide enough to hold takes the drag")
                verify(direction * (model.writes[model.writes.length - 1] - narrowSlider.source) > 0,
                       "it moved the way of the drag: " + model.writes)
            }
        }
    }

    function test_sliderAccessibleName() {
        compare(slider.Accessible.name, "Volume")
    }

    // What Qt's accessibility bridge does for a screen reader: it reads the range from
    // minimumValue and maximumValue, and sets `value` itself (no move follows).
    function test_aValueAScreenReaderSetsIsWrittenOnceAtTheNearestStep_data() {
        return [
            { tag: "no step", stepSize: 0, set: 0.3, written: 0.3 },
            { tag: "to the nearest step", stepSize: 0.25, set: 0.3, written: 0.25 },
            { tag: "beyond the range", stepSize: 0, set: 1.5, written: 1 },
        ]
    }
    function test_aValueAScreenReaderSetsIsWrittenOnceAtTheNearestStep(data) {
        slider.stepSize = data.stepSize
        const view = Fixture.screenReaderView(slider)
        compare(view.minimum, 0)
        compare(view.maximum, 1)
        compare(view.value, 0.5)
        verify(Fixture.setValueAsScreenReader(slider, data.set))
        tryVerify(() => model.writes.length > 0, 1000, "a value set from outside is written")
        wait(50)
        compare(model.writes.length, 1)
        fuzzyCompare(model.writes[0], data.written, 1e-9)
        // It then shows what the controller kept.
        compare(slider.value, model.value)
        slider.stepSize = 0
    }

    function test_theControllersOwnChangesAreNeverWrittenBack() {
        model.value = 0.9
        slider.to = 2
        slider.to = 0.5
        compare(slider.value, 0.5, "shown within the new range")
        slider.to = 1
        compare(slider.value, 0.9, "the controller's value again, not the clamped one")
        wait(50)
        compare(model.writes, [])
    }

    function test_aDisabledSliderTakesNoValueFromAScreenReader() {
        slider.enabled = false
        verify(Fixture.screenReaderView(slider).disabled, "it reads as disabled")
        verify(Fixture.setValueAsScreenReader(slider, 0.2))
        wait(50)
        compare(model.writes, [])
        compare(slider.value, 0.5)
        slider.enabled = true
        verify(!Fixture.screenReaderView(slider).disabled)
    }

    function test_aScreenReadersIncreaseIsAKeysMove() {
        slider.accessibleIncreaseAction()
        compare(model.writes.length, 1)
        fuzzyCompare(model.writes[0], 0.6, 1e-9)
        slider.accessibleDecreaseAction()
        compare(model.writes.length, 2)
        wait(50)
        compare(model.writes.length, 2, "nothing more once the event is done")
    }

    // Qt's accessibility bridge runs these by name for a screen reader's Press and Toggle.
    function test_aScreenReadersPressIsAClick() {
        button.accessiblePressAction()
        compare(model.clicks, 1)
        button.enabled = false
        verify(Fixture.screenReaderView(button).disabled, "it reads as disabled")
        button.accessiblePressAction()
        compare(model.clicks, 1, "a disabled button takes no press")
        button.enabled = true
    }

    PlainButton {
        id: switchButton
        property bool on: false
        checkable: true
        checked: on
        onToggled: checked = Qt.binding(() => switchButton.on)
        onClicked: { on = !on; model.clicks += 1 }
    }

    function test_aScreenReadersToggleIsAClickOnACheckableButton() {
        switchButton.accessibleToggleAction()
        compare(model.clicks, 1)
        verify(switchButton.on)
        verify(switchButton.checked)
        switchButton.accessiblePressAction()
        compare(model.clicks, 2)
        verify(!switchButton.checked)
        button.accessibleToggleAction()
        compare(model.clicks, 2, "a plain button has nothing to toggle")
    }

    function test_buttonClickTooltipAndName() {
        mouseClick(button)
        compare(model.clicks, 1)
        compare(button.Accessible.name, "Presses the thing")
        mouseMove(button, 5, 5)
        tryCompare(button.ToolTip.toolTip, "visible", true, 3000)
        compare(button.ToolTip.text, "Presses the thing")
        mouseMove(testCase, 350, 230)
    }

    function test_iconsResolveOrShowPlaceholder() {
        verify(knownIcon.resolved)
        verify(gradientIcon.resolved)
        verify(!unknownIcon.resolved)
        verify(!outsideIcon.found, "a URL is never followed")
    }

    function test_textFromOutsideStaysPlain() {
        compare(plain.textFormat, Text.PlainText)
        verify(title.implicitWidth > 0)
    }

    function test_tickerIsSteppedByHand() {
        compare(FrameTicker.manual, true)
        listener.times = []
        listener.active = true
        compare(FrameTicker.running, false, "a manual ticker never runs by itself")
        const start = FrameTicker.time
        FrameTicker.step(1 / 60)
        FrameTicker.step(1 / 60)
        compare(listener.times.length, 2)
        fuzzyCompare(listener.times[1] - start, 2 / 60, 1e-9)
        listener.active = false
        FrameTicker.step(1 / 60)
        compare(listener.times.length, 2, "an inactive listener hears nothing")
    }

    function test_motionIsZeroInTests() {
        compare(Motion.zero, true)
        compare(Motion.duration(0.3), 0)
        compare(Motion.easing(0.8), Easing.OutCubic)
        compare(Motion.easing(0.5), Easing.OutBack)
        Motion.zero = false
        compare(Motion.duration(0.3), 300)
        Motion.zero = true
    }

    function test_zz_pictureInBothPalettes() {
        for (const choice of Theme.choices) {
            Theme.choice = choice
            Fixture.render(testCase)
            verify(Fixture.saveImage(testCase, "shared-controls-" + choice) !== "")
        }
        Theme.choice = "classic"
    }
}
