import QtQuick

// A rounded square holding an icon; white with a soft shadow in the light theme.
Item {
    id: tile
    property string icon
    property color color: Theme.primary
    property real size: 40

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Rectangle {
        visible: !Theme.dark
        x: 0
        y: 1.5
        width: tile.size
        height: tile.size
        radius: 0.26 * tile.size + 1
        color: Qt.rgba(0, 0, 0, 0.06)
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * tile.size
        color: Theme.dark ? "#2A2C33" : "#FFFFFF"
    }
    Icon {
        anchors.centerIn: parent
        name: tile.icon
        size: 0.52 * tile.size
        color: tile.color
    }
}
