import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// The application list in its sections (Playing, Recently Active, Idle), each under its header;
// rows are built as they scroll into view. Tab goes through every row in the list's order, also
// rows not built yet, and scrolls the control it reaches into view (with its section's header
// as it enters a section's first row); a row that is rebuilt (a tap change makes a new row) gets
// the keyboard focus back on the control that had it.
// The list stands in an item rather than at the root of this file: there its own `section` group
// would be the context's property "section", and a list hands a header it uses again for another
// section its new section through that, not through the header's own property, so the header
// kept the title it was first made with.
Item {
    id: sections

    required property PopoverAppList appList
    required property var outputDevices

    ListView {
        id: list
        objectName: "appSections"
        anchors.fill: parent

        model: sections.appList
        // No current row: a current item would be kept alive off screen.
        currentIndex: -1
        spacing: 2
        topMargin: 6
        bottomMargin: 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ViewScrollBar {
            objectName: "listScrollBar"
            Accessible.name: "Application list"
        }

        section.property: "section"
        section.criteria: ViewSection.FullString
        section.delegate: SectionHeader {
            required property string section
            objectName: "sectionHeader"
            width: ListView.view.width
            title: section
            count: sections.appList.sectionCounts[section] || 0
            extraTopPadding: sections.appList.firstSection === section ? 0 : 6
        }

        delegate: AppRowSlot {
            appList: sections.appList
            outputDevices: sections.outputDevices
            Component.onCompleted: list.offerFocus(this)
        }

        ListTabOrder { list: list }
        // A screen reader reads the rows in the order the list shows them, not in the order it
        // built them.
        ReadingOrder { container: list.contentItem }
        FocusScroll { flickable: list }

        // The control that has the keyboard focus in a row: { slot, pid, name } (its objectName).
        property var keptFocus: null
        property Item focusedItem: null

        function slotOf(item) {
            for (let at = item; at; at = at.parent) {
                if (at.parent === list.contentItem) return at.rowIdentity !== undefined ? at : null
            }
            return null
        }
        // Whether the focus fell back to the list or above it: its row went away.
        function focusLost() {
            for (let at = list; at; at = at.parent) {
                if (at === focusedItem) return true
            }
            return false
        }
        function named(item, name) {
            if (item.objectName === name) return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = named(item.children[i], name)
                if (found) return found
            }
            return null
        }
        function offerFocus(slot) {
            if (!keptFocus || slot === keptFocus.slot || slot.pid !== keptFocus.pid || !focusLost()) return
            const control = named(slot, keptFocus.name)
            if (control) control.forceActiveFocus(Qt.TabFocusReason)
        }

        Connections {
            target: list.Window.window
            function onActiveFocusItemChanged() { list.noteFocus(list.Window.window.activeFocusItem) }
        }

        function noteFocus(item) {
            focusedItem = item
            if (!focusedItem) return
            const slot = slotOf(focusedItem)
            if (slot) {
                keptFocus = focusedItem.objectName !== "" ? { slot: slot, pid: slot.pid, name: focusedItem.objectName } : null
            } else if (focusLost()) {
                if (!keptFocus) return
                const rows = list.contentItem.children
                for (let i = 0; i < rows.length; ++i) {
                    if (rows[i].rowIdentity !== undefined) offerFocus(rows[i])
                }
            } else {
                keptFocus = null
            }
        }
    }
}
