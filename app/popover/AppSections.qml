import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Popover

// The application list in its sections (Playing, Recently Active, Idle), each under its header;
// rows are built as they scroll into view.
ListView {
    id: list

    required property PopoverAppList appList
    required property var outputDevices

    model: appList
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
        count: list.appList.sectionCounts[section] || 0
        extraTopPadding: list.appList.firstSection === section ? 0 : 6
    }

    delegate: AppRowSlot {
        appList: list.appList
        outputDevices: list.outputDevices
    }
}
