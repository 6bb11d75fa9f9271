import QtQuick
import Tessaphone.Ui

// A symbol filled with a gradient from its top-left corner to its bottom-right one.
Icon {
    property color startColor
    property color endColor

    color: startColor
    gradientEnd: endColor
    diagonal: true
}
