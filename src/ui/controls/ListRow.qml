import QtQuick
import QtQuick.Controls.Basic

// One row of a list or a card: a leading slot, the title (with an optional 开/关 chip), an optional
// subtitle, and a trailing slot; a chevron when the row leads somewhere. Pressable unless it only
// shows (interactive false). A selected row is tinted; a tall one is at least 70 high. A GroupCard
// sets roundTop and roundBottom on its first and last rows, so that their tint keeps its rounding.
// In a long list, where no GroupCard holds the rows, each row draws its own piece of the card
// (cardPiece): the card's colour, its rounding at the ends, and a divider above all but the first.
Pressable {
    id: row
    property string title
    property color titleColor: Theme.onSurface
    // A title that must show whole wraps instead of being cut.
    property bool wrapTitle: false
    property var subtitle: null
    property color subtitleColor: Theme.secondaryText
    property var chip: null
    property bool selected: false
    property bool tall: false
    // The least height when not tall.
    property int rowHeight: Theme.rowMinHeight
    property bool chevron: false
    // The leading items sit in the middle of a slot this wide.
    property real leadingWidth: 22
    property alias leading: leadingRow.data
    // How far the row steps in from the card's edge, for a row that belongs to the one above.
    property real indent: 0
    property alias trailing: trailingRow.data
    // The room right of the trailing items.
    property real trailingMargin: 16
    property bool roundTop: false
    property bool roundBottom: false
    property bool cardPiece: false
    // Where the divider starts, as in a GroupCard.
    property real dividerIndent: 54

    readonly property bool _hasSubtitle: subtitle !== null && subtitle !== undefined && subtitle !== ""

    function _followRounding(band: CornerBand) {
        band.roundTop = Qt.binding(() => row.roundTop)
        band.roundBottom = Qt.binding(() => row.roundBottom)
    }

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(tall ? Theme.tallRowHeight : rowHeight, texts.implicitHeight + 16)
    height: implicitHeight
    text: title
    focusInset: 4
    focusRadius: 12
    Accessible.description: _hasSubtitle ? subtitle : ""
    Accessible.selected: selected

    // The card's piece, for a row that draws its own (a GroupCard's rows have the card behind):
    // opaque, so its rounded and square parts may overlap. Few items, as a long list makes many rows.
    background: Rectangle {
        color: row.cardPiece ? Theme.card : "transparent"
        radius: row.roundTop || row.roundBottom ? Theme.cardRadius : 0
        // The square half at the end that is not rounded.
        Rectangle {
            visible: row.cardPiece && row.roundTop !== row.roundBottom
            y: row.roundTop ? parent.height / 2 : 0
            width: parent.width
            height: parent.height / 2
            color: Theme.card
        }
        Rectangle {
            objectName: "divider"
            visible: row.cardPiece && !row.roundTop
            x: row.dividerIndent
            width: parent.width - row.dividerIndent - Theme.dividerEndInset
            height: Theme.dividerThickness
            color: Theme.outlineVariant
        }
        // Made while the row is selected or pressed.
        // (The loaded band is bound to the row here: a component cannot reach the row by id.)
        Loader {
            anchors.fill: parent
            active: row.selected || row.down
            sourceComponent: CornerBand { objectName: "feedback" }
            onLoaded: {
                const band = item as CornerBand
                row._followRounding(band)
                band.color = Qt.binding(() => row.selected ? Qt.alpha(Theme.primary, Theme.iconTint)
                                                           : Qt.alpha(Theme.onSurface, Theme.pressedOpacity))
            }
        }
    }

    // Children of the row, not its contentItem: the slots' aliases need ids inside.
    Item {
        id: body
        anchors.fill: parent
        // The texts end 8 before whatever stands at the right.
        readonly property real textsEnd: trailingRow.width > 0 ? trailingRow.x - 8
                                       : row.chevron ? chevronMark.x - 8 : width - 8

        Row {
            id: leadingRow
            x: 16 + row.indent + (row.leadingWidth - width) / 2
            anchors.verticalCenter: parent.verticalCenter
        }

        Column {
            id: texts
            x: 16 + row.indent + row.leadingWidth + 13
            width: body.textsEnd - x
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Row {
                spacing: 8
                width: parent.width
                Label {
                    objectName: "title"
                    text: row.title
                    font: Theme.listTitle
                    color: row.titleColor
                    elide: row.wrapTitle ? Text.ElideNone : Text.ElideRight
                    wrapMode: row.wrapTitle ? Text.Wrap : Text.NoWrap
                    readonly property real room: parent.width - (chipItem.visible ? chipItem.width + 8 : 0)
                    width: row.wrapTitle ? room : Math.min(implicitWidth, room)
                    anchors.verticalCenter: parent.verticalCenter
                }
                StatusChip {
                    id: chipItem
                    objectName: "chip"
                    visible: row.chip !== null && row.chip !== undefined
                    on: row.chip === true
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Label {
                objectName: "subtitle"
                visible: row._hasSubtitle
                width: parent.width
                text: visible ? row.subtitle : ""
                font: Theme.listSubtitle
                color: row.subtitleColor
                elide: Text.ElideRight
            }
        }

        Row {
            id: trailingRow
            anchors.right: row.chevron ? chevronMark.left : parent.right
            anchors.rightMargin: row.chevron ? 8 : row.trailingMargin
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }

        Loader {
            id: chevronMark
            active: row.chevron
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: Icon {
                objectName: "chevron"
                name: "chevron_right"
                size: 17
                color: Qt.alpha(Theme.onSurface, Theme.chevronOpacity)
            }
        }
    }
}
