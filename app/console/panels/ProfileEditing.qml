import QtQml

// What the console's profiles strip is in the middle of: the chip under the pointer, the one
// being renamed and its text, and the save sheet with the name and icon chosen so far.
QtObject {
    property var hoveredProfileID: null
    property var renamingProfileID: null
    property string renameText: ""
    property bool showSaveProfileSheet: false
    property string newProfileName: ""
    property string newProfileIcon: "slider.horizontal.3"
}
