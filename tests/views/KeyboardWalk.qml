import QtQuick
import Tessaphone.Testing

// Goes through a window's controls with Tab as a keyboard user does, from its first control
// round to it again, and checks at each stop what such a user needs: the control is shown whole
// with its focus ring inside every view that clips it, it looks focused (its picture differs from the same control
// without the focus), it has a name a screen reader can read, and it comes after the stop before
// in reading order. Then goes back with Shift+Tab and expects the same stops in reverse.
//
//   const stops = walk.through(testCase, window)   // [{ item, name }] in Tab order
//   walk.through(testCase, window, sheet.contentItem)   // from inside a pop-up
QtObject {
    // The child of `ancestor` that holds `item` (or is it).
    function childHolding(ancestor, item) {
        let at = item
        while (at && at.parent !== ancestor) at = at.parent
        return at
    }

    function ancestors(item) {
        const chain = []
        for (let at = item; at; at = at.parent) chain.push(at)
        return chain
    }

    function sceneBox(item) {
        const at = item.mapToItem(null, 0, 0)
        return { x: at.x, y: at.y, right: at.x + item.width, bottom: at.y + item.height }
    }

    // Whether `later` is read after `earlier`: the two branches of their nearest common
    // ancestor that hold them are compared on screen, a branch entirely below (or entirely to
    // the right, in the same band) is read later. Columns side by side are read one after the
    // other, as a page is.
    function readAfter(earlier, later) {
        const above = ancestors(earlier)
        let common = later
        while (common && above.indexOf(common) < 0) common = common.parent
        // A control that holds others (a strip) is read before them.
        if (common === earlier) return true
        if (!common || common === later) return false
        const a = sceneBox(childHolding(common, earlier))
        const b = sceneBox(childHolding(common, later))
        const slack = 1
        if (b.y >= a.bottom - slack) return true
        if (b.bottom <= a.y + slack) return false
        if (b.x >= a.right - slack) return true
        if (b.right <= a.x + slack) return false
        // The branches overlap: the items themselves decide.
        const p = sceneBox(earlier), q = sceneBox(later)
        return q.y >= p.bottom - slack || (q.y > p.y - slack && q.x >= p.right - slack)
    }

    // The stops' description for failure messages.
    function describe(item) {
        return (item.objectName || String(item)) + " \"" + Fixture.accessibleName(item) + "\""
    }

    // The control and its focus ring, which lies a pixel outside it, inside the window and inside
    // every view that clips it.
    function checkShown(test, item, window) {
        const inner = sceneBox(item)
        const ring = 1
        const box = { x: inner.x - ring, y: inner.y - ring, right: inner.right + ring, bottom: inner.bottom + ring }
        // Layouts place items at fractional positions.
        const slack = 0.01
        test.verify(box.x >= -slack && box.y >= -slack && box.right <= window.width + slack
                    && box.bottom <= window.height + slack, describe(item) + " with its ring inside the window")
        for (let at = item.parent; at; at = at.parent) {
            if (!at.clip) continue
            const view = sceneBox(at)
            test.verify(box.x >= view.x - slack && box.y >= view.y - slack && box.right <= view.right + slack
                        && box.bottom <= view.bottom + slack,
                        describe(item) + " shown whole with its ring in " + (at.objectName || String(at)) + ": "
                        + JSON.stringify(box) + " in " + JSON.stringify(view))
        }
    }

    function checkMarked(test, item, window) {
        test.verify(Fixture.render(window))
        const focused = Fixture.pictureDigest(item)
        // The focus goes back to the view around the control, which draws no mark for it.
        item.focus = false
        test.verify(window.activeFocusItem !== item)
        test.verify(Fixture.render(window))
        const plain = Fixture.pictureDigest(item)
        item.forceActiveFocus(Qt.TabFocusReason)
        test.verify(Fixture.render(window))
        test.verify(focused !== "" && focused !== plain, describe(item) + " looks focused")
    }

    // Takes the focus back to `start`, the start of the window's Tab order unless given: its
    // content's loader.
    function restart(window, start) {
        start = start || window.contentItem.children[0]
        // A control in a view of its own would keep that view's focus: let go of it first.
        if (window.activeFocusItem) window.activeFocusItem.focus = false
        start.focus = false
        start.forceActiveFocus()
    }

    function through(test, window, start) {
        restart(window, start)
        const stops = []
        const most = 300
        for (let i = 0; i < most; ++i) {
            test.keyClick(Qt.Key_Tab)
            const item = window.activeFocusItem
            test.verify(item && item !== window.contentItem && item !== window.contentItem.children[0]
                        && item !== start, "Tab reaches a control")
            if (stops.length > 0 && item === stops[0].item) break
            test.verify(stops.every((stop) => stop.item !== item), describe(item) + " reached twice before the first again")
            test.verify(item.visible, describe(item) + " visible")
            const name = Fixture.accessibleName(item)
            test.verify(name.length > 0, (item.objectName || String(item)) + " has a name")
            checkShown(test, item, window)
            checkMarked(test, item, window)
            if (stops.length > 0) {
                const before = stops[stops.length - 1].item
                test.verify(readAfter(before, item), describe(item) + " comes after " + describe(before))
            }
            stops.push({ item: item, name: name })
        }
        test.verify(stops.length < most, "Tab comes back to the first control")
        // Shift+Tab: the same stops, backwards.
        for (let i = stops.length - 1; i >= 0; --i) {
            test.keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            test.compare(describe(window.activeFocusItem), describe(stops[i].item), "Shift+Tab, stop " + i)
        }
        return stops
    }
}
