import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Shell
import Tessaphone.Testing

// The console at its smallest sizes and through resizes: the card column stays where the user
// scrolled it, the equaliser's curve never shows outside it, the top row keeps its height, and
// the compressor's live reduction stays in view beside its band.
ConsoleTestCase {
    id: testCase
    name: "ConsoleSizes"

    // The console at `width` × `height` with the keyboard focus in it, laid out at that size.
    function openSized(width, height) {
        const view = open()
        resize(view, width, height)
        return view
    }

    function resize(view, width, height) {
        window.width = width
        window.height = height
        tryCompare(view, "width", width)
        tryCompare(view, "height", height)
        verify(Fixture.render(view))
    }

    function column(view) { return find(view, "detailScroll").contentItem }

    // Scrolls the card column so that `item` shows at its top.
    function reveal(view, item) {
        const flick = column(view)
        const top = item.mapToItem(flick.contentItem, 0, 0).y
        flick.contentY = Math.max(0, Math.min(top - 8, flick.contentHeight - flick.height))
        verify(Fixture.render(view))
    }

    // The column's box in the window.
    function columnBox(view) {
        const flick = column(view)
        return flick.mapToItem(null, 0, 0, flick.width, flick.height)
    }

    function tabTo(accessibleName) {
        for (let i = 0; i < 200; ++i) {
            keyClick(Qt.Key_Tab)
            verify(Fixture.render(window))
            if (Fixture.accessibleName(window.activeFocusItem) === accessibleName) return window.activeFocusItem
        }
        fail("Tab never reached \"" + accessibleName + "\"")
    }

    // What the window shows above the card column: the top row, the profiles row and the
    // selected channel's header.
    function above(view) {
        return ["header", "profilesRow", "channelHeaderBar"].map((name) => Fixture.pictureDigest(find(view, name)))
    }

    // ---- The curve ----------------------------------------------------------------------

    function test_theCurveNeverShowsOutsideTheColumn_data() {
        return [{tag: "960x640 to 860x600", from: {width: 960, height: 640}, to: {width: 860, height: 600}},
                {tag: "860x600 to 960x640", from: {width: 860, height: 600}, to: {width: 960, height: 640}}]
    }

    // The equaliser card half scrolled out of the column, its curve's line above the column's
    // top: placing it there, resizing the window (the curve drawn anew at its new width) and a
    // band's change leave what lies above the column exactly as it looks with the whole card in
    // view. Four channels, so that the detail pane's width follows the window's.
    function test_theCurveNeverShowsOutsideTheColumn(data) {
        if (GraphicsInfo.api !== GraphicsInfo.Software) skip("the software renderer is the one that drew outside")
        tap(apps.slice(0, 4).map((app) => app.pid))
        Mixer.selectedConsolePID = 101
        const view = openSized(data.to.width, data.to.height)
        const clean = {}
        clean.to = above(view)
        resize(view, data.from.width, data.from.height)
        clean.from = above(view)
        const flick = column(view)
        const curve = find(view, "curveArea")
        const lineY = () => curve.mapToItem(null, 0, curve.height / 2).y
        // The line 20 points above the column's top, the curve's lower part in view.
        const halfOut = () => {
            const top = columnBox(view).y
            verify(lineY() < top && curve.mapToItem(null, 0, curve.height).y > top + 20,
                   "the curve's line " + lineY() + " above the column's top " + top + ", its lower part in view")
        }
        flick.contentY += lineY() - columnBox(view).y + 20
        verify(Fixture.render(view))
        halfOut()
        compare(above(view), clean.from, "placed half out")
        resize(view, data.to.width, data.to.height)
        halfOut()
        compare(above(view), clean.to, "resized to " + data.to.width + "x" + data.to.height)
        verify(Fixture.saveImage(window, "console-curve-half-out-resized-" + data.to.width) !== "")
        Mixer.setEQ(101, 5, 9)
        Fixture.settle()
        verify(Fixture.render(view))
        compare(above(view), clean.to, "a band changed")
        for (const choice of Theme.choices) {
            Theme.choice = choice
            verify(Fixture.render(view))
            verify(Fixture.saveImage(window, "console-curve-half-out-changed-" + data.to.width + "-" + choice) !== "")
        }
    }

    // ---- The column through resizes and the focus ---------------------------------------

    // The keyboard took the column to the compressor, the wheel back to the equaliser: resizing
    // the window either way, or the window losing the keyboard focus and getting it back, leaves
    // the column where the wheel left it. The next key press is the keyboard's again.
    function test_resizesAndTheFocusLeaveTheColumnWhereItWas() {
        tap(apps.map((app) => app.pid))
        Mixer.setCompressor(101, Mixer.compressorPresets.find((entry) => entry.name === "Broadcast").preset)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        const view = openSized(960, 640)
        const flick = column(view)
        const advanced = tabTo("Advanced compressor for Music")
        verify(flick.contentY > 0, "the keyboard took the column to the compressor")
        // Each step waits until the wheel's flick has ended: a notch during a flick moves the
        // column less the longer a loaded machine takes between notches.
        for (let i = 0; i < 30 && flick.contentY > 0; ++i) {
            mouseWheel(flick, flick.width / 2, flick.height / 2, 0, 120)
            tryVerify(() => Fixture.render(view) && !flick.moving, 5000, "the wheel's flick ends")
        }
        tryCompare(flick, "contentY", 0, 5000, "the wheel took it back to the top")
        verify(window.activeFocusItem === advanced, "the focus stayed on Advanced")

        for (const size of [{width: 860, height: 600}, {width: 960, height: 640}]) {
            resize(view, size.width, size.height)
            compare(flick.contentY, 0, "resized to " + size.width + "x" + size.height)
        }
        Windows.open("about")
        const about = Windows.window("about")
        tryCompare(about, "visible", true)
        about.requestActivate()
        tryCompare(about, "active", true)
        window.requestActivate()
        tryCompare(window, "active", true)
        verify(Fixture.render(view))
        compare(window.activeFocusItem, advanced, "the focus came back to Advanced")
        compare(flick.contentY, 0, "the window got the focus back")
        about.close()
        window.requestActivate()
        tryCompare(window, "active", true)

        keyClick(Qt.Key_Tab)
        verify(Fixture.render(view))
        const next = window.activeFocusItem
        const box = next.mapToItem(flick, 0, 0, next.width, next.height)
        verify(box.y >= 0 && box.y + box.height <= flick.height, "Tab shows the next control: " + JSON.stringify(box))
    }

    // A band of the equaliser taken by Shift+Tab from the compressor card below it, the
    // equaliser scrolled out of view above, and moved by the keys to either end: its handle
    // stays whole in the column all the way.
    function test_aBandMovedByTheKeysStaysInView() {
        tap(apps.map((app) => app.pid))
        Mixer.selectedConsolePID = 101
        const view = openSized(960, 640)
        tabTo("Compressor preset for Music")
        reveal(view, find(view, "compressorCard"))
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        compare(Fixture.accessibleName(window.activeFocusItem), "16 kHz EQ for Music")
        const handle = find(find(view, "equalizerCard"), "bandHandle9")
        const shownWhole = (what) => {
            verify(Fixture.render(view))
            const box = handle.mapToItem(null, 0, 0, handle.width, handle.height)
            const column = columnBox(view)
            verify(box.y >= column.y && box.y + box.height <= column.y + column.height,
                   what + ": the handle " + JSON.stringify(box) + " in the column " + JSON.stringify(column))
        }
        shownWhole("taken")
        for (let i = 0; i < 24; ++i) keyClick(Qt.Key_Up)
        compare(Fixture.storedSettings(101).eq[9], 12)
        shownWhole("at +12 dB")
        for (let i = 0; i < 48; ++i) keyClick(Qt.Key_Down)
        compare(Fixture.storedSettings(101).eq[9], -12)
        shownWhole("at -12 dB")
        verify(Fixture.saveImage(window, "console-band-by-keys") !== "")
    }

    // ---- The top row --------------------------------------------------------------------

    // At the smallest size a recording sheds the titles beside the icon: the row keeps its
    // height, so nothing under it moves.
    function test_theTopRowKeepsItsHeightWhenARecordingStarts() {
        tap(apps.slice(0, 4).map((app) => app.pid))
        Mixer.recordingSaveDirectory = Fixture.scratchFolder
        Mixer.selectedConsolePID = 101
        const view = openSized(860, 600)
        const header = find(view, "header")
        const strips = find(view, "stripsPane")
        const height = header.height
        const top = strips.mapToItem(null, 0, 0).y
        verify(find(header, "titles").visible)
        Mixer.toggleRecording(101)
        Fixture.settle()
        verify(Fixture.render(view))
        verify(!find(header, "titles").visible, "the titles were shed")
        compare(header.height, height)
        compare(strips.mapToItem(null, 0, 0).y, top)
        Mixer.toggleRecording(101)
        Fixture.settle()
        verify(Fixture.render(view))
        verify(find(header, "titles").visible)
        compare(header.height, height)
        compare(strips.mapToItem(null, 0, 0).y, top)
    }

    // ---- The compressor's table ---------------------------------------------------------

    function test_theBandAndItsReductionAreInViewAtTheSmallSizes_data() {
        return [{tag: "960x640", width: 960, height: 640}, {tag: "860x600", width: 860, height: 600}]
    }

    // Nine channels leave the detail pane at its narrowest: each band's title and its live gain
    // reduction show whole, side by side, inside the card and the window; the table is no wider
    // than the card, so nothing of it waits behind a sideways scroll.
    function test_theBandAndItsReductionAreInViewAtTheSmallSizes(data) {
        tap(apps.map((app) => app.pid))
        Mixer.setCompressor(101, Mixer.compressorPresets.find((entry) => entry.name === "Broadcast").preset)
        Fixture.settle()
        Mixer.selectedConsolePID = 101
        const view = openSized(data.width, data.height)
        const comp = find(view, "compressorCard")
        reveal(view, comp)
        const table = find(comp, "gainReductionTable")
        verify(table.mapToItem(comp, table.width, 0).x <= comp.width, "the table inside the card")
        const column = columnBox(view)
        for (let band = 0; band < 3; ++band) {
            const row = find(comp, "compressorRow" + band)
            const title = find(row, "bandCell")
            const reduction = find(row, "reductionText")
            compare(title.truncated, false, "band " + band + ": " + title.text + " whole")
            compare(reduction.truncated, false)
            compare(reduction.text, "-0.0 dB")
            for (const item of [title, find(row, "reductionBar"), reduction]) {
                const box = item.mapToItem(null, 0, 0, item.width, item.height)
                verify(box.x >= column.x && box.x + box.width <= column.x + column.width
                       && box.y >= column.y && box.y + box.height <= column.y + column.height,
                       "band " + band + " " + item.objectName + " in view: " + JSON.stringify(box))
                const inTable = item.mapToItem(table, 0, 0, item.width, item.height)
                verify(inTable.x >= 0 && inTable.x + inTable.width <= table.width, item.objectName + " inside the table")
            }
            const titleBox = title.mapToItem(null, 0, 0, title.width, title.height)
            const barBox = find(row, "reductionBar").mapToItem(null, 0, 0, 60, 10)
            verify(barBox.y < titleBox.y + titleBox.height && titleBox.y < barBox.y + barBox.height,
                   "band " + band + ": its reduction on its title's line")
        }
        for (const choice of Theme.choices) {
            Theme.choice = choice
            verify(Fixture.render(view))
            verify(Fixture.saveImage(window, "console-compressor-table-" + data.tag + "-" + choice) !== "")
        }
    }
}
