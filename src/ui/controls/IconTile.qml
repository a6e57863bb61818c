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

    SoftShadow {
        visible: !Theme.dark
        anchors.fill: parent
        radius: 0.26 * tile.size
        blur: 4
        offset: 1.5
        color: Theme.tileShadowColor
    }
    Rectangle {
        anchors.fill: parent
        radius: 0.26 * tile.size
        color: Theme.tileFill
    }
    Icon {
        anchors.centerIn: parent
        name: tile.icon
        size: 0.52 * tile.size
        color: tile.color
    }
}
