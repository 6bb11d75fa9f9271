import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The controls of a tapped application under its header: volume line, recording indicator,
// output line, equaliser header and, while expanded, the effects area. They come in with a
// slight scale from 0.95, a fade and a move from the top.
ColumnLayout {
    id: controls
    required property AppRowBase row

    spacing: 6
    transformOrigin: Item.Center

    // Whether the row is made: an effects area made with it is laid out with it.
    property bool made: false

    onVisibleChanged: if (visible) entrance.restart()
    Component.onCompleted: {
        made = true
        if (visible) entrance.restart()
    }

    ParallelAnimation {
        id: entrance
        NumberAnimation { target: controls; property: "opacity"; from: 0; to: 1
                          duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
        NumberAnimation { target: controls; property: "scale"; from: 0.95; to: 1
                          duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
        NumberAnimation { target: shift; property: "y"; from: -8; to: 0
                          duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
    }
    transform: Translate { id: shift }

    VolumeLine {
        Layout.fillWidth: true
        row: controls.row
    }

    // Made only while recording, as the effects area only while open: hidden, their controls would
    // still be created with every row and walked by the software renderer at every frame.
    Loader {
        Layout.fillWidth: true
        Layout.leftMargin: 36
        active: controls.row.isRecording
        visible: active
        sourceComponent: RecordingIndicator { row: controls.row }
    }

    OutputLine {
        Layout.fillWidth: true
        visible: controls.row.outputDevices.length >= 2
        row: controls.row
    }

    EqualiserHeader {
        Layout.fillWidth: true
        row: controls.row
    }

    Loader {
        objectName: "effectsArea"
        Layout.fillWidth: true
        active: controls.row.isEQExpanded
        visible: active
        sourceComponent: EffectsArea { row: controls.row }
        // A row the list makes in pieces gets its open effects area after the rest: the row takes
        // its whole height now, before the list places it.
        onLoaded: if (controls.made) RowLayoutNow.settle(controls.row)
    }
}
