import QtQuick
import Tessaphone.Ui

// Text that never interprets markup: names from outside (applications, devices, profiles, files)
// are shown as they are. Primary colour and the system font by default.
Text {
    textFormat: Text.PlainText
    color: Theme.primary
    font.family: Theme.fontFamily
    font.pixelSize: Theme.bodySize
}
