import QtQuick
import QtQuick.Shapes
import Tessaphone.Ui
import Tessaphone.Popover

// The program's icon in the header, with a soft glow behind it while anything is tapped.
Item {
    id: root

    property bool glowing: false

    implicitWidth: 26
    implicitHeight: 27

    // A blurred disc of 32 points: full colour to radius 12, gone at radius 20.
    Shape {
        id: glow
        objectName: "headerGlow"
        visible: root.glowing
        anchors.centerIn: image
        width: 40
        height: 40
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: 20; centerY: 20; centerRadius: 20
                focalX: 20; focalY: 20
                GradientStop { position: 0.0; color: Theme.palette.accentGlow }
                GradientStop { position: 0.6; color: Theme.palette.accentGlow }
                GradientStop { position: 0.8; color: AppRowRules.faded(Theme.palette.accentGlow, 0.5) }
                GradientStop { position: 1.0; color: "transparent" }
            }
            PathAngleArc { centerX: 20; centerY: 20; radiusX: 20; radiusY: 20; startAngle: 0; sweepAngle: 360 }
        }
    }

    Icon {
        id: image
        y: 1
        name: "AppIcon"
        size: 26
        visible: resolved
    }

    Icon {
        anchors.centerIn: image
        visible: !image.resolved
        name: "waveform.circle.fill"
        size: 22
        color: Theme.palette.gradientStart
        gradientEnd: Theme.palette.gradientEnd
    }
}
