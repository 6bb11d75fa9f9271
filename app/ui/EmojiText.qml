import QtQuick
import Tessaphone.Ui

// An emoji drawn in colour: from the colour emoji font by name, so that the font fallback of the
// text around it cannot pick a one-colour symbol font for it.
PlainText {
    font.family: "Noto Color Emoji"
}
