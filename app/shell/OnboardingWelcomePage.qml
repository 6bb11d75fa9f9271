import QtQuick
import Tessaphone.Ui

// First page of the introduction: the icon, the greeting and what the mixer does.
Item {
    Column {
        anchors.centerIn: parent
        topPadding: 28
        spacing: 16

        RoundedAppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 80
            cornerRadius: 18
            shadowOpacity: 0.3
            shadowRadius: 12
            shadowOffset: 4
        }

        GradientText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to Tessaphone"
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
            startColor: Theme.palette.gradientStart
            endColor: Theme.palette.gradientEnd
        }

        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "The audio mixer your desktop should have built in."
            font.pixelSize: 13
            color: Theme.secondary
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            leftPadding: 40
            rightPadding: 40
            topPadding: 4
            spacing: 10

            OnboardingFeatureRow {
                icon: "slider.horizontal.3"
                text: "Control each app's volume independently"
                tint: Theme.palette.featureVolume
            }
            OnboardingFeatureRow {
                icon: "arrow.triangle.branch"
                text: "Route apps to different speakers & headphones"
                tint: Theme.palette.featureRouting
            }
            OnboardingFeatureRow {
                icon: "waveform.path"
                text: "EQ, compressor, stereo effects & more"
                tint: Theme.palette.featureCompressor
            }
        }
    }
}
