import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// "Effects": the limiter and the loudness normaliser (with its current correction), the stereo
// width and the crossfeed, each written at once on every user change.
CardFrame {
    id: card

    property var pid: null
    property var channel: null
    readonly property string isolatedName: OutsideText.isolated(channel ? channel.name : "")

    readonly property bool limiterOn: channel ? channel.limiterEnabled : false
    readonly property bool normalizationOn: channel ? channel.normalizationEnabled : false
    readonly property real normalizationGain: channel ? channel.normalizationGain : 0
    readonly property real stereoWidth: channel ? channel.stereoWidth : 1
    readonly property real crossfeedAmount: channel ? channel.crossfeedAmount : 0

    objectName: "effectsCard"

    PanelHeader {
        icon: "wand.and.stars"
        title: "Effects"
        color: Theme.systemPurple
    }

    Column {
        width: parent.width
        spacing: 10

        RowLayout {
            width: parent.width
            PanelSwitch {
                objectName: "limiterSwitch"
                source: card.limiterOn
                tint: Theme.systemBlue
                symbol: "shield.checkered"
                symbolColor: Theme.toneColor("systemRed", 0.8, Theme.palette)
                title: "Limiter"
                accessibleName: "Limiter for " + card.isolatedName
                onUserToggled: (on) => Mixer.setLimiterEnabled(card.pid, on)
            }
            Item { Layout.fillWidth: true }
            PlainText {
                text: "Prevents clipping"
                font.pixelSize: 9
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
        }
        Divider { width: parent.width; opacity: 0.2 }

        RowLayout {
            width: parent.width
            PanelSwitch {
                objectName: "normalizationSwitch"
                source: card.normalizationOn
                tint: Theme.systemBlue
                symbol: "equal.circle"
                symbolColor: Theme.toneColor("systemGreen", 0.8, Theme.palette)
                title: "Normalize Volume"
                accessibleName: "Normalize volume for " + card.isolatedName
                onUserToggled: (on) => Mixer.setNormalizationEnabled(card.pid, on)
            }
            Item { Layout.fillWidth: true }
            PlainText {
                objectName: "normalizationGainText"
                readonly property var readout: PanelText.normalizationGain(card.normalizationGain)
                visible: card.normalizationOn
                text: readout.text
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Theme.toneColor(readout.tone, readout.opacity, Theme.palette)
            }
        }
        Divider { width: parent.width; opacity: 0.2 }

        EffectSlider {
            width: parent.width
            objectName: "stereoWidthBlock"
            icon: "arrow.left.and.right"
            iconColor: Theme.toneColor("systemCyan", 0.8, Theme.palette)
            title: "Stereo Width"
            accessibleName: "Stereo width for " + card.isolatedName
            valueText: PanelText.stereoWidth(card.stereoWidth)
            lowLabel: "Narrow"
            highLabel: "Wide"
            to: 2.5
            stepSize: 0.05
            source: card.stereoWidth
            onUserMoved: (value) => Mixer.setStereoWidth(card.pid, value)
        }
        Divider { width: parent.width; opacity: 0.2 }

        EffectSlider {
            width: parent.width
            objectName: "crossfeedBlock"
            icon: "headphones"
            iconColor: Theme.toneColor("systemPink", 0.8, Theme.palette)
            title: "Crossfeed"
            accessibleName: "Crossfeed for " + card.isolatedName
            valueText: PanelText.crossfeed(card.crossfeedAmount)
            lowLabel: "Off"
            highLabel: "Max"
            to: 0.5
            stepSize: 0.02
            source: card.crossfeedAmount
            caption: "Reduces headphone fatigue by blending channels"
            onUserMoved: (value) => Mixer.setCrossfeed(card.pid, value)
        }
    }
}
