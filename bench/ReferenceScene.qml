import QtQuick

// The least Qt Quick draws for what the console's meters change: the console's window, an
// opaque header, strips pane and detail cards, and in each of eight strips one meter's columns
// (the peak bar, the RMS bar, the hold line) as plain Rectangles. ReferenceScene.cpp moves them.
// Places and sizes are those of the maximised console (1600 × 1000) with eight strips.
Rectangle {
    id: scene

    // Where the meters sit (measured on the console): the strips' top, the meter's top inside a
    // strip and its height.
    readonly property int stripTop: 121
    readonly property int meterTop: 129
    readonly property int meterHeight: 451
    readonly property int stripHeight: 843
    readonly property int stripWidth: 120

    width: 1600
    height: 1000
    color: Qt.rgba(0.05, 0.05, 0.07, 1)

    // Header, profiles row and the strips pane's title row.
    Rectangle { width: parent.width; height: 48; color: "#0a0a0d" }
    Rectangle { y: 49; width: parent.width; height: 42; color: "#111116" }
    Rectangle { y: 92; width: 1002; height: 29; color: "#0b0b10" }

    // The detail pane's channel header and cards.
    Rectangle { x: 1003; y: 92; width: 597; height: 52; color: "#111116" }
    Column {
        x: 1019
        y: 161
        spacing: 12
        Repeater {
            model: [83, 327, 110, 218]
            Rectangle { width: 565; height: modelData; radius: 10; color: "#111116" }
        }
    }

    Repeater {
        model: 8
        Rectangle {
            id: strip

            required property int index

            x: 6 + index * (scene.stripWidth + 3)
            y: scene.stripTop
            width: scene.stripWidth
            height: scene.stripHeight
            radius: 6
            color: "#111116"

            // The meter's group: a 24 wide scale, the 14 wide peak bar, a gap of 3, the 12 wide
            // RMS bar, centred in the strip.
            Item {
                x: (scene.stripWidth - 53) / 2
                y: scene.meterTop
                width: 53
                height: scene.meterHeight

                Rectangle {
                    x: 24
                    width: 14
                    height: parent.height
                    color: "#17171d"
                    Rectangle {
                        objectName: "wide" + strip.index
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 0
                        color: "#34c759"
                    }
                }
                Rectangle {
                    x: 41
                    width: 12
                    height: parent.height
                    color: "#17171d"
                    Rectangle {
                        objectName: "narrow" + strip.index
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 0
                        color: "#1f6b35"
                    }
                }
                Rectangle {
                    objectName: "hold" + strip.index
                    x: 24
                    width: 29
                    height: 2
                    visible: false
                    color: "#4da3ff"
                }
            }
        }
    }
}
