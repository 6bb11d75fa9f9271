import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui

// One item of a PlainMenu: an optional emoji (in colour), its `label`, and a checkmark when
// `marked`; or, with `sectionTitle`, a title over a group of items that cannot be chosen.
// The label is shown as it is: never markup, and never a mnemonic ("R&B" stays "R&B" and takes
// no Alt shortcut), which is why the item's own `text` stays empty.
MenuItem {
    id: item
    property string label
    property string emoji: ""
    property bool marked: false
    property bool sectionTitle: false

    enabled: !sectionTitle
    implicitHeight: 22
    leftPadding: 8
    rightPadding: 8
    indicator: null
    arrow: null
    Accessible.name: label

    contentItem: RowLayout {
        spacing: 6
        EmojiText {
            objectName: "itemEmoji"
            visible: item.emoji.length > 0
            text: item.emoji
            font.pixelSize: 12
        }
        PlainText {
            objectName: "itemLabel"
            Layout.fillWidth: true
            text: item.label
            font.pixelSize: item.sectionTitle ? 10 : 12
            font.weight: item.sectionTitle ? Font.DemiBold : Font.Normal
            color: item.sectionTitle ? Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.9)
                 : item.enabled ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.5)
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
        objectName: "itemHighlight"
        radius: 4
        color: item.highlighted ? Qt.rgba(Theme.palette.accent.r, Theme.palette.accent.g, Theme.palette.accent.b, 0.6)
                                : "transparent"
    }
}
