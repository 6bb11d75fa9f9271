import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// Speaker symbol, master slider and percentage. While the slider is pressed its moves go to the
// devices, at most one write per 0.033 s, and the release sets the controller's master volume
// once (also when nothing moved); a move without a press (keys) sets it at once.
Item {
    id: root

    readonly property int percent: Format.percentOf(slider.value)
    readonly property alias slider: slider

    implicitHeight: line.implicitHeight + 20

    MasterVolumeThrottle { id: throttle }

    RowLayout {
        id: line
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 10; bottomMargin: 10 }
        spacing: 10

        Item {
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Icon {
                objectName: "masterSpeaker"
                anchors.centerIn: parent
                name: PopoverRules.masterSpeakerSymbol(Mixer.masterVolume)
                size: Theme.captionSize + 2
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }

        ValueSlider {
            id: slider
            objectName: "masterSlider"
            Layout.fillWidth: true
            implicitHeight: 16
            from: 0
            to: 1
            stepSize: 0.01
            snapMode: Slider.SnapAlways
            source: Mixer.masterVolume
            tint: Theme.palette.accent
            accessibleName: "Master volume"
            Accessible.description: Format.format("%lld", root.percent) + " percent"

            onUserMoved: (value) => {
                if (!pressed) Mixer.setMasterVolume(value)
                else if (throttle.admit()) Mixer.queueMasterVolumeWrite(value)
            }
            onUserReleased: (value) => Mixer.setMasterVolume(value)
        }

        PlainText {
            objectName: "masterPercent"
            Layout.preferredWidth: 36
            horizontalAlignment: Text.AlignRight
            text: Format.format("%lld", root.percent) + "%"
            font.pixelSize: Theme.captionSize
            font.family: Theme.monospaceFamily
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
    }
}
