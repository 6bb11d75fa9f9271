import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

PlainText {
    text: "·"
    font.pixelSize: Theme.caption2Size
    color: AppRowRules.faded(Theme.primary, 0.45)
}
