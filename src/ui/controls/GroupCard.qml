import QtQuick

// A card of rows with dividers between neighbours, starting dividerIndent from the left and ending
// 16 from the right.
Rectangle {
    id: card
    default property alias rows: column.data
    property real dividerIndent: 54

    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: Theme.cardRadius
    color: Theme.card
    clip: true

    Column {
        id: column
        width: parent.width
        // Once per placing of the rows, not once per row added: a long card stays linear.
        onPositioningComplete: card._findRows()
    }

    // The rows shown (a Repeater among the children takes no room).
    readonly property var rowItems: _rowItems
    property var _rowItems: []

    function _findRows() {
        const list = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.visible && child.height > 0)
                list.push(child)
        }
        if (list.length === _rowItems.length && list.every((row, i) => row === _rowItems[i]))
            return
        // The first and last rows' touch feedback follows the card's rounding.
        for (let i = 0; i < list.length; ++i) {
            const row = list[i]
            if ("roundTop" in row) {
                row.roundTop = i === 0
                row.roundBottom = i === list.length - 1
            }
        }
        _rowItems = list
    }

    // One divider above every row but the first.
    Repeater {
        model: card.rowItems.length
        Rectangle {
            id: divider
            required property int index
            // A delegate reaches its card through its parent: outer ids are not in its scope.
            readonly property GroupCard owner: divider.parent as GroupCard
            objectName: "divider"
            readonly property Item below: owner ? owner.rowItems[index] : null
            visible: index > 0
            x: owner ? owner.dividerIndent : 0
            y: below ? below.y : 0
            width: owner ? owner.width - owner.dividerIndent - Theme.dividerEndInset : 0
            height: Theme.dividerThickness
            color: Theme.outlineVariant
        }
    }
}
