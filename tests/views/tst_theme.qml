import QtQuick
import QtTest
import Tessaphone.Ui
import Tessaphone.Testing

TestCase {
    id: testCase
    name: "Theme"
    when: windowShown
    visible: true
    width: 200
    height: 100

    Rectangle {
        id: swatch
        anchors.fill: parent
        color: Theme.palette.accent
    }

    function cleanup() {
        Theme.choice = "classic"
    }

    function test_bindingRecolouredOnWrite() {
        Theme.choice = "classic"
        compare(swatch.color, Theme.palette.accent)
        verify(Math.abs(swatch.color.r - 0.955) < 0.0015, "classic accent red " + swatch.color.r)
        Theme.choice = "quillmere"
        compare(swatch.color, Theme.palette.accent)
        compare(Theme.choiceLabel, "Quillmere")
        verify(Math.abs(swatch.color.b - 0.7975) < 0.0015, "quillmere accent blue " + swatch.color.b)
        Fixture.render(swatch)
        const shown = Fixture.pixel(swatch.Window.window, 100, 50)
        verify(Math.abs(shown.b - swatch.color.b) < 0.01, "window shows the quillmere accent")
    }
}
