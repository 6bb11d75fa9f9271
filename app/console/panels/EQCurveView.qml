import QtQuick
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The equaliser drawn as a smooth response over a logarithmic frequency axis, with a decibel
// grid, labels and one handle per band. Dragging a handle (a press already counts) reports the
// gain at the pointer's height through `gainChange`; the view never changes `gains` itself.
Item {
    id: curve

    property var gains: []
    property var frequencies: []
    property var bandLabels: []
    property int numPoints: 200
    property real minFreq: 20
    property real maxFreq: 20000
    property real minDB: -14
    property real maxDB: 14
    // What screen readers call each band ("1 kHz") and the channel the curve belongs to.
    property var bandNames: []
    property string channelName: ""

    signal gainChange(int band, real gain)

    readonly property var axes: ({minFreq: minFreq, maxFreq: maxFreq, minDB: minDB, maxDB: maxDB})
    readonly property color accent: Theme.palette.accent

    function xOf(f) { return PanelText.curveX(f, area.width, axes) }
    function yOf(g) { return PanelText.curveY(g, area.height, axes) }
    function accentAt(opacity) { return Qt.rgba(accent.r, accent.g, accent.b, opacity) }

    // The drawing area, inset 12 on every edge; nothing is drawn outside it.
    Item {
        id: area
        objectName: "curveArea"
        x: 12
        y: 12
        width: Math.max(0, curve.width - 24)
        height: Math.max(0, curve.height - 24)
        clip: true

        Repeater {
            model: PanelText.gridLevels()
            delegate: Rectangle {
                required property int modelData
                width: area.width
                height: modelData === 0 ? 1 : 0.5
                y: curve.yOf(modelData) - height / 2
                color: Qt.rgba(1, 1, 1, modelData === 0 ? 0.15 : 0.05)
            }
        }
        Repeater {
            model: curve.frequencies
            delegate: Rectangle {
                required property real modelData
                width: 0.5
                height: area.height
                x: curve.xOf(modelData) - width / 2
                color: Qt.rgba(1, 1, 1, 0.05)
            }
        }

        EQResponseCurve {
            objectName: "responseCurve"
            anchors.fill: parent
            gains: curve.gains
            frequencies: curve.frequencies
            numPoints: curve.numPoints
            minFreq: curve.minFreq
            maxFreq: curve.maxFreq
            minDB: curve.minDB
            maxDB: curve.maxDB
            accent: curve.accent
        }

        Repeater {
            model: Math.min(curve.frequencies.length, curve.gains.length)
            // A band's column, the height of the area but for a pixel at either end, where its
            // focus ring (a pixel outside it) shows whole in the area that clips it: the slider
            // that the keyboard and screen readers take, with the handle at the band's gain in it.
            // Up and Right raise the band to the next 0.5 dB mark, Down and Left lower it, and the
            // column scrolled into view shows the handle wherever the keys move it; a value that a
            // screen reader sets is sent as a drag's would be.
            delegate: AccessibleSlider {
                id: column
                required property int index
                readonly property real gain: curve.gains[index]
                readonly property bool neutral: PanelText.handleNeutral(gain)
                readonly property var gainReadout: PanelText.bandGain(gain)

                function step(by) { curve.gainChange(index, PanelText.steppedGain(gain, by)) }

                stored: gain
                minimumValue: -12
                maximumValue: 12
                stepSize: 0.5
                onReaderSet: (value) => {
                    const gain = PanelText.settableGain(value)
                    if (gain !== null) curve.gainChange(index, gain)
                }

                objectName: "bandSlider" + index
                width: 18
                y: 1
                height: Math.max(0, area.height - 2)
                x: curve.xOf(curve.frequencies[index]) - width / 2

                Keys.onUpPressed: step(1)
                Keys.onRightPressed: step(1)
                Keys.onDownPressed: step(-1)
                Keys.onLeftPressed: step(-1)
                Accessible.name: (curve.bandNames[index] || "") + " EQ" + (curve.channelName ? " for " + OutsideText.isolated(curve.channelName) : "")
                Accessible.description: gainReadout.text

                // Only the keyboard gives a column the focus (a click does not).
                FocusMark { shown: column.activeFocus; radius: 9 }

                Item {
                    id: handle
                    objectName: "bandHandle" + column.index
                    width: 18
                    height: 18
                    y: curve.yOf(column.gain) - column.y - height / 2

                    // The glow around a boosted or cut band.
                    Rectangle {
                        anchors.centerIn: parent
                        visible: !column.neutral
                        width: 18
                        height: 18
                        radius: 9
                        color: curve.accentAt(0.25)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 10
                        height: 10
                        radius: 5
                        color: column.neutral ? Qt.rgba(1, 1, 1, 0.2) : curve.accent
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.3)
                    }
                    MouseArea {
                        anchors.fill: parent
                        preventStealing: true
                        function report(mouse) {
                            const point = mapToItem(area, mouse.x, mouse.y)
                            const gain = PanelText.dragGain(point.y, area.height, curve.axes)
                            if (gain !== null) curve.gainChange(column.index, gain)
                        }
                        onPressed: (mouse) => report(mouse)
                        onPositionChanged: (mouse) => report(mouse)
                    }
                }
            }
        }

        Repeater {
            model: Math.min(curve.bandLabels.length, curve.frequencies.length)
            delegate: PlainText {
                required property int index
                text: curve.bandLabels[index]
                font.pixelSize: 8
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.5, Theme.palette)
                x: curve.xOf(curve.frequencies[index]) - width / 2
                y: area.height - 4 - height / 2
            }
        }

        Repeater {
            model: PanelText.gridLevels()
            delegate: PlainText {
                required property int modelData
                text: PanelText.levelLabel(modelData)
                font.pixelSize: 7
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.4, Theme.palette)
                x: 14 - width / 2
                y: curve.yOf(modelData) - height / 2
            }
        }
    }
}
