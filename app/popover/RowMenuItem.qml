import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// One item of a row menu: its text (plain, as given) followed by a checkmark when `marked`; or,
// with `sectionTitle`, a title over a group of items that cannot be chosen.
MenuItem {
    id: item
    property bool marked: false
    property bool sectionTitle: false

    enabled: !sectionTitle
    implicitHeight: 22
    leftPadding: 8
    rightPadding: 8
    indicator: null
    arrow: null

    contentItem: RowLayout {
        spacing: 6
        PlainText {
            Layout.fillWidth: true
            text: item.text
            font.pixelSize: item.sectionTitle ? 10 : 12
            font.weight: item.sectionTitle ? Font.DemiBold : Font.Normal
            color: item.sectionTitle ? AppRowRules.faded(Theme.secondary, 0.9)
                 : item.enabled ? Theme.primary : AppRowRules.faded(Theme.primary, 0.5)
            elide: Text.ElideRight
        }
        Icon {
            visible: item.marked
            name: "checkmark"
            size: 10
            color: Theme.primary
        }
    }
    background: Rectangle {
        radius: 4
        color: item.highlighted ? AppRowRules.faded(Theme.palette.accent, 0.6) : "transparent"
    }
}
