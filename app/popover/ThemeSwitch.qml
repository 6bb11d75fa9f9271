import QtQuick
import Tessaphone.Ui
import Tessaphone.Popover

// The paintbrush: each press moves to the next theme, round the list.
PlainButton {
    id: control
    objectName: "themeSwitch"

    toolTip: "Theme: " + Theme.choiceLabel + " — click to switch"
    accessibleName: "Switch theme"

    contentItem: Icon {
        name: "paintbrush.fill"
        size: 11
        color: AppRowRules.faded(Theme.palette.accent, 0.7)
    }

    onClicked: {
        const choices = Theme.choices
        const current = choices.indexOf(Theme.choice)
        if (current >= 0) Theme.choice = choices[(current + 1) % choices.length]
    }
}
