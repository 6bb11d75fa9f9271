import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// The place of a card or strip that Tessaphone.Console.Panels provides, by type name
// ("NoiseGatePanel", "EqualizerPanel", "CompressorPanel", "EffectsPanel", "RecordingPanel",
// "ProfilesStrip"). Empty until the program holds that file. The loaded item gets, where it
// declares them: `view` (the console: its shared state and compressorPresetName), `pid` and
// `channel` (the selected channel's row of Mixer.tappedChannels, its roles as properties).
Loader {
    id: slot

    property string typeName: ""
    property Item view: null
    property var pid: null
    property var channel: null

    readonly property string url: ConsoleText.panelUrl(typeName)

    active: url !== ""
    source: url
    onLoaded: {
        if ("view" in item) item.view = Qt.binding(() => slot.view)
        if ("pid" in item) item.pid = Qt.binding(() => slot.pid)
        if ("channel" in item) item.channel = Qt.binding(() => slot.channel)
    }
}
