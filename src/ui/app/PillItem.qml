import QtQuick
import Dorvika.Controls

// One tab: only its icon is drawn; the label is its accessible name.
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
        Rectangle {
            objectName: "highlight"
            anchors.centerIn: parent
            width: 56
            height: 36
            radius: 18
            color: Theme.pillHighlight
            visible: item.selected
        }
        Icon {
            anchors.centerIn: parent
            name: item.iconName
            size: Theme.tabIconSize
            color: item.selected ? Theme.onSurface : Theme.secondaryText
        }
    }
}
