import QtQuick
import QtQuick.Controls.Basic

// A caption over a group, with more room above than below. By default it lines up with the card's
// edge (in a page-margin column, 17 from the window's edge).
Item {
    property alias text: label.text
    property real indent: 1

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 22
    height: implicitHeight

    Label {
        id: label
        x: parent.indent
        y: 16
        font: Theme.caption
        color: Theme.secondaryText
    }
}
