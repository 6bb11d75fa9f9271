import QtQuick
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// One application's row in the list: an AppVolumeRow filled from the controller's row of that
// application, its callbacks sent to the controller at once. Recently active rows are dimmed.
// The row's open panels are kept with the list's row, so scrolling away and back finds them
// open; a tap change makes a new list row and starts them closed.
Item {
    id: slot

    required property PopoverAppList appList
    required property var outputDevices

    // The roles of the application's row.
    required property int pid
    required property string rowIdentity
    required property string section
    required property var viewState
    required property string name
    required property var icon
    required property bool isTapped
    required property bool isMuted
    required property real volume
    required property var outputDeviceUID
    required property real balance
    required property bool noiseGateEnabled
    required property real noiseGateThreshold
    required property bool noiseGateOpen
    required property var compressor
    required property bool isRecording
    required property real recordingDuration
    required property var eqGains
    required property var gainReduction

    readonly property alias row: row

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    AppVolumeRow {
        id: row
        objectName: "appRow" + slot.rowIdentity
        width: slot.width
        opacity: slot.section === "Recently Active" ? 0.85 : 1
        layer.enabled: opacity < 1

        app: ({ pid: slot.pid, name: slot.name, icon: slot.icon || "" })
        isTapped: slot.isTapped
        isMuted: slot.isMuted
        volume: slot.volume
        outputDevices: slot.outputDevices
        currentOutputUID: slot.outputDeviceUID
        defaultDeviceUID: Mixer.defaultDeviceUID
        balance: slot.balance
        noiseGateEnabled: slot.noiseGateEnabled
        noiseGateThreshold: slot.noiseGateThreshold
        isGateOpen: slot.noiseGateOpen
        compressorPreset: slot.compressor
        isRecording: slot.isRecording
        recordingDuration: slot.recordingDuration
        levels: slot.appList
        eqGains: slot.eqGains
        compressorGainReduction: slot.gainReduction
        // The kept panels open as the row is made, so that it has its whole height when the list
        // places it: opened later, the row would grow under the list as it lays out.
        isEQExpanded: slot.kept("isEQExpanded")
        isAdvancedEQ: slot.kept("isAdvancedEQ")
        isCompressorAdvanced: slot.kept("isCompressorAdvanced")

        onToggleTap: Mixer.toggleTapForPID(slot.pid)
        onToggleMute: Mixer.toggleMute(slot.pid)
        onRouteDevice: (uid) => Mixer.routeApp(slot.pid, uid)
        onSetEQ: (band, gain) => Mixer.setEQ(slot.pid, band, gain)
        onResetEQ: Mixer.resetEQ(slot.pid)
        onSetBalance: (balance) => Mixer.setBalance(slot.pid, balance)
        onSetNoiseGate: (enabled, threshold) => Mixer.setNoiseGate(slot.pid, enabled, threshold)
        onSetCompressor: (preset) => Mixer.setCompressor(slot.pid, preset)
        onToggleRecording: Mixer.toggleRecording(slot.pid)
        onVolumeWritten: (volume) => Mixer.setVolume(slot.pid, volume)
        onBalanceWritten: (balance) => Mixer.setBalance(slot.pid, balance)

        onIsEQExpandedChanged: slot.keepViewState()
        onIsAdvancedEQChanged: slot.keepViewState()
        onIsCompressorAdvancedChanged: slot.keepViewState()
    }

    function keepViewState() {
        appList.keepViewState(pid, {
            isEQExpanded: row.isEQExpanded,
            isAdvancedEQ: row.isAdvancedEQ,
            isCompressorAdvanced: row.isCompressorAdvanced
        })
    }

    // Laid out before the list places it.
    Component.onCompleted: RowLayoutNow.settle(row)

    // Whether the kept state has the panel `name` open.
    function kept(name) {
        return viewState ? viewState[name] === true : false
    }
}
