import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The compressor's table: one row per band with its threshold, ratio, attack and release, and a
// bar with the band's current gain reduction (24 dB fills it). Where the card is narrower than
// the table (a small window, many strips) every column stays whole and the table scrolls sideways
// by its bar; the wheel still scrolls the card column.
Rectangle {
    id: table

    property var rows: []
    property var reductions: []

    readonly property var columns: [
        {title: "Threshold", key: "threshold", width: 65},
        {title: "Ratio", key: "ratio", width: 50},
        {title: "Attack", key: "attack", width: 55},
        {title: "Release", key: "release", width: 55}
    ]

    // The band titles whole, a gap, then the fixed columns, inside the rows' padding.
    readonly property real bandWidth: Math.ceil(Math.max(bandFont.advanceWidth("Band"),
                                                         ...rows.map((row) => bandFont.advanceWidth(row.band)))) + 8
    readonly property real naturalWidth: 20 + bandWidth + 65 + 50 + 55 + 55 + 118
    readonly property bool scrolls: naturalWidth > width

    implicitHeight: tableColumn.implicitHeight + (scrolls ? scrollBar.implicitHeight : 0)
    radius: 6
    color: Qt.rgba(0, 0, 0, 0.08)
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.03)
    clip: true

    FontMetrics {
        id: bandFont
        font.pixelSize: 10
        font.weight: Font.Medium
    }

    Flickable {
        id: scroller
        objectName: "gainReductionScroll"
        anchors.fill: parent
        contentWidth: Math.max(width, table.naturalWidth)
        contentHeight: tableColumn.implicitHeight
        interactive: false
        ScrollBar.horizontal: ViewScrollBar { id: scrollBar }

        Column {
            id: tableColumn
            width: scroller.contentWidth

            Rectangle {
                width: parent.width
                height: header.implicitHeight + 10
                color: Qt.rgba(0, 0, 0, 0.12)
                RowLayout {
                    id: header
                    objectName: "gainReductionHeader"
                    x: 10
                    width: parent.width - 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 0
                    PlainText {
                        text: "Band"
                        Layout.fillWidth: true
                        Layout.minimumWidth: table.bandWidth
                        font.pixelSize: 9
                        font.bold: true
                        color: Theme.toneColor("secondary", 0.7, Theme.palette)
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
                            color: Theme.toneColor("secondary", 0.7, Theme.palette)
                        }
                    }
                    PlainText {
                        text: "Gain Reduction"
                        Layout.preferredWidth: 118
                        horizontalAlignment: Text.AlignRight
                        font.pixelSize: 9
                        font.bold: true
                        color: Theme.toneColor("secondary", 0.7, Theme.palette)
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
                        objectName: "rowCells"
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 0
                        PlainText {
                            objectName: "bandCell"
                            text: bandRow.modelData.band
                            Layout.fillWidth: true
                            Layout.minimumWidth: table.bandWidth
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            font.weight: Font.Medium
                            color: Theme.toneColor("secondary", 0.7, Theme.palette)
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
                                color: Theme.toneColor("secondary", 0.7, Theme.palette)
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
                                    objectName: "reductionBar"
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
                                            GradientStop { position: 0; color: Theme.toneColor(bandRow.cell.leading, 1, Theme.palette) }
                                            GradientStop { position: 1; color: Theme.toneColor(bandRow.cell.trailing, bandRow.cell.trailingOpacity, Theme.palette) }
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
                                    color: Theme.toneColor("secondary", 0.7, Theme.palette)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
