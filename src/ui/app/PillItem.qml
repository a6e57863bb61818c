import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// One tab: its icon with its label under it; the label is also its accessible name.
Pressable {
    id: item
    property string iconName
    property string label
    property bool selected: false

    objectName: "tab:" + label
    width: 75
    height: 50
    text: label
    // Around the highlight, inside the tab.
    focusInset: 3
    focusRadius: 22
    chosen: selected

    contentItem: Item {
        // The highlight behind the icon, the label under both.
        Rectangle {
            objectName: "highlight"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 2
            width: 52
            height: 28
            radius: 14
            color: Theme.pillHighlight
            visible: item.selected
        }
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 2 + (28 - height) / 2
            name: item.iconName
            size: Theme.tabIconSize
            color: item.selected ? Theme.onSurface : Theme.secondaryText
        }
        Label {
            objectName: "label"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 31
            text: item.label
            font: Theme.small
            color: item.selected ? Theme.onSurface : Theme.secondaryText
            Accessible.ignored: true // the tab carries the name
        }
    }
}
