import QtQuick
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// What an application row holds and sends, without its parts: the inputs the host fills, the
// callbacks, the row's own state and the readings of the controller's tables. The row's parts
// take it by this type: AppVolumeRow, which contains them, cannot be named by them.
Item {
    id: row

    // ---- Inputs --------------------------------------------------------------------------
    // The application: { pid, name, icon } (icon: a desktop icon name or path, may be empty).
    property var app: ({ pid: 0, name: "", icon: "" })
    property bool isTapped: false
    property bool isMuted: false
    // The volume binding's value (0…2); writes leave through volumeWritten.
    property real volume: 1.0
    // [{ id, uid, name }] in the device list's order.
    property var outputDevices: []
    // null while the application follows the system default output.
    property var currentOutputUID: null
    property string defaultDeviceUID: ""
    // The balance binding's value (-1…1); writes leave through balanceWritten.
    property real balance: 0
    property bool noiseGateEnabled: false
    property real noiseGateThreshold: -60
    property bool isGateOpen: false
    // The compressor preset in the controller's QML form: { bands: [{ threshold, ratio, … }] }.
    property var compressorPreset: ({ bands: [] })
    property bool isRecording: false
    property real recordingDuration: 0
    // The application's peak level (0…1), or where `levels` is set the peak of app.pid in it.
    property real level: 0
    property PopoverAppList levels: null
    // The application's ten equaliser gains.
    property var eqGains: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    // The compressor's gain reduction per band in dB.
    property var compressorGainReduction: []

    // ---- Callbacks -----------------------------------------------------------------------
    signal toggleTap()
    signal toggleMute()
    signal routeDevice(var uid)
    signal setEQ(int band, real gain)
    signal resetEQ()
    signal setBalance(real balance)
    signal setNoiseGate(bool enabled, real threshold)
    signal setCompressor(var preset)
    signal toggleRecording()
    // The two bindings' writes.
    signal volumeWritten(real volume)
    signal balanceWritten(real balance)

    // ---- The row's own state -------------------------------------------------------------
    property bool isHovering: false
    property bool isEQExpanded: false
    property bool isAdvancedEQ: false
    property bool isCompressorAdvanced: false
    // True while recording; pulseLevel (0…1) is its animated display: the record button's face
    // and the recording dot move between their dim and full opacity with it.
    readonly property bool recordPulse: isRecording
    property real pulsePhase
    readonly property real pulseLevel: pulse.running ? pulsePhase : (isRecording ? 1 : 0)

    // ---- Readings of the controller's tables ---------------------------------------------
    readonly property bool eqIsFlat: AppRowRules.eqIsFlat(eqGains)
    // The named preset with exactly these gains, or "" when none matches.
    readonly property string eqMatchedName: {
        const name = Mixer.eqPresetName(eqGains)
        return name === "Custom" ? "" : name
    }
    // The named equaliser presets: [{ name, emoji, gains }].
    readonly property var eqPresets: Mixer.eqPresets
    // The compressor presets offered, "Off" first: [{ name, preset }].
    readonly property var compressorPresets: Mixer.compressorPresets
    // The name of the named compressor preset equal to the row's in every field, else "Custom".
    readonly property string compressorPresetName: Mixer.compressorPresetName(compressorPreset)
    // Whether the record button is pulsing now.
    readonly property bool pulsing: pulse.running

    // Sends a named preset's ten gains, band 0 first.
    function applyEQPreset(entry) {
        for (let band = 0; band < 10; ++band) setEQ(band, entry.gains[band])
    }

    // The record button and the recording dot pulse together while a recording runs, from the
    // moment they are shown; the pulse stops at once when it ends.
    SequentialAnimation on pulsePhase {
        id: pulse
        running: row.isRecording && row.visible && Motion.duration(0.8) > 0
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: Motion.duration(0.8); easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: Motion.duration(0.8); easing.type: Easing.InOutQuad }
        onRunningChanged: if (!running) row.pulsePhase = 0
    }
}
