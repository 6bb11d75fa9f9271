import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// The application list in its sections (Playing, Recently Active, Idle), each under its header;
// rows are built as they scroll into view.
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
        ScrollBar.vertical: ViewScrollBar { objectName: "listScrollBar" }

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
        }
    }
}
