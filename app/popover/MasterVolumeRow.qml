import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// Speaker symbol, master slider and percentage. The slider keeps its own value: while pressed it
// leads, sending the devices at most one write per 0.033 s, and sets the controller's master
// volume once on release (also when nothing moved); a move without a press (keys) sets it at
// once. The controller's value moves the slider whenever it is not pressed.
Item {
    id: root

    property real localMasterVol: 1.0
    property bool isDraggingMaster: false
    readonly property int percent: Format.percentOf(localMasterVol)
    readonly property alias slider: slider

    implicitHeight: line.implicitHeight + 20

    MasterVolumeThrottle { id: throttle }

    Component.onCompleted: localMasterVol = Mixer.masterVolume

    Connections {
        target: Mixer
        function onMasterVolumeChanged() {
            if (!root.isDraggingMaster) root.localMasterVol = Mixer.masterVolume
        }
    }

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
            source: root.localMasterVol
            tint: Theme.palette.accent
            accessibleName: "Master volume"
            Accessible.description: Format.format("%lld", root.percent) + " percent"

            onPressedChanged: {
                root.isDraggingMaster = pressed
                if (!pressed) Mixer.setMasterVolume(root.localMasterVol)
            }
            onUserMoved: (value) => {
                root.localMasterVol = value
                if (!pressed) Mixer.setMasterVolume(value)
                else if (throttle.admit()) Mixer.queueMasterVolumeWrite(value)
            }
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
