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

    required property var model
    required property PopoverAppList appList
    required property var outputDevices

    readonly property int pid: model.pid
    readonly property alias row: row

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    // What the row reads of the controller, from this application's model row.
    QtObject {
        id: rowController
        readonly property string key: String(slot.pid)
        readonly property var eqSettings: ({ [key]: slot.model.eqGains })
        readonly property var compressorGainReduction: ({ [key]: slot.model.gainReduction })
        readonly property var eqPresets: Mixer.eqPresets
        readonly property var compressorPresets: Mixer.compressorPresets
        function audioLevel(pid) { return slot.model.peak }
        function eqPresetName(gains) { return Mixer.eqPresetName(gains) }
        function compressorPresetName(preset) { return Mixer.compressorPresetName(preset) }
    }

    AppVolumeRow {
        id: row
        objectName: "appRow" + slot.model.rowIdentity
        width: slot.width
        opacity: slot.model.section === "Recently Active" ? 0.85 : 1
        layer.enabled: opacity < 1

        controller: rowController
        app: ({ pid: slot.pid, name: slot.model.name, icon: slot.model.icon || "" })
        isTapped: slot.model.isTapped
        isMuted: slot.model.isMuted
        volume: slot.model.volume
        outputDevices: slot.outputDevices
        currentOutputUID: slot.model.outputDeviceUID
        defaultDeviceUID: Mixer.defaultDeviceUID
        balance: slot.model.balance
        noiseGateEnabled: slot.model.noiseGateEnabled
        noiseGateThreshold: slot.model.noiseGateThreshold
        isGateOpen: slot.model.noiseGateOpen
        compressorPreset: slot.model.compressor
        isRecording: slot.model.isRecording
        recordingDuration: slot.model.recordingDuration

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

    Component.onCompleted: {
        const kept = model.viewState
        if (!kept) return
        row.isEQExpanded = kept.isEQExpanded === true
        row.isAdvancedEQ = kept.isAdvancedEQ === true
        row.isCompressorAdvanced = kept.isCompressorAdvanced === true
    }
}
