import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// The detail pane's scrolling column of cards: spacing 12, inset 16 on every side, a vertical
// scroll bar while the cards are taller than the pane. Nothing in it animates.
ScrollView {
    id: scroller

    default property alias content: column.data
    readonly property alias column: column

    contentWidth: availableWidth
    ScrollBar.vertical: ViewScrollBar {
        objectName: "detailScrollBar"
        Accessible.name: "Channel settings"
        parent: scroller
        x: scroller.width - width
        y: scroller.topPadding
        height: scroller.availableHeight
    }

    // The cards take the pane's width: nothing scrolls sideways, so the sideways bar never shows; a
    // screen reader still lists it (a scroll bar cannot be left out), under a name of its own.
    ScrollBar.horizontal: ScrollBar {
        policy: ScrollBar.AlwaysOff
        Accessible.name: "Channel settings, sideways"
    }

    FocusScroll { flickable: scroller.contentItem }

    Column {
        id: column
        objectName: "panelColumn"
        x: 16
        y: 16
        width: scroller.availableWidth - 32
        spacing: 12
        bottomPadding: 16
    }
}
