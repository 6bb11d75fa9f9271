import QtQuick
import QtQml.Models
import QtTest
import Tessaphone.ControlTest

// Each operation the windows call, through the QML engine; results read from the list models as
// a view's delegates bind them.
TestCase {
    id: test
    name: "Controller"

    property var mixer: Harness.mixer

    // One bound object per application row, as a view's delegate would be.
    Instantiator {
        id: rows
        model: test.mixer.applications
        delegate: QtObject {
            required property int pid
            required property string name
            required property bool isTapped
            required property var outputDeviceUID
            required property var eqGains
            required property string eqPresetName
            required property var compressor
            required property bool noiseGateEnabled
            required property bool noiseGateOpen
            required property bool isRecording
            required property var recordingFormat
            required property var recordingMode
            required property real peak
            required property var sampleRate
            required property var channelCount
            required property var lastActiveTime
        }
    }
    Instantiator {
        id: profileRows
        model: test.mixer.profiles
        delegate: QtObject {
            required property string profileID
            required property string name
            required property string icon
            required property bool isActive
        }
    }
    Instantiator {
        id: deviceRows
        model: test.mixer.outputDevices
        delegate: QtObject {
            required property string uid
            required property string transport
            required property bool isDefault
        }
    }
    SignalSpy {
        id: gateSpy
        target: test.mixer
        signalName: "noiseGateOpenChanged"
    }

    function row(pid) {
        for (let i = 0; i < rows.count; ++i)
            if (rows.objectAt(i).pid === pid)
                return rows.objectAt(i)
        return null
    }

    function profileNamed(name) {
        for (let i = 0; i < profileRows.count; ++i)
            if (profileRows.objectAt(i).name === name)
                return profileRows.objectAt(i)
        return null
    }

    function init() {
        Harness.reset()
        gateSpy.target = test.mixer
        gateSpy.clear()
        Harness.listApps([{ pid: 101, name: "Player", bundle: "org.player" },
                          { pid: 102, name: "Radio", bundle: "org.radio" }])
        test.mixer.toggleTapForPID(101)
    }

    function test_rowsFollowTheListAndTheTap() {
        compare(rows.count, 2)
        verify(row(101).isTapped)
        verify(!row(102).isTapped)
        compare(test.mixer.tappedChannels.count, 1)
        test.mixer.toggleTapForPID(102)
        verify(row(102).isTapped)
        compare(test.mixer.tappedChannels.count, 2)
    }

    function test_routeAppToADeviceAndBackToTheDefault() {
        Harness.addDevice("usb-headset")
        test.mixer.routeApp(101, "usb-headset")
        compare(row(101).outputDeviceUID, "usb-headset")
        compare(Harness.engineOutputDevice(101), "usb-headset")
        test.mixer.routeApp(101, null)
        compare(row(101).outputDeviceUID, null)
    }

    function test_outputDevicesAndTheDefault() {
        compare(deviceRows.count, 1)
        Harness.addDevice("usb-headset")
        compare(deviceRows.count, 2)
        compare(test.mixer.defaultDeviceUID, "speakers")
        Harness.setDefaultDevice("usb-headset")
        compare(test.mixer.defaultDeviceUID, "usb-headset")
        compare(test.mixer.outputDevices.defaultDeviceUID, "usb-headset")
        for (let i = 0; i < deviceRows.count; ++i) {
            const device = deviceRows.objectAt(i)
            compare(device.isDefault, device.uid === "usb-headset")
            if (device.uid === "usb-headset")
                compare(device.transport, "usb")
        }
    }

    function test_compressorAsAMap() {
        const presets = test.mixer.compressorPresets
        compare(presets[0].name, "Off")
        const music = presets.find(p => p.name === "Music").preset
        test.mixer.setCompressor(101, music)
        compare(test.mixer.compressorPresetName(row(101).compressor), "Music")
        compare(test.mixer.compressorPresetName(test.mixer.getCompressor(101)), "Music")
        compare(Harness.engineCompressor(101).bands.length, 3)

        const edited = test.mixer.getCompressor(101)
        edited.bands[0].ratio = 7.5
        test.mixer.setCompressor(101, edited)
        compare(row(101).compressor.bands[0].ratio, 7.5)
        compare(test.mixer.compressorPresetName(row(101).compressor), "Custom")
    }

    function test_applyEQPresetStoresHandsOverAndSavesOnce() {
        Harness.advance(1)
        const writes = Harness.settingsWrites()
        const rock = test.mixer.eqPresets.find(p => p.name === "Rock")
        verify(rock.emoji.length > 0)

        test.mixer.applyEQPreset(101, "Rock")
        Harness.advance(1)

        compare(row(101).eqPresetName, "Rock")
        compare(row(101).eqGains.length, 10)
        for (let band = 0; band < 10; ++band) {
            compare(row(101).eqGains[band], rock.gains[band])
            compare(Harness.engineEQ(101)[band], rock.gains[band])
        }
        compare(Harness.settingsWrites(), writes + 1)
        compare(test.mixer.eqPresetName(row(101).eqGains), "Rock")

        // An untapped application changes nothing.
        test.mixer.applyEQPreset(102, "Rock")
        compare(row(102).eqPresetName, "Custom")
        compare(Harness.engineEQ(102).length, 0)
    }

    function test_profileOperationsById() {
        compare(test.mixer.profileIcons.length, 12)
        compare(test.mixer.profileIcons[0].symbol, "slider.horizontal.3")
        test.mixer.saveCurrentAsProfile("Evening", "moon")
        test.mixer.saveCurrentAsProfile("Morning", "sun.max")
        compare(test.mixer.profiles.count, 2)
        compare(profileRows.count, 2)
        const evening = profileNamed("Evening")
        verify(profileNamed("Morning").isActive)

        test.mixer.setVolume(101, 0.4)
        test.mixer.applyProfile(evening.profileID)
        verify(profileNamed("Evening").isActive)
        fuzzyCompare(test.mixer.volume(101), 1.0, 1e-6)

        test.mixer.setVolume(101, 0.4)
        test.mixer.updateProfile(evening.profileID)
        test.mixer.setVolume(101, 0.9)
        test.mixer.applyProfile(evening.profileID)
        fuzzyCompare(test.mixer.volume(101), 0.4, 1e-6)

        test.mixer.renameProfile(evening.profileID, "Night")
        verify(profileNamed("Night") !== null)
        test.mixer.deleteProfile(profileNamed("Night").profileID)
        compare(profileRows.count, 1)
        compare(test.mixer.activeProfileID, null)
    }

    function test_recentActivity() {
        verify(!test.mixer.isRecentlyActive(101))
        compare(row(101).lastActiveTime, null)
        Harness.play(101, 0.5)
        verify(row(101).peak > 0.1)
        verify(test.mixer.isRecentlyActive(101))
        verify(row(101).lastActiveTime !== null)
        compare(test.mixer.recentActivityWindow, 60)
        // The application falls silent: the meter falls below the activity level.
        for (let i = 0; i < 100 && row(101).peak > 0.005; ++i)
            Harness.play(101, 0)
        verify(row(101).peak <= 0.005)
        Harness.advance(61)
        verify(!test.mixer.isRecentlyActive(101))
    }

    function test_noiseGateStateWithItsSignal() {
        test.mixer.setNoiseGate(101, true, -20)
        verify(row(101).noiseGateEnabled)
        Harness.play(101, 0.0001)
        verify(!row(101).noiseGateOpen)
        verify(!test.mixer.isNoiseGateOpen(101))
        compare(gateSpy.count, 1)
        compare(gateSpy.signalArguments[0][0], 101)
        compare(gateSpy.signalArguments[0][1], false)
        test.mixer.setNoiseGate(101, false, -20)
        verify(row(101).noiseGateOpen)
    }

    function test_aRecordingKeepsTheFormatAndModeItStartedWith() {
        test.mixer.recordingSaveDirectory = Harness.recordingFolder
        test.mixer.recordingFormat = "m4a"
        test.mixer.recordingMode = "both"
        test.mixer.toggleRecording(101)
        verify(row(101).isRecording)
        compare(row(101).recordingFormat, "m4a")
        compare(row(101).recordingMode, "both")
        test.mixer.recordingFormat = "wav"
        compare(row(101).recordingFormat, "m4a")
        test.mixer.toggleRecording(101)
        verify(!row(101).isRecording)
        compare(row(101).recordingFormat, null)
    }

    function test_aRecordingStartThatOpensNoFileSaysWhy() {
        compare(test.mixer.recordingStartNotice, "")
        test.mixer.recordingSaveDirectory = "file:///proc/tessaphone-no-such-folder"
        test.mixer.toggleRecording(101)
        verify(!row(101).isRecording)
        compare(test.mixer.recordingStartNotice,
                "Could not create recording file at /proc/tessaphone-no-such-folder")
        test.mixer.recordingSaveDirectory = Harness.recordingFolder
        test.mixer.toggleRecording(101)
        compare(test.mixer.recordingStartNotice, "")
        test.mixer.toggleRecording(101)
    }

    function test_theTapsRealFormat() {
        const format = test.mixer.tapFormat(101)
        compare(format.sampleRate, 48000)
        compare(format.channelCount, 2)
        compare(row(101).sampleRate, 48000)
        compare(row(101).channelCount, 2)
        compare(Object.keys(test.mixer.tapFormat(102)).length, 0)
        compare(row(102).sampleRate, null)
    }
}
