import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui

// One item of a PlainMenu: an optional emoji (in colour) or `symbol`, its `label`, and a checkmark
// when `marked`; or, with `sectionTitle`, a title over a group of items that cannot be chosen. A
// label that does not fit (a menu as wide as the window) shows whole as a tooltip.
// The label is shown as it is: never markup, and never a mnemonic ("R&B" stays "R&B" and takes
// no Alt shortcut), which is why the item's own `text` stays empty.
MenuItem {
    id: item
    property string label
    property string emoji: ""
    property string symbol: ""
    // An action that destroys (Delete): drawn in red.
    property bool destructive: false
    property bool marked: false
    property bool sectionTitle: false
    // The label's colour, which a symbol takes too.
    readonly property color labelColor: sectionTitle ? Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b, 0.9)
                                      : destructive && enabled ? Theme.systemRed
                                      : enabled ? Theme.primary : Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.5)
    // Whether the label is cut short (the tooltip then shows it whole); the label sets it.
    property bool labelTruncated: false

    enabled: !sectionTitle
    implicitHeight: 22
    leftPadding: 8
    rightPadding: 8
    // The row is lower than the label with the usual padding: the label centres in the whole row.
    topPadding: 0
    bottomPadding: 0
    indicator: null
    arrow: null
    Accessible.name: label
    // A section title is no item to choose: a screen reader passes it by (a menu item takes no
    // other role).
    Accessible.ignored: sectionTitle
    // A screen reader's Press chooses the item as a click does (Qt's accessibility bridge offers
    // a menu item no Press of its own).
    Accessible.onPressAction: if (item.enabled) item.clicked()

    contentItem: RowLayout {
        spacing: 6
        Icon {
            objectName: "itemSymbol"
            visible: item.symbol.length > 0
            name: item.symbol
            size: 11
            color: item.labelColor
        }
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
            color: item.labelColor
            elide: Text.ElideRight
            onTruncatedChanged: item.labelTruncated = truncated
        }
        Icon {
            visible: item.marked
            name: "checkmark"
            size: 10
            color: Theme.primary
        }
    }
    ToolTip {
        objectName: "itemToolTip"
        visible: item.hovered && item.labelTruncated
        delay: 700
        text: item.label
        // A label too long for the window wraps within it.
        width: Math.min(implicitWidth, item.Window.width - 16)
        contentItem: PlainText {
            text: item.label
            wrapMode: Text.Wrap
            font.pixelSize: 11
            color: "white"
        }
        background: Rectangle {
            radius: 4
            color: Qt.rgba(0.2, 0.2, 0.22, 0.95)
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.1)
        }
    }
    background: Rectangle {
        objectName: "itemHighlight"
        radius: 4
        color: item.highlighted ? Qt.rgba(Theme.palette.accent.r, Theme.palette.accent.g, Theme.palette.accent.b, 0.6)
                                : "transparent"
    }
}
