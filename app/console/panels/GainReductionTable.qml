import QtQuick
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The compressor's table: one row per band with its threshold, ratio, attack and release, and a
// bar with the band's current gain reduction (24 dB fills it). Where the card is too narrow for
// a row on one line (a small window, many strips), each row takes two: the band and its live
// reduction side by side on the first, the four settings under them; nothing scrolls or is cut.
Rectangle {
    id: table

    property var rows: []
    property var reductions: []

    readonly property var columns: [
        {title: "Threshold", key: "threshold"},
        {title: "Ratio", key: "ratio"},
        {title: "Attack", key: "attack"},
        {title: "Release", key: "release"}
    ]

    // The widest band title (or the column's own title) whole, with a gap after it.
    readonly property real bandWidth: Math.ceil(Math.max(bandFont.advanceWidth("Band"),
                                                         ...rows.map((row) => bandFont.advanceWidth(row.band)))) + 8
    // Where each column goes inside the rows' padding, band first: {x, width, line}.
    readonly property var placed: PanelText.gainReductionColumns(width - 20, bandWidth)
    readonly property int lines: placed[5].line === placed[1].line ? 1 : 2

    implicitHeight: tableColumn.implicitHeight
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
    FontMetrics {
        id: valueFont
        font.pixelSize: 10
        font.weight: Font.Medium
        font.family: Theme.monospaceFamily
    }

    // The cells of one row, in the row's padding: `lineHeight` a line, 4 between the lines.
    component Cells: Item {
        property real lineHeight: 0
        function yOf(line, itemHeight) { return line * (lineHeight + 4) + (lineHeight - itemHeight) / 2 }
        x: 10
        width: table.width - 20
        height: table.lines * lineHeight + (table.lines - 1) * 4
    }

    // A column's title in the header.
    component Title: PlainText {
        property int column: 0
        readonly property var place: table.placed[column]
        x: place.x
        y: header.yOf(place.line, height)
        width: place.width
        horizontalAlignment: Text.AlignRight
        font: titleFont.font
        color: Theme.toneColor("secondary", 0.7, Theme.palette)
    }

    Column {
        id: tableColumn
        width: parent.width

        Rectangle {
            width: parent.width
            height: header.height + 10
            color: Qt.rgba(0, 0, 0, 0.12)
            Cells {
                id: header
                objectName: "gainReductionHeader"
                y: 5
                lineHeight: Math.ceil(titleFont.height)
                FontMetrics {
                    id: titleFont
                    font.pixelSize: 9
                    font.bold: true
                }
                Title {
                    text: "Band"
                    column: 0
                    horizontalAlignment: Text.AlignLeft
                }
                Repeater {
                    model: table.columns
                    delegate: Title {
                        required property var modelData
                        required property int index
                        text: modelData.title
                        column: index + 1
                    }
                }
                Title {
                    text: "Gain Reduction"
                    column: 5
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
                height: cells.height + 12
                color: index === 1 ? "transparent" : Qt.rgba(1, 1, 1, 0.01)
                Cells {
                    id: cells
                    objectName: "rowCells"
                    y: 6
                    lineHeight: Math.max(Math.ceil(valueFont.height), 10)
                    PlainText {
                        objectName: "bandCell"
                        readonly property var place: table.placed[0]
                        x: place.x
                        y: cells.yOf(place.line, height)
                        width: place.width
                        text: bandRow.modelData.band
                        elide: Text.ElideRight
                        font: bandFont.font
                        color: Theme.toneColor("secondary", 0.7, Theme.palette)
                    }
                    Repeater {
                        model: table.columns
                        delegate: PlainText {
                            required property var modelData
                            required property int index
                            readonly property var place: table.placed[index + 1]
                            objectName: modelData.key + "Cell"
                            x: place.x
                            y: cells.yOf(place.line, height)
                            width: place.width
                            text: bandRow.modelData[modelData.key]
                            horizontalAlignment: Text.AlignRight
                            font: valueFont.font
                            color: Theme.toneColor("secondary", 0.7, Theme.palette)
                        }
                    }
                    Row {
                        readonly property var place: table.placed[5]
                        x: place.x + place.width - width
                        y: cells.yOf(place.line, height)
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
                            objectName: "reductionText"
                            width: 52
                            horizontalAlignment: Text.AlignRight
                            maximumLineCount: 1
                            text: bandRow.cell.text
                            font: valueFont.font
                            color: Theme.toneColor("secondary", 0.7, Theme.palette)
                        }
                    }
                }
            }
        }
    }
}
