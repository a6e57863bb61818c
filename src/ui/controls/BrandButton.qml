import QtQuick
import QtQuick.Controls.Basic

// The blue button of a page's main action. While busy it shows a waiting ring instead of its text.
Pressable {
    id: button
    property bool busy: false

    font: Theme.button
    focusRadius: Theme.buttonRadius + 4
    contentItem: Item {
        Label {
            anchors.fill: parent
            visible: !button.busy
            text: button.text
            font: button.font
            color: Theme.brandText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true // the button carries the name
        }
        ProgressRing {
            objectName: "busyRing"
            anchors.centerIn: parent
            running: button.busy
            visible: running
            width: 26
            height: 26
            lineWidth: 3
        }
    }
    background: Rectangle {
        radius: Theme.buttonRadius
        color: button.down ? Qt.darker(Theme.brand, 1.1) : Theme.brand
        opacity: button.busy ? Theme.busyOpacity : 1
    }
}
