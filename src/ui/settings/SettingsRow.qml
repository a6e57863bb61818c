import QtQuick
import Dorvika.Controls

// A row of the settings screen: every one leads with its icon on a tile, so all titles start at one
// edge (a card of them sets its dividers at 72).
ListRow {
    id: row

    property string tileIcon
    property color tileColor: Theme.primary

    leadingWidth: 40
    leading: IconTile {
        icon: row.tileIcon
        color: row.tileColor
        size: 40
    }
}
