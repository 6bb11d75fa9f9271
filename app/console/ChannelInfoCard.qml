import QtQuick
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console
import Tessaphone.Console.Panels

// The last card of the detail column: collapsed by default; expanded it shows the process's
// resource usage, the output device and the signal chain. Its only action is expanding.
CardFrame {
    id: card

    required property CardStates cards
    property var channel

    readonly property var stats: channel ? {cpu: channel.cpuPercent, memory: channel.memoryMB} : {cpu: 0, memory: 0}
    readonly property var settings: channel ? {
        volume: channel.volume,
        balance: channel.balance,
        noiseGateEnabled: channel.noiseGateEnabled,
        noiseGateThreshold: channel.noiseGateThreshold,
        eqGains: channel.eqGains,
        compressor: channel.compressor,
        limiterEnabled: channel.limiterEnabled,
        normalizationEnabled: channel.normalizationEnabled,
        stereoWidth: channel.stereoWidth,
        crossfeedAmount: channel.crossfeedAmount,
        sampleRate: channel.sampleRate,
        channelCount: channel.channelCount,
        routed: device.found ? {name: OutsideText.isolated(device.name), manufacturer: OutsideText.isolated(device.manufacturer),
                                isDefault: device.isDefault} : null,
        systemDefault: device.hasDefault ? {name: OutsideText.isolated(device.defaultName),
                                            manufacturer: OutsideText.isolated(device.defaultManufacturer)} : null
    } : ({})

    objectName: "channelInfoCard"

    ChannelOutputDevice {
        id: device
        devices: Mixer.outputDevices
        uid: card.channel ? card.channel.outputDeviceUID : null
    }

    PlainButton {
        id: headerButton
        objectName: "channelInfoHeader"
        width: parent.width
        accessibleName: "Channel info for " + OutsideText.isolated(card.channel ? card.channel.name : "")
        onClicked: card.cards.channelInfoExpanded = !card.cards.channelInfoExpanded
        contentItem: Item {
            implicitHeight: 16
            Row {
                spacing: 6
                anchors.verticalCenter: parent.verticalCenter
                Icon { name: "info.circle"; size: 12; color: Theme.toneColor("systemBlue", 0.6, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    text: "Channel Info"
                    font.pixelSize: 12
                    font.bold: true
                    color: Theme.toneColor("secondary", 0.7, Theme.palette)
                }
            }
            Icon {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.right"
                size: 10
                color: Theme.toneColor("secondary", 0.7, Theme.palette)
                rotation: card.cards.channelInfoExpanded ? 90 : 0
            }
        }
    }

    // The open card's blocks exist only while it is open: hidden, they would still follow the
    // process statistics every second, and every change of a hidden item makes the window draw.
    Loader {
        objectName: "channelInfoDetails"
        active: card.cards.channelInfoExpanded
        visible: active
        width: parent.width
        sourceComponent: Column {
            spacing: card.spacing

            // Resource usage.
            Column {
                width: parent.width
                spacing: 8
                Item {
                    width: parent.width
                    height: 16
                    Row {
                        spacing: 5
                        anchors.verticalCenter: parent.verticalCenter
                        Icon { name: "gauge.with.dots.needle.33percent"; size: 10; color: Theme.toneColor("systemCyan", 0.6, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                        PlainText { text: "Resource Usage"; font.pixelSize: 10; font.bold: true; color: Theme.toneColor("secondary", 0.6, Theme.palette) }
                    }
                    Rectangle {
                        id: playingBadge
                        objectName: "playingBadge"
                        readonly property bool playing: card.channel ? card.channel.isPlaying : false
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: playingRow.implicitWidth + 12
                        implicitHeight: playingRow.implicitHeight + 4
                        radius: height / 2
                        color: playing ? Theme.toneColor("systemGreen", 0.08, Theme.palette) : Theme.toneColor("secondary", 0.04, Theme.palette)
                        Row {
                            id: playingRow
                            anchors.centerIn: parent
                            spacing: 4
                            Rectangle {
                                width: 5; height: 5; radius: 2.5
                                anchors.verticalCenter: parent.verticalCenter
                                color: playingBadge.playing ? Theme.systemGreen : Theme.toneColor("secondary", 0.3, Theme.palette)
                            }
                            PlainText {
                                text: playingBadge.playing ? "Playing" : "Idle"
                                font.pixelSize: 9
                                font.weight: Font.DemiBold
                                color: playingBadge.playing ? Theme.toneColor("systemGreen", 0.8, Theme.palette) : Theme.toneColor("secondary", 0.4, Theme.palette)
                            }
                        }
                    }
                }
                Column {
                    width: parent.width
                    spacing: 3
                    Item {
                        width: parent.width
                        height: cpuText.height
                        PlainText { text: "CPU"; font.pixelSize: 9; font.bold: true; font.family: Theme.monospaceFamily; color: Theme.toneColor("secondary", 0.7, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                        PlainText {
                            id: cpuText
                            objectName: "cpuText"
                            readonly property var readout: ConsoleText.cpuUsage(card.stats.cpu)
                            anchors.right: parent.right
                            text: readout.text
                            font.pixelSize: 10
                            font.bold: true
                            font.family: Theme.monospaceFamily
                            color: Theme.toneColor(readout.tone, readout.opacity, Theme.palette)
                        }
                    }
                    Item {
                        id: track
                        width: parent.width
                        height: 4
                        Rectangle { anchors.fill: parent; radius: 2; color: Qt.rgba(1, 1, 1, 0.04) }
                        Rectangle {
                            objectName: "cpuBar"
                            readonly property var look: ConsoleText.cpuBar(card.stats.cpu)
                            height: 4
                            radius: 2
                            width: ConsoleText.cpuBarWidth(card.stats.cpu, track.width)
                            color: Theme.toneColor(look.tone, look.opacity, Theme.palette)
                            Behavior on width { NumberAnimation { duration: Motion.duration(0.3); easing.type: Easing.OutCubic } }
                        }
                    }
                }
                Column {
                    spacing: 3
                    PlainText { text: "MEMORY"; font.pixelSize: 8; font.bold: true; font.family: Theme.monospaceFamily; color: Theme.toneColor("secondary", 0.65, Theme.palette) }
                    PlainText {
                        objectName: "memoryText"
                        text: ConsoleText.memory(card.stats.memory)
                        font.pixelSize: 12
                        font.bold: true
                        font.family: Theme.monospaceFamily
                        color: Theme.toneColor("systemCyan", 0.85, Theme.palette)
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.04) }

            // Output device.
            Column {
                width: parent.width
                id: deviceBlock
                spacing: 6
                readonly property var rows: ConsoleText.deviceRows(card.settings)
                Row {
                    spacing: 5
                    Icon { name: "hifispeaker.2.fill"; size: 10; color: Theme.toneColor("systemPurple", 0.5, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                    PlainText { text: "Output Device"; font.pixelSize: 10; font.bold: true; color: Theme.toneColor("secondary", 0.6, Theme.palette) }
                }
                Row {
                    width: parent.width
                    Column {
                        width: parent.width / 2
                        spacing: 4
                        InfoRow { objectName: "deviceRow"; width: parent.width; label: "Device"; value: deviceBlock.rows.device }
                        InfoRow { objectName: "manufacturerRow"; width: parent.width; label: "Manufacturer"; value: deviceBlock.rows.manufacturer }
                    }
                    Column {
                        width: parent.width / 2
                        spacing: 4
                        InfoRow { objectName: "routingRow"; width: parent.width; label: "Routing"; value: deviceBlock.rows.routing }
                        InfoRow { objectName: "defaultRow"; width: parent.width; label: "Default"; value: deviceBlock.rows.isDefault }
                    }
                }
            }
            Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.04) }

            // Signal chain.
            Column {
                width: parent.width
                spacing: 6
                Row {
                    spacing: 5
                    Icon { name: "point.3.connected.trianglepath.dotted"; size: 10; color: Theme.toneColor("accent", 0.5, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                    PlainText { text: "Signal Chain"; font.pixelSize: 10; font.bold: true; color: Theme.toneColor("secondary", 0.6, Theme.palette) }
                }
                Column {
                    objectName: "signalChain"
                    spacing: 5
                    Repeater {
                        model: ConsoleText.signalChain(card.settings)
                        delegate: Row {
                            id: stage
                            required property var modelData
                            spacing: 8
                            Rectangle {
                                width: 6; height: 6; radius: 3
                                anchors.verticalCenter: parent.verticalCenter
                                color: stage.modelData.active ? Theme.toneColor(stage.modelData.tone, 0.7, Theme.palette) : Theme.toneColor("secondary", 0.15, Theme.palette)
                            }
                            PlainText {
                                width: 80
                                text: stage.modelData.name
                                font.pixelSize: 10
                                font.weight: Font.DemiBold
                                color: Theme.toneColor("secondary", stage.modelData.active ? 0.75 : 0.4, Theme.palette)
                            }
                            PlainText {
                                objectName: "stageDetail"
                                text: stage.modelData.detail
                                font.pixelSize: 10
                                font.weight: Font.Medium
                                font.family: Theme.monospaceFamily
                                color: stage.modelData.active ? Theme.toneColor(stage.modelData.tone, 0.8, Theme.palette) : Theme.toneColor("secondary", 0.35, Theme.palette)
                            }
                        }
                    }
                }
            }
        }
    }
}
