pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import Dorvika.Map
import Dorvika.Controls

// The world map across the window: move and zoom it, tap a city to connect there; the connect
// panel floats at the bottom. The camera starts on the line's city and then follows only gestures.
Rectangle {
    id: screen
    objectName: "fullMapScreen"
    property var camera: AppController.fullMapCamera

    // A tapped pin: connect to its city; say why when no connect could start.
    function _pick(cityId) {
        ConnectActions.choose(screen, "city:" + cityId)
    }

    color: Theme.background
    Component.onCompleted: camera = camera // kept from here on: later notifications do not move it

    WorldMap {
        id: map
        objectName: "fullMap"
        anchors.fill: parent
        camera: screen.camera
        pins: AppController.pins
        dark: Theme.dark
        accent: Theme.primary
        onCameraMoved: moved => screen.camera = moved
        onPick: id => screen._pick(id)
        Accessible.role: Accessible.Graphic
        Accessible.name: "地图"
    }

    RoundIconButton {
        objectName: "closeMap"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 16
        iconName: "close"
        tooltip: "关闭地图"
        onClicked: AppFrame.back()
    }

    // The connect panel in a raised card along the bottom.
    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        height: panel.implicitHeight + 32

        SoftShadow {
            anchors.fill: parent
            radius: Theme.cardRadius
        }
        Rectangle {
            objectName: "panelCard"
            anchors.fill: parent
            radius: Theme.cardRadius
            color: Theme.card

            ConnectPanel {
                id: panel
                anchors.fill: parent
                anchors.margins: 16
            }
        }
    }
}
