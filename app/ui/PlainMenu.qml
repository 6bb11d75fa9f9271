import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A pop-up menu drawn dark like the windows, whatever the theme: its items are PlainMenuItems
// (texts shown as they are) and its separators PlainMenuSeparators. A screen reader calls the open
// menu by its `title`, shown nowhere.
Menu {
    id: menu
    padding: 4
    // As wide as its widest item (160 at least), never wider than the window it opens in: only
    // there do labels elide, and an item whose label is cut shows it whole as a tooltip.
    readonly property real widestItem: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const item = itemAt(i)
            if (item) widest = Math.max(widest, item.implicitWidth)
        }
        return widest
    }
    readonly property real roomWidth: parent && parent.Window.width > 0 ? parent.Window.width - 16 : Infinity
    implicitWidth: Math.min(roomWidth, Math.max(160, widestItem + leftPadding + rightPadding))

    background: Rectangle {
        objectName: "menuBackground"
        implicitWidth: 160
        color: Qt.rgba(0.17, 0.17, 0.18, 0.98)
        border.color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 0.5
        radius: 6
    }
    delegate: PlainMenuItem {}

    // When the menu closes (an item chosen, or Escape), the keyboard focus goes back to the button
    // that opened it (the item it pops up from), else to the control that had it, so that the next
    // Tab goes on from there rather than from the window's start. A focus that came from the
    // keyboard comes back as one, with its ring.
    property Item focusBack: null
    property bool focusBackShown: false
    onAboutToShow: {
        // The menu's own item, which a screen reader reads, is the one its background stands in.
        if (background && background.parent) background.parent.Accessible.name = title
        const window = parent ? parent.Window.window : null
        const focused = window ? window.activeFocusItem : null
        focusBack = parent && parent.activeFocusOnTab ? parent : focused
        focusBackShown = focused !== null && focused === focusBack && focused.visualFocus === true
    }
    onClosed: {
        const back = focusBack
        focusBack = null
        if (back && back.visible && back.enabled)
            back.forceActiveFocus(focusBackShown ? Qt.TabFocusReason : Qt.PopupFocusReason)
    }
}
