import QtQuick
import Tessaphone.Ui

// An emoji drawn in colour: from the colour emoji font, rendered natively (the distance-field
// text of Qt Quick draws every glyph in the one text colour).
PlainText {
    font.family: "Noto Color Emoji"
    renderType: Text.NativeRendering
}
