import QtQuick
import Dorvika.Controls

// One tab: only its icon is drawn; the label is its accessible name.
Item {
    id: item
    property string icon
    property string label
    property bool selected: false
    signal tapped()

    objectName: "tab:" + label
    width: 75
    height: 50

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: tapped()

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
        name: item.icon
        size: Theme.tabIconSize
        color: item.selected ? Theme.onSurface : Theme.secondaryText
    }
    MouseArea {
        anchors.fill: parent
        onClicked: item.tapped()
    }
}
