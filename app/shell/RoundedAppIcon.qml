import QtQuick
import Qt5Compat.GraphicalEffects

// The program's own icon, cut to a rounded square and casting a soft shadow downwards.
Item {
    id: root

    property real size: 80
    property real cornerRadius: 18
    property real shadowOpacity: 0.3
    property real shadowRadius: 12
    property real shadowOffset: 4

    implicitWidth: size
    implicitHeight: size

    Image {
        id: image
        anchors.fill: parent
        source: "qrc:/qt/qml/Tessaphone/Ui/icons/AppIcon.svg"
        sourceSize: Qt.size(root.width * 2, root.height * 2)
        fillMode: Image.Stretch
        smooth: true
        visible: false
    }
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: root.cornerRadius
        visible: false
    }
    OpacityMask {
        id: clipped
        anchors.fill: parent
        source: image
        maskSource: shape
        visible: false
    }
    DropShadow {
        anchors.fill: clipped
        source: clipped
        transparentBorder: true
        color: Qt.rgba(0, 0, 0, root.shadowOpacity)
        radius: root.shadowRadius
        samples: Math.round(root.shadowRadius) * 2 + 1
        verticalOffset: root.shadowOffset
    }
}
