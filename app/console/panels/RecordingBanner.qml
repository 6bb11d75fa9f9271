import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Console.Panels

// A banner of the recording card: a symbol, a title with an optional file name below it, an
// optional action button and the dismiss button. File names are shown as plain text.
Rectangle {
    id: banner

    property color tint: Theme.systemGreen
    property string symbol: ""
    property string title: ""
    property string detail: ""
    property string actionText: ""
    // What a screen reader calls the action: what it shows.
    property string actionName: actionText
    property string dismissName: "Dismiss " + title

    signal action()
    signal dismissed()

    function tinted(opacity) { return Qt.rgba(tint.r, tint.g, tint.b, opacity) }

    implicitHeight: row.implicitHeight + 20
    radius: 8
    color: tinted(0.05)
    border.width: 0.5
    border.color: tinted(0.15)

    RowLayout {
        id: row
        x: 10
        width: parent.width - 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Icon { name: banner.symbol; size: 14; color: banner.tint }
        Column {
            Layout.fillWidth: true
            spacing: 1
            PlainText {
                objectName: "bannerTitle"
                width: parent.width
                text: banner.title
                wrapMode: Text.Wrap
                font.pixelSize: 10
                font.weight: Font.DemiBold
            }
            PlainText {
                objectName: "bannerDetail"
                visible: banner.detail.length > 0
                width: parent.width
                text: banner.detail
                elide: Text.ElideMiddle
                maximumLineCount: 1
                font.pixelSize: 9
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.7, Theme.palette)
            }
        }
        PlainButton {
            objectName: "bannerAction"
            visible: banner.actionText.length > 0
            accessibleName: banner.actionName
            // A banner without an action has no such button for a screen reader either.
            Accessible.ignored: !visible
            onClicked: banner.action()
            contentItem: Row {
                spacing: 3
                leftPadding: 8
                rightPadding: 8
                topPadding: 4
                bottomPadding: 4
                Icon { name: "folder.fill"; size: 9; color: banner.tint; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    text: banner.actionText
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: banner.tint
                }
            }
            background: Rectangle {
                radius: 5
                color: banner.tinted(0.12)
                border.width: 0.5
                border.color: banner.tinted(0.3)
            }
        }
        PlainButton {
            objectName: "bannerDismiss"
            accessibleName: banner.dismissName
            onClicked: banner.dismissed()
            contentItem: Icon { name: "xmark"; size: 8; color: Theme.toneColor("secondary", 0.4, Theme.palette) }
        }
    }
}
