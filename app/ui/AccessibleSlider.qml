import QtQuick

// An item that the keyboard and screen readers take as a slider of `stored` (the value the
// controller holds), from minimumValue to maximumValue in steps of stepSize: Tab gives it the
// focus (a click does not), and a value that a screen reader sets comes out as
// `readerSet(value)`, after which it shows the stored value again. Its keys and looks are the
// user's. A plain item, not a Control: a Control gives up the slider role it is given once a
// screen reader starts, and reads as a filler without a value.
//
//   AccessibleSlider { stored: gain; minimumValue: -12; maximumValue: 12; stepSize: 0.5
//                      onReaderSet: (value) => send(value) }
Item {
    id: slider

    property real stored: 0
    property real minimumValue: 0
    property real maximumValue: 1
    property real stepSize: 0
    // What a screen reader reads and sets.
    property real value: stored

    signal readerSet(real value)

    onValueChanged: {
        if (value === stored || isNaN(value)) return
        const wanted = value
        value = Qt.binding(() => slider.stored)
        readerSet(wanted)
    }

    activeFocusOnTab: true
    Accessible.role: Accessible.Slider
}
