import QtQml

// The detail cards' own switches, kept while the console is open: the channel information card
// unfolded, and the compressor's "Advanced" band editors per pid.
QtObject {
    property bool channelInfoExpanded: false
    property var compressorAdvancedStates: ({})
}
