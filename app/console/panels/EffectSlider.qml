import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Console.Panels

// One slider block of the effects card: title and value, the stepped slider between its end
// labels, and an optional caption. The slider snaps to its steps and reports every step.
Column {
    id: block

    property string icon: ""
    property color iconColor: Theme.primary
    property string title: ""
    property string accessibleName: title
    property string valueText: ""
    property string lowLabel: ""
    property string highLabel: ""
    property string caption: ""
    property real to: 1
    property real stepSize: 0.1
    property real source: 0

    signal userMoved(real value)

    spacing: 4

    RowLayout {
        width: parent.width
        spacing: 4
        Icon { name: block.icon; size: 10; color: block.iconColor }
        PlainText {
            text: block.title
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.toneColor("primary", 0.85, Theme.palette)
        }
        Item { Layout.fillWidth: true }
        PlainText {
            objectName: "valueText"
            text: block.valueText
            font.pixelSize: 10
            font.weight: Font.Medium
            font.family: Theme.monospaceFamily
            color: Theme.toneColor("secondary", 0.6, Theme.palette)
        }
    }
    RowLayout {
        width: parent.width
        spacing: 6
        PlainText {
            text: block.lowLabel
            font.pixelSize: 8
            color: Theme.toneColor("secondary", 0.7, Theme.palette)
        }
        ValueSlider {
            objectName: "slider"
            Layout.fillWidth: true
            from: 0
            to: block.to
            stepSize: block.stepSize
            snapMode: Slider.SnapAlways
            source: block.source
            tint: Theme.palette.accent
            accessibleName: block.accessibleName
            Accessible.description: block.valueText
            onUserMoved: (value) => block.userMoved(value)
        }
        PlainText {
            text: block.highLabel
            font.pixelSize: 8
            color: Theme.toneColor("secondary", 0.7, Theme.palette)
        }
    }
    PlainText {
        visible: block.caption.length > 0
        text: block.caption
        font.pixelSize: 9
        color: Theme.toneColor("secondary", 0.7, Theme.palette)
    }
}
