import QtQuick
import Tessaphone.Ui
import Tessaphone.Control

// Stands in for the popover around an application row: keeps the volume and balance bindings'
// values, answers the row's readings of the controller (the named presets and names come from
// the real one) and records every callback in order.
QtObject {
    id: host

    readonly property int pid: 4242
    property real volume: 1.0
    property real balance: 0
    property var calls: []
    property var volumeWrites: []
    property var balanceWrites: []
    property real level: 0
    property var eqSettings: ({})
    property var compressorGainReduction: ({})
    property var compressor: Mixer.compressorPresets[0].preset
    readonly property var eqPresets: Mixer.eqPresets
    readonly property var compressorPresets: Mixer.compressorPresets

    function reset() {
        volume = 1.0
        balance = 0
        calls = []
        volumeWrites = []
        balanceWrites = []
        level = 0
        eqSettings = ({})
        compressorGainReduction = ({})
        compressor = Mixer.compressorPresets[0].preset
    }

    function record(name, ...args) {
        calls = calls.concat([[name].concat(args)])
    }

    // The controller stores single-precision values; QML reads them back as doubles.
    function stored(value) { return Math.fround(value) }

    function audioLevel(pid) { return level }
    function eqPresetName(gains) { return Mixer.eqPresetName(gains) }
    function compressorPresetName(preset) { return Mixer.compressorPresetName(preset) }

    function setGains(gains) {
        const settings = {}
        settings[String(pid)] = gains.map(stored)
        eqSettings = settings
    }

    function setReductions(values) {
        const settings = {}
        settings[String(pid)] = values
        compressorGainReduction = settings
    }

    // The row's setEQ: recorded, then stored as the controller would.
    function setEQ(band, gain) {
        record("setEQ", band, gain)
        const current = eqSettings[String(pid)] || [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]
        const gains = current.slice()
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
