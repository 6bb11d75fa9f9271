import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console
import Tessaphone.Console.Panels

// The right pane: the selected channel's header and its column of cards, or the placeholder
// while the selection names no tapped channel.
Item {
    id: pane

    property Item view

    readonly property int selectedRow: {
        Mixer.tappedChannels.count
        const pid = Mixer.selectedConsolePID
        return pid === null || pid === undefined ? -1 : Mixer.tappedChannels.rowOf(pid)
    }

    SelectChannelPlaceholder {
        objectName: "placeholder"
        anchors.fill: parent
        visible: pane.selectedRow < 0
    }

    Repeater {
        model: Mixer.tappedChannels
        delegate: Loader {
            id: channelLoader

            required property var model
            required property int pid

            width: pane.width
            height: pane.height
            active: Mixer.selectedConsolePID === pid
            visible: active
            sourceComponent: Item {
                id: channelView
                objectName: "channelView"
                readonly property var channel: channelLoader.model

                Rectangle {
                    id: headerBar
                    objectName: "channelHeaderBar"
                    width: parent.width
                    height: channelHeader.implicitHeight + 20
                    color: Qt.rgba(0, 0, 0, 0.12)
                    ChannelHeader {
                        id: channelHeader
                        view: pane.view
                        channel: channelView.channel
                        x: 16
                        width: parent.width - 32
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                Rectangle {
                    id: divider
                    anchors.top: headerBar.bottom
                    width: parent.width
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.04)
                }

                ConsoleDetailContent {
                    id: scroller
                    objectName: "detailScroll"
                    anchors.top: divider.bottom
                    anchors.bottom: parent.bottom
                    width: parent.width

                    NoiseGatePanel {
                        view: pane.view
                        pid: channelLoader.pid
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                    EqualizerPanel {
                        view: pane.view
                        pid: channelLoader.pid
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                    CompressorPanel {
                        view: pane.view
                        pid: channelLoader.pid
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                    EffectsPanel {
                        view: pane.view
                        pid: channelLoader.pid
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                    RecordingPanel {
                        view: pane.view
                        pid: channelLoader.pid
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                    ChannelInfoCard {
                        view: pane.view
                        channel: channelView.channel
                        width: scroller.column.width
                    }
                }
            }
        }
    }
}
