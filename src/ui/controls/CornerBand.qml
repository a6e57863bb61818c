import QtQuick

// A band filling its parent whose top and bottom corners can each follow a rounded card's edge;
// made of parts that never overlap, so a translucent colour stays even.
Item {
    id: band
    property color color
    property real radius: Theme.cardRadius
    property bool roundTop: false
    property bool roundBottom: false

    readonly property real edge: Math.min(radius, height / 2)

    Item {
        width: parent.width
        height: band.edge
        clip: true
        Rectangle {
            width: parent.width
            height: band.roundTop ? 2 * band.edge : band.edge
            radius: band.roundTop ? band.edge : 0
            color: band.color
        }
    }
    Rectangle {
        y: band.edge
        width: parent.width
        height: parent.height - 2 * band.edge
        color: band.color
    }
    Item {
        y: parent.height - band.edge
        width: parent.width
        height: band.edge
        clip: true
        Rectangle {
            y: band.roundBottom ? -band.edge : 0
            width: parent.width
            height: band.roundBottom ? 2 * band.edge : band.edge
            radius: band.roundBottom ? band.edge : 0
            color: band.color
        }
    }
}
