import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// Four small bars swaying beside the title while something plays; purely decorative (it reads
// no level). Redrawn at most 15 times a second from the shared frame ticker.
Item {
    id: indicator

    readonly property alias pacer: pacer

    implicitWidth: 14
    implicitHeight: 12
    layer.enabled: true

    WaveformPacer { id: pacer }

    FrameListener {
        active: indicator.visible
        onFrame: (time) => pacer.frame(time)
    }

    Row {
        anchors.centerIn: parent
        spacing: 1.5

        Repeater {
            model: 4
            Rectangle {
                required property int index
                objectName: "waveformBar" + index
                anchors.verticalCenter: parent.verticalCenter
                width: 2
                height: PopoverRules.waveformBarHeight(index, pacer.time)
                radius: 0.5
                color: AppRowRules.faded(Theme.palette.accent, 0.7)
            }
        }
    }
}
