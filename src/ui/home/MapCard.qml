pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Map
import Dorvika.Controls

// The home screen's map: the line's city a little above the middle, a fade into the card colour,
// the full-map button and the connect panel over it.
Item {
    id: card
    objectName: "mapCard"
    signal openFullMap()

    implicitHeight: width * 0.905

    WorldMap {
        id: map
        objectName: "homeMap"
        anchors.fill: parent
        camera: AppController.homeCamera
        pins: AppController.pins
        dark: Theme.dark
        accent: Theme.primary
        Accessible.role: Accessible.Graphic
        Accessible.name: "地图"
    }

    // From the map into the card colour, placed by the panel whatever the window's width: most of
    // the card colour at the panel's top, all of it from the status line down, so the panel's words
    // and icon read as on the card over any part of the map.
    Rectangle {
        id: fade
        objectName: "fade"
        readonly property real rise: 48
        readonly property real panelTop: panel.y
        readonly property real solidFrom: panel.y + panel.statusTop
        y: Math.max(0, panelTop - rise)
        width: parent.width
        height: parent.height - y
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.alpha(Theme.card, 0) }
            GradientStop {
                position: fade.height > 0 ? (fade.panelTop - fade.y) / fade.height : 0
                color: Qt.alpha(Theme.card, Theme.fadeUnderPanel)
            }
            GradientStop { position: fade.height > 0 ? (fade.solidFrom - fade.y) / fade.height : 0; color: Theme.card }
            GradientStop { position: 1; color: Theme.card }
        }
    }

    RoundIconButton {
        objectName: "openFullMap"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        iconName: "fullscreen"
        tooltip: "全屏地图"
        onClicked: card.openFullMap()
    }

    ConnectPanel {
        id: panel
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 15
    }

    // The card's rounded corners: the page colour outside them, as a ring whose inner edge is the
    // card's rounded outline and whose outer edge reaches past the card's corners (into the page's
    // margin, which has the same colour). A ring of a plain rectangle: no shapes module at start.
    Rectangle {
        readonly property real reach: Theme.cardRadius / 2
        anchors.fill: parent
        anchors.margins: -reach
        radius: Theme.cardRadius + reach
        color: "transparent"
        border.width: reach
        border.color: Theme.background
    }
}
