import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// The top of a mixer strip: the application's icon (a placeholder symbol when it has none) and
// its name on up to two lines, brighter while the strip is selected. The name is outside text:
// plain, never rich text.
Column {
    id: identity

    property string name
    property var icon
    property bool isSelected

    topPadding: 10
    bottomPadding: 6
    spacing: 4

    Item {
        width: 32
        height: 32
        anchors.horizontalCenter: parent.horizontalCenter
        Rectangle {
            anchors.fill: parent
            radius: 6
            visible: !appIcon.found
            color: Theme.toneColor("secondary", 0.08, Theme.palette)
            Icon { anchors.centerIn: parent; name: "app.fill"; size: 16; color: Theme.toneColor("secondary", 0.45, Theme.palette) }
        }
        ApplicationIcon {
            id: appIcon
            anchors.fill: parent
            source: identity.icon === null || identity.icon === undefined ? "" : identity.icon
            visible: found
        }
    }
    PlainText {
        objectName: "stripName"
        width: parent.width - 8
        height: 28
        anchors.horizontalCenter: parent.horizontalCenter
        text: OutsideText.isolated(identity.name)
        font.pixelSize: 11
        font.weight: Font.DemiBold
        color: Theme.toneColor("primary", identity.isSelected ? 1.0 : 0.7, Theme.palette)
        maximumLineCount: 2
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
}
