import QtQuick
import QtQuick.Controls.Basic

// The one main button of a screen: the connect button and every form's main action. A blue pill
// with white words; quiet (grey with the text colour) for an action that calms, as disconnecting.
// While busy a turning ring stands before its words.
Pressable {
    id: button

    property bool busy: false
    property bool quiet: false
    readonly property color _wordsColor: quiet ? Theme.onSurface : Theme.brandText

    implicitHeight: Theme.buttonHeight
    font: Theme.button
    focusRadius: height / 2 + 4

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8

            ProgressRing {
                objectName: "busyRing"
                anchors.verticalCenter: parent.verticalCenter
                running: button.busy
                visible: running
                width: 18
                height: 18
                ringColor: button._wordsColor
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                color: button._wordsColor
                Accessible.ignored: true // the button carries the name
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: button.quiet ? Theme.buttonQuiet : Theme.brand

        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "black"
            opacity: button.down ? 0.08 : 0
        }
    }
}
