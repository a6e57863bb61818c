import QtQuick
import Dorvika.Controls

// A settings row with a switch at its end: shows the value it is given and asks for the other one
// through `switched`; the owner of the value answers by changing it or not.
ListRow {
    id: row
    required property bool on
    signal switched(bool value)
    interactive: false
    trailingMargin: 12
    trailing: ValueSwitch {
        objectName: "switch"
        on: row.on
        Accessible.name: row.title
        onSwitched: value => row.switched(value)
    }
}
