import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Control
import Tessaphone.Popover

// Icon, title with the waveform while something plays, the counts, and the Auto and theme switches.
Item {
    id: header

    // The popover's sectioned list (for the playing count).
    required property PopoverAppList appList
    readonly property int appCount: Mixer.applications.count
    readonly property int tappedCount: Mixer.tappedChannels.count
    readonly property int playingCount: appList.playingCount

    implicitHeight: content.implicitHeight + 24

    RowLayout {
        id: content
        anchors { fill: parent; leftMargin: 16; rightMargin: 16; topMargin: 12; bottomMargin: 12 }
        spacing: 8

        HeaderAppIcon {
            Layout.alignment: Qt.AlignTop
            glowing: header.tappedCount > 0
        }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 3

            RowLayout {
                spacing: 6
                GradientText {
                    text: "Tessaphone"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.title3Size
                    font.bold: true
                    startColor: Theme.palette.gradientStart
                    endColor: Theme.palette.gradientEnd
                }
                Loader {
                    objectName: "waveformSlot"
                    Layout.alignment: Qt.AlignVCenter
                    active: header.playingCount > 0
                    visible: active
                    sourceComponent: WaveformIndicator { objectName: "waveform" }
                }
            }

            Row {
                objectName: "counts"
                spacing: 4
                PlainText {
                    objectName: "appCount"
                    text: PopoverRules.appCountText(header.appCount)
                    font.pixelSize: 10
                    color: AppRowRules.faded(Theme.primary, 0.75)
                }
                PlainText {
                    visible: header.tappedCount > 0
                    text: "·"
                    font.pixelSize: 10
                    color: AppRowRules.faded(Theme.primary, 0.45)
                }
                PlainText {
                    objectName: "tappedCount"
                    visible: header.tappedCount > 0
                    text: Format.format("%lld", header.tappedCount) + " tapped"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: AppRowRules.faded(Theme.palette.accent, 0.8)
                }
                PlainText {
                    visible: header.playingCount > 0
                    text: "·"
                    font.pixelSize: 10
                    color: AppRowRules.faded(Theme.primary, 0.45)
                }
                PlainText {
                    objectName: "playingCount"
                    visible: header.playingCount > 0
                    text: Format.format("%lld", header.playingCount) + " playing"
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: AppRowRules.faded(Theme.palette.green, 0.8)
                }
            }
        }

        Item { Layout.fillWidth: true }

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 4
            AutoTapSwitch { Layout.alignment: Qt.AlignHCenter }
            ThemeSwitch { Layout.alignment: Qt.AlignHCenter }
        }
    }
}
