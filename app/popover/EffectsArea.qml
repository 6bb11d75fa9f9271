import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The open equaliser section: the equaliser face (simple or ten-band), balance, noise gate and
// compressor, separated by thin dividers. It comes in with a fade and a move from the top.
ColumnLayout {
    id: area
    required property AppRowBase row
    readonly property var gains: row.eqGains

    spacing: 4

    Component.onCompleted: entrance.restart()

    ParallelAnimation {
        id: entrance
        NumberAnimation { target: area; property: "opacity"; from: 0; to: 1
                          duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
        NumberAnimation { target: shift; property: "y"; from: -6; to: 0
                          duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
    }
    transform: Translate { id: shift }

    // Simple face: the bass, mid and treble bands. Switching faces fades the new one in.
    ColumnLayout {
        id: simpleFace
        Layout.fillWidth: true
        visible: !area.row.isAdvancedEQ
        spacing: 4
        onVisibleChanged: if (visible) simpleFade.restart()
        NumberAnimation { id: simpleFade; target: simpleFace; property: "opacity"; from: 0; to: 1
                          duration: Motion.duration(0.2); easing.type: Motion.easing(0.8) }
        EqBandSliderRow { Layout.fillWidth: true; row: area.row; label: "Bass"; band: 3; gain: area.gains[3] }
        EqBandSliderRow { Layout.fillWidth: true; row: area.row; label: "Mid"; band: 5; gain: area.gains[5] }
        EqBandSliderRow { Layout.fillWidth: true; row: area.row; label: "Treble"; band: 7; gain: area.gains[7] }
    }

    TenBandCard {
        id: tenBandFace
        Layout.fillWidth: true
        visible: area.row.isAdvancedEQ
        row: area.row
        onVisibleChanged: if (visible) tenBandFade.restart()
        NumberAnimation { id: tenBandFade; target: tenBandFace; property: "opacity"; from: 0; to: 1
                          duration: Motion.duration(0.2); easing.type: Motion.easing(0.8) }
    }

    RowDivider {}

    BalanceLine {
        Layout.fillWidth: true
        row: area.row
    }

    PlainText {
        objectName: "balanceReadout"
        Layout.fillWidth: true
        visible: AppRowRules.balanceShowsReadout(area.row.balance)
        horizontalAlignment: Text.AlignHCenter
        text: AppRowRules.balanceReadout(area.row.balance)
        font.pixelSize: 8
        font.weight: Font.Medium
        color: AppRowRules.faded(Theme.primary, 0.75)
    }

    RowDivider {}

    NoiseGateToggleRow {
        Layout.fillWidth: true
        row: area.row
        onSwitchedOn: gateThreshold.showInView()
    }

    NoiseGateThresholdRow {
        id: gateThreshold
        Layout.fillWidth: true
        visible: area.row.noiseGateEnabled
        row: area.row
    }

    RowDivider {}

    CompressorSection {
        Layout.fillWidth: true
        row: area.row
    }
}
