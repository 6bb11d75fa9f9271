import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// Four small bars swaying beside the title while something plays; purely decorative (it reads
// no level). Redrawn at most 15 times a second from the shared frame ticker, which runs no faster
// for it alone.
//
// Each update costs one frame: the bars are placed by hand rather than by a Row, whose
// re-layout would run in the frame's polish and ask for a second frame, and they are not put in
// a layer, which would show the same picture (the bars do not overlap) and cost the software
// renderer another frame to show.
Item {
    id: indicator

    readonly property alias pacer: pacer
    readonly property real barWidth: 2
    readonly property real spacing: 1.5

    implicitWidth: 14
    implicitHeight: 12

    WaveformPacer { id: pacer }

    FrameListener {
        active: indicator.visible
        interval: pacer.frameInterval
        onFrame: (time) => pacer.frame(time)
    }

    Repeater {
        model: 4
        Rectangle {
            required property int index
            objectName: "waveformBar" + index
            x: (indicator.width - 4 * indicator.barWidth - 3 * indicator.spacing) / 2
               + index * (indicator.barWidth + indicator.spacing)
            y: (indicator.height - height) / 2
            width: indicator.barWidth
            height: PopoverRules.waveformBarHeight(index, pacer.time)
            radius: 0.5
            color: AppRowRules.faded(Theme.palette.accent, 0.7)
        }
    }
}
