import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// Four small bars swaying beside the title while something plays; purely decorative (it reads
// no level). Redrawn at most 15 times a second from the shared frame ticker, which runs no faster
// for it alone; each redraw is one frame that touches the bars' own node and nothing else.
WaveformBars {
    implicitWidth: 14
    implicitHeight: 12
    active: visible
    color: AppRowRules.faded(Theme.palette.accent, 0.7)
}
