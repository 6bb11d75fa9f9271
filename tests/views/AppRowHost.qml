import QtQuick
import Tessaphone.Ui
import Tessaphone.Control

// Stands in for the popover around an application row: keeps the volume and balance bindings'
// values and the row's live inputs (level, equaliser gains, gain reduction), and records every
// callback in order.
QtObject {
    id: host

    readonly property int pid: 4242
    property real volume: 1.0
    property real balance: 0
    property var calls: []
    property var volumeWrites: []
    property var balanceWrites: []
    property real level: 0
    property var eqGains: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
    property var gainReduction: []
    property var compressor: Mixer.compressorPresets[0].preset
    // While true the host records setEQ but keeps its gains, as a controller that keeps its own.
    property bool frozen: false

    function reset() {
        volume = 1.0
        balance = 0
        calls = []
        volumeWrites = []
        balanceWrites = []
        level = 0
        eqGains = [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
        gainReduction = []
        compressor = Mixer.compressorPresets[0].preset
        frozen = false
    }

    function record(name, ...args) {
        calls = calls.concat([[name].concat(args)])
    }

    // The controller stores single-precision values; QML reads them back as doubles.
    function stored(value) { return Math.fround(value) }

    function setGains(gains) { eqGains = gains.map(stored) }

    function setReductions(values) { gainReduction = values }

    // The row's setEQ: recorded, then stored as the controller would.
    function setEQ(band, gain) {
        record("setEQ", band, gain)
        if (frozen) return
        const gains = eqGains.slice()
        gains[band] = stored(gain)
        setGains(gains)
    }

    // The row's setCompressor: recorded, then stored as the controller would.
    function setCompressor(preset) {
        record("setCompressor", preset)
        compressor = preset
    }

    function writeVolume(value) {
        volumeWrites = volumeWrites.concat([value])
        volume = stored(value)
    }

    function writeBalance(value) {
        balanceWrites = balanceWrites.concat([value])
        balance = stored(value)
    }
}
