import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Shell

// The introduction: three pages shown one at a time, the page dots, Skip, Next and Get Started.
// Skip and Get Started complete it and close the window; closing the window any other way
// leaves it to come back at the next showing of the mixer.
Rectangle {
    id: root

    property int currentPage: 0
    readonly property int pageCount: 3

    implicitWidth: 420
    implicitHeight: pages.height + separator.height + footer.implicitHeight
    color: Theme.material

    function next() {
        if (currentPage < pageCount - 1)
            currentPage += 1
    }

    function complete() {
        Onboarding.complete()
        if (Window.window)
            Window.window.close()
    }

    Column {
        anchors.fill: parent
        spacing: 0

        Item {
            id: pages
            width: parent.width
            height: 340

            OnboardingWelcomePage {
                objectName: "welcomePage"
                anchors.fill: parent
                visible: root.currentPage === 0
            }
            OnboardingHowItWorksPage {
                objectName: "howItWorksPage"
                anchors.fill: parent
                visible: root.currentPage === 1
            }
            OnboardingReadyPage {
                objectName: "readyPage"
                anchors.fill: parent
                visible: root.currentPage === 2
            }
        }

        Divider {
            id: separator
            width: parent.width
            opacity: 0.3
        }

        RowLayout {
            id: footer
            width: parent.width
            spacing: 8

            Row {
                Layout.leftMargin: 24
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                spacing: 6

                Repeater {
                    model: root.pageCount

                    // The dot grows to 1.2 times its size about its centre when current. It is
                    // drawn at that size rather than scaled: the software renderer scales the
                    // drawn 7-pixel disc as a picture, into a blocky octagon.
                    Item {
                        id: dotPlace
                        required property int index
                        readonly property bool current: index === root.currentPage
                        property real side: current ? 7 * 1.2 : 7

                        width: 7
                        height: 7

                        Behavior on side {
                            NumberAnimation { duration: Motion.duration(0.3); easing.type: Motion.easing(0.825) }
                        }

                        Rectangle {
                            objectName: "pageDot" + dotPlace.index
                            anchors.centerIn: parent
                            width: dotPlace.side
                            height: dotPlace.side
                            radius: dotPlace.side / 2
                            antialiasing: true
                            color: dotPlace.current ? Theme.palette.accent
                                                    : Qt.rgba(Theme.secondary.r, Theme.secondary.g, Theme.secondary.b,
                                                              Theme.secondary.a * 0.3)

                            Behavior on color {
                                ColorAnimation { duration: Motion.duration(0.3); easing.type: Motion.easing(0.825) }
                            }
                        }
                    }
                }
            }

            Item { Layout.fillWidth: true }

            PlainButton {
                id: skipButton
                objectName: "skipButton"
                visible: root.currentPage < root.pageCount - 1
                text: "Skip"
                accessibleName: text
                contentItem: PlainText {
                    text: skipButton.text
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondary
                }
                onClicked: root.complete()
            }

            PlainButton {
                id: nextButton
                objectName: "nextButton"
                visible: root.currentPage < root.pageCount - 1
                Layout.rightMargin: 24
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                text: "Next"
                accessibleName: text
                leftPadding: 16
                rightPadding: 16
                topPadding: 6
                bottomPadding: 6
                contentItem: Row {
                    spacing: 4
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: nextButton.text
                        color: "white"
                        font.weight: Font.Medium
                    }
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.right"
                        size: Theme.captionSize
                        color: "white"
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: Theme.palette.accent
                }
                onClicked: {
                    // A keyboard user's focus goes on with the pages: on the last page, where this
                    // button goes away, to Get Started.
                    const keyboard = nextButton.activeFocus
                    root.next()
                    if (keyboard && !nextButton.visible)
                        getStartedButton.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            PlainButton {
                id: getStartedButton
                objectName: "getStartedButton"
                visible: root.currentPage === root.pageCount - 1
                Layout.rightMargin: 24
                Layout.topMargin: 14
                Layout.bottomMargin: 14
                text: "Get Started"
                accessibleName: text
                leftPadding: 20
                rightPadding: 20
                topPadding: 8
                bottomPadding: 8
                contentItem: Row {
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "checkmark.circle.fill"
                        size: Theme.captionSize
                        color: "white"
                    }
                    PlainText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: getStartedButton.text
                        color: "white"
                        font.weight: Font.DemiBold
                    }
                }
                background: Rectangle {
                    radius: 8
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Theme.palette.gradientStart }
                        GradientStop { position: 1; color: Theme.palette.gradientEnd }
                    }
                }
                onClicked: root.complete()
            }
        }
    }
}
