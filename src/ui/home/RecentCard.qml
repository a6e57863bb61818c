import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// One recent country: its flag, its name and whether the tunnel runs through it.
Pressable {
    id: card
    property var country: null
    property bool connected: false

    implicitWidth: 138
    implicitHeight: 96
    text: country ? country.name : ""
    Accessible.description: connected ? "已连接" : "最快的"
    // Inside the card: the row of cards is cut at their edges.
    focusInset: 4
    focusRadius: Theme.cardRadius - 4

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
        border.width: card.connected ? 1.5 : 0
        border.color: Theme.green
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.onSurface
            opacity: card.down ? 0.06 : 0
        }
    }
    contentItem: Item {
        FlagBadge {
            x: 14
            y: 14
            size: 24
            country: card.country
        }
        Column {
            x: 14
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            spacing: 2
            Label {
                text: card.country ? card.country.name : ""
                font: Theme.listTitle
                color: Theme.onSurface
                Accessible.ignored: true
            }
            Label {
                text: card.connected ? "已连接" : "最快的"
                font: Theme.small
                color: card.connected ? Theme.greenText : Theme.secondaryText
                Accessible.ignored: true
            }
        }
    }
}
