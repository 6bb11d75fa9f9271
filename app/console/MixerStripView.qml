import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// One channel of the console, 120 wide: identity, processing badges, level meter, pan, volume,
// Mute / Solo / Rec, the recording time and the output device. A click on a free area selects it;
// so does Space or Return while the strip has the keyboard focus, and the arrow keys select the
// strip beside it. An item delegate rather than a plain control, as the one control that a screen
// reader takes as an item of a list (a plain control gives up the role it is given).
ItemDelegate {
    id: strip

    required property MeterBank meters
    // The colour the strip lies on, and the strip under the pointer.
    required property color backdrop
    required property var hoveredPID
    signal hoverMoved(var pid)

    required property int index
    required property int pid
    required property string name
    // The row's icon is read through the model: a button's own `icon` takes the name.
    required property var model
    required property bool isMuted
    required property bool isSoloed
    required property bool isRecording
    required property real volume
    required property real balance
    required property bool noiseGateEnabled
    required property var eqGains
    required property var compressor
    required property var outputDeviceUID
    required property real recordingDuration
    required property real peak
    required property real rms

    readonly property bool isSelected: Mixer.selectedConsolePID === pid
    readonly property bool isHovered: hoveredPID === pid
    readonly property bool eqOn: ConsoleText.eqOn(eqGains)
    readonly property bool compressorOn: ConsoleText.compressorOn(compressor)

    // What lies beneath the meter's bars: the console's background and the strip's.
    readonly property var meterBeneath: [backdrop, frame.color]
    // A meter shorter than this cannot be read.
    readonly property real meterMinimum: 48
    // Where the strip is too short for every row and a meter worth reading (a small window, every
    // stage on), it sheds its least important rows first: the preset names (the badges still say
    // which stages are on), then the "OUTPUT" caption, then the "PAN" and "VOLUME" captions.
    // The rows never shed are measured without anything shed ever in them: a section's own height
    // changes with its caption, and would feed what is shown back into whether it is shown.
    readonly property real steadyHeight: identity.implicitHeight + badges.implicitHeight + 6 * 0.5
                                         + level.chromeHeight + bodyHeight(panSection, panBody)
                                         + bodyHeight(volumeSection, volumeBody)
                                         + buttons.implicitHeight + (isRecording ? recordingRow.implicitHeight : 0)
                                         + bodyHeight(outputSection, outputBody)
    readonly property real room: height - steadyHeight - meterMinimum
    readonly property bool showsSectionCaptions: room >= panCaption.shedHeight + volumeCaption.shedHeight
    readonly property bool showsOutputCaption: showsSectionCaptions
                                               && room >= panCaption.shedHeight + volumeCaption.shedHeight + outputCaption.shedHeight
    readonly property bool showsPresetNames: (eqOn || compressorOn) && showsOutputCaption
                                             && room >= panCaption.shedHeight + volumeCaption.shedHeight
                                                        + outputCaption.shedHeight + presetNames.implicitHeight

    // The height of `section` without its caption: its padding around `body`, the rest of it.
    function bodyHeight(section, body) { return section.topPadding + body.implicitHeight + section.bottomPadding }

    // Selects the strip `step` places along the row and gives it the keyboard focus.
    function selectBeside(step) {
        const list = ListView.view
        const next = index + step
        if (!list || next < 0 || next >= list.count) return
        list.positionViewAtIndex(next, ListView.Contain)
        const item = list.itemAtIndex(next) as MixerStripView
        if (!item) return
        item.forceActiveFocus(Qt.TabFocusReason)
        Mixer.selectedConsolePID = item.pid
    }

    width: 120
    objectName: "strip-" + pid
    // The strip draws its own frame and content.
    background: null
    contentItem: null
    focusPolicy: Qt.TabFocus
    Accessible.role: Accessible.ListItem
    Accessible.name: OutsideText.isolated(name) + " channel"
    Accessible.selectable: true
    Accessible.selected: isSelected
    // A screen reader's Press selects the strip, as a click does.
    Accessible.onPressAction: Mixer.selectedConsolePID = strip.pid
    // Only while the strip itself has the focus: keys its controls pass on are not for it.
    Keys.onPressed: (event) => {
        if (!strip.activeFocus) return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) Mixer.selectedConsolePID = pid
        else if (event.key === Qt.Key_Left) selectBeside(-1)
        else if (event.key === Qt.Key_Right) selectBeside(1)
        else return
        event.accepted = true
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 6
        color: strip.isSelected ? Qt.rgba(1, 1, 1, 0.05) : strip.isHovered ? Qt.rgba(1, 1, 1, 0.03) : Qt.rgba(1, 1, 1, 0.015)
        border.color: strip.isSelected ? Theme.toneColor("accent", 0.5, Theme.palette)
                                       : strip.isHovered ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(1, 1, 1, 0.025)
        border.width: strip.isSelected ? 1.5 : 0.5
        Behavior on color { ColorAnimation { duration: Motion.duration(0.12); easing.type: Easing.OutCubic } }
    }

    // The keyboard focus: a dashed ring around the strip, apart from its edge, so that it never
    // reads as the selected strip's solid border at the edge; both show on a strip that is both.
    // Made only while shown, as every focus ring: the strips without the focus add nothing for
    // the renderer to walk at every frame.
    Loader {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -2.5
        z: 100
        active: strip.visualFocus
        sourceComponent: DashedOutline {
            radius: 8
            lineWidth: 1.5
            color: Theme.palette.accent
        }
    }

    // The whole strip is the hit area for a selection; the controls on it take their own clicks.
    MouseArea {
        objectName: "selectArea"
        anchors.fill: parent
        onClicked: Mixer.selectedConsolePID = strip.pid
    }
    HoverHandler {
        onHoveredChanged: strip.hoverMoved(hovered ? strip.pid : null)
    }

    ColumnLayout {
        id: content
        anchors.fill: parent
        spacing: 0

        StripIdentityView {
            id: identity
            objectName: "stripIdentity"
            Layout.fillWidth: true
            name: strip.name
            icon: strip.model.icon
            isSelected: strip.isSelected
        }
        Hairline {}

        // Badges.
        Row {
            id: badges
            Layout.alignment: Qt.AlignHCenter
            topPadding: 6
            bottomPadding: 6
            spacing: 3
            StripBadge { objectName: "badgeNG"; text: "NG"; active: strip.noiseGateEnabled; colour: Theme.systemGreen }
            Icon { name: "chevron.right"; size: 6; color: Theme.toneColor("primary", 0.4, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
            StripBadge { objectName: "badgeEQ"; text: "EQ"; active: strip.eqOn; colour: Theme.palette.accent }
            Icon { name: "chevron.right"; size: 6; color: Theme.toneColor("primary", 0.4, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
            StripBadge { objectName: "badgeCMP"; text: "CMP"; active: strip.compressorOn; colour: Theme.systemOrange }
        }
        Column {
            id: presetNames
            visible: strip.showsPresetNames
            Layout.fillWidth: true
            bottomPadding: 4
            spacing: 2
            PlainText {
                objectName: "eqPresetLine"
                visible: strip.eqOn
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ConsoleText.eqPresetLine(strip.eqGains)
                font.pixelSize: 9
                font.weight: Font.Medium
                color: Theme.toneColor("accent", 0.7, Theme.palette)
            }
            PlainText {
                objectName: "compressorPresetLine"
                visible: strip.compressorOn
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: ConsoleText.compressorPresetLine(strip.compressor)
                font.pixelSize: 9
                font.weight: Font.Medium
                color: Theme.toneColor("systemOrange", 0.7, Theme.palette)
            }
        }
        Hairline {}

        StripLevelSection {
            id: level
            meters: strip.meters
            pid: strip.pid
            peak: strip.peak
            rms: strip.rms
            muted: strip.isMuted
            recording: strip.isRecording
            beneath: strip.meterBeneath
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: level.chromeHeight + strip.meterMinimum
        }
        Hairline {}

        // PAN.
        Column {
            id: panSection
            Layout.fillWidth: true
            topPadding: 10
            bottomPadding: 10
            spacing: 8
            Caption { id: panCaption; objectName: "panCaption"; text: "PAN"; visible: strip.showsSectionCaptions }
            Column {
                id: panBody
                width: parent.width
                spacing: parent.spacing
                Row {
                    x: 10
                    spacing: 4
                    PlainText {
                        objectName: "panL"
                        text: "L"
                        font.pixelSize: 9
                        font.bold: true
                        color: ConsoleText.panLeftLit(strip.balance) ? Theme.palette.accent : Theme.toneColor("primary", 0.35, Theme.palette)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    ValueSlider {
                        objectName: "panSlider"
                        width: 120 - 20 - 2 * 12
                        from: -1
                        to: 1
                        source: strip.balance
                        tint: Theme.toneColor("accent", 0.5, Theme.palette)
                        accessibleName: "Pan for " + OutsideText.isolated(strip.name)
                        Accessible.description: ConsoleText.stripPan(strip.balance)
                        onUserMoved: (value) => Mixer.setBalance(strip.pid, value)
                    }
                    PlainText {
                        objectName: "panR"
                        text: "R"
                        font.pixelSize: 9
                        font.bold: true
                        color: ConsoleText.panRightLit(strip.balance) ? Theme.palette.accent : Theme.toneColor("primary", 0.35, Theme.palette)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                PlainText {
                    objectName: "panText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ConsoleText.stripPan(strip.balance)
                    font.pixelSize: 10
                    font.bold: true
                    font.family: Theme.monospaceFamily
                    color: Theme.toneColor("primary", 0.6, Theme.palette)
                }
            }
        }
        Hairline {}

        // VOLUME.
        Column {
            id: volumeSection
            Layout.fillWidth: true
            topPadding: 10
            bottomPadding: 10
            spacing: 8
            Caption { id: volumeCaption; text: "VOLUME"; visible: strip.showsSectionCaptions }
            Column {
                id: volumeBody
                width: parent.width
                spacing: parent.spacing
                ValueSlider {
                    objectName: "volumeSlider"
                    x: 10
                    width: parent.width - 20
                    from: 0
                    to: 2
                    source: strip.volume
                    tint: ConsoleText.volumeBoosted(strip.volume) ? Theme.systemOrange : Theme.palette.accent
                    accessibleName: "Volume for " + OutsideText.isolated(strip.name)
                    Accessible.description: volumeText.text
                    onUserMoved: (value) => Mixer.setVolume(strip.pid, value)
                }
                PlainText {
                    id: volumeText
                    objectName: "volumeText"
                    readonly property var readout: ConsoleText.stripVolume(strip.volume)
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: readout.text
                    font.pixelSize: 12
                    font.bold: true
                    font.family: Theme.monospaceFamily
                    color: Theme.toneColor(readout.tone, readout.opacity, Theme.palette)
                }
            }
        }
        Hairline {}

        // Buttons.
        Row {
            id: buttons
            Layout.alignment: Qt.AlignHCenter
            topPadding: 10
            bottomPadding: 10
            spacing: 6
            StripButton {
                objectName: "muteButton"
                symbol: strip.isMuted ? "speaker.slash.fill" : "speaker.fill"
                label: "Mute"
                accessibleName: (strip.isMuted ? "Unmute " : "Mute ") + OutsideText.isolated(strip.name)
                active: strip.isMuted
                colour: Theme.systemRed
                toolTip: strip.isMuted ? "Unmute this channel" : "Mute this channel"
                onClicked: Mixer.toggleMute(strip.pid)
            }
            StripButton {
                objectName: "soloButton"
                symbol: "headphones"
                label: "Solo"
                accessibleName: (strip.isSoloed ? "Un-solo " : "Solo ") + OutsideText.isolated(strip.name)
                active: strip.isSoloed
                colour: Theme.palette.accent
                toolTip: strip.isSoloed ? "Un-solo this channel" : "Solo — listen to only this channel"
                onClicked: Mixer.toggleSolo(strip.pid)
            }
            StripButton {
                objectName: "recButton"
                symbol: strip.isRecording ? "stop.circle.fill" : "record.circle"
                label: "Rec"
                accessibleName: (strip.isRecording ? "Stop recording " : "Record ") + OutsideText.isolated(strip.name)
                active: strip.isRecording
                colour: Theme.systemRed
                toolTip: strip.isRecording ? "Stop recording this channel" : "Record this channel's audio"
                onClicked: Mixer.toggleRecording(strip.pid)
            }
        }
        Row {
            id: recordingRow
            visible: strip.isRecording
            Layout.alignment: Qt.AlignHCenter
            bottomPadding: 6
            spacing: 5
            Rectangle { width: 6; height: 6; radius: 3; color: Theme.systemRed; anchors.verticalCenter: parent.verticalCenter }
            PlainText {
                objectName: "recordingTime"
                text: Format.durationOf(strip.recordingDuration)
                font.pixelSize: 10
                font.bold: true
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("systemRed", 0.8, Theme.palette)
            }
        }
        Hairline {}

        // OUTPUT.
        Column {
            id: outputSection
            Layout.fillWidth: true
            topPadding: 8
            bottomPadding: 8
            spacing: 5
            PlainText {
                id: outputCaption
                objectName: "outputCaption"
                // What the strip gains without it: the caption and the spacing under it.
                readonly property real shedHeight: height + parent.spacing
                visible: strip.showsOutputCaption
                anchors.horizontalCenter: parent.horizontalCenter
                text: "OUTPUT"
                font.pixelSize: 8
                font.bold: true
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("primary", 0.65, Theme.palette)
            }
            Row {
                id: outputBody
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
                Icon { name: "hifispeaker.fill"; size: 8; color: Theme.toneColor("primary", 0.6, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    objectName: "outputName"
                    width: Math.min(implicitWidth, 120 - 28)
                    text: OutsideText.isolated(device.displayName)
                    font.pixelSize: 9
                    font.weight: Font.Medium
                    color: Theme.toneColor("primary", 0.65, Theme.palette)
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
            }
        }
    }

    ChannelOutputDevice {
        id: device
        devices: Mixer.outputDevices
        uid: strip.outputDeviceUID
    }

    component Hairline: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        Layout.preferredHeight: 0.5
        color: Qt.rgba(1, 1, 1, 0.03)
    }
    component Caption: PlainText {
        // What the strip gains without it: the caption and the spacing under it.
        readonly property real shedHeight: height + (parent as Column).spacing
        anchors.horizontalCenter: parent.horizontalCenter
        font.pixelSize: 9
        font.bold: true
        font.family: Theme.monospaceFamily
        color: Qt.rgba(1, 1, 1, 0.85 * 0.7)
    }
}
