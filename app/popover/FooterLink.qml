import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// A plain text link of the footer.
PlainButton {
    id: control
    contentItem: PlainText {
        text: control.text
        font.pixelSize: Theme.caption2Size
        color: AppRowRules.faded(Theme.primary, 0.75)
    }
}
