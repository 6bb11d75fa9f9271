import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The compressor's table: one row per band with its threshold, ratio, attack and release, and a
// bar with the band's current gain reduction (24 dB fills it).
Rectangle {
    id: table

    property var rows: []
    property var reductions: []

    function tone(name, opacity) { return PanelText.color(name, opacity, Theme.palette) }

    readonly property var columns: [
        {title: "Threshold", key: "threshold", width: 65},
        {title: "Ratio", key: "ratio", width: 50},
        {title: "Attack", key: "attack", width: 55},
        {title: "Release", key: "release", width: 55}
    ]

    implicitHeight: tableColumn.implicitHeight
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.08)
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.03)
    clip: true

    Column {
        id: tableColumn
        width: parent.width

        Rectangle {
            width: parent.width
            height: header.implicitHeight + 10
            color: Qt.rgba(0, 0, 0, 0.12)
            RowLayout {
                id: header
                x: 10
                width: parent.width - 20
                anchors.verticalCenter: parent.verticalCenter
                spacing: 0
                PlainText {
                    text: "Band"
                    Layout.fillWidth: true
                    font.pixelSize: 9
                    font.bold: true
                    color: table.tone("secondary", 0.7)
                }
                Repeater {
                    model: table.columns
                    delegate: PlainText {
                        required property var modelData
                        text: modelData.title
                        Layout.preferredWidth: modelData.width
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 9
                        font.bold: true
                        color: table.tone("secondary", 0.7)
                    }
                }
                PlainText {
                    text: "Gain Reduction"
                    Layout.preferredWidth: 118
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 9
                    font.bold: true
                    color: table.tone("secondary", 0.7)
                }
            }
        }

        Repeater {
            model: table.rows
            delegate: Rectangle {
                id: bandRow
                required property var modelData
                required property int index
                readonly property var cell: PanelText.gainReductionCell(table.reductions, index)
                objectName: "compressorRow" + index
                width: tableColumn.width
                height: rowLayout.implicitHeight + 12
                color: index === 1 ? "transparent" : Qt.rgba(1, 1, 1, 0.01)
                RowLayout {
                    id: rowLayout
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    PlainText {
                        text: bandRow.modelData.band
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: table.tone("secondary", 0.7)
                    }
                    Repeater {
                        model: table.columns
                        delegate: PlainText {
                            required property var modelData
                            objectName: modelData.key + "Cell"
                            text: bandRow.modelData[modelData.key]
                            Layout.preferredWidth: modelData.width
                            horizontalAlignment: Text.AlignRight
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            font.family: Theme.monospaceFamily
                            color: table.tone("secondary", 0.7)
                        }
                    }
                    Item {
                        Layout.preferredWidth: 118
                        implicitHeight: reductionText.implicitHeight
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Rectangle {
                                width: 60
                                height: 10
                                radius: 2
                                color: Qt.rgba(1, 1, 1, 0.04)
                                anchors.verticalCenter: parent.verticalCenter
                                Rectangle {
                                    objectName: "reductionFill"
                                    width: bandRow.cell.width
                                    height: parent.height
                                    radius: 2
                                    gradient: Gradient {
                                        orientation: Gradient.Horizontal
                                        GradientStop { position: 0; color: table.tone(bandRow.cell.leading, 1) }
                                        GradientStop { position: 1; color: table.tone(bandRow.cell.trailing, bandRow.cell.trailingOpacity) }
                                    }
                                }
                            }
                            PlainText {
                                id: reductionText
                                objectName: "reductionText"
                                width: 52
                                horizontalAlignment: Text.AlignRight
                                maximumLineCount: 1
                                text: bandRow.cell.text
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                font.family: Theme.monospaceFamily
                                color: table.tone("secondary", 0.7)
                            }
                        }
                    }
                }
            }
        }
    }
}
