import QtQuick
import QtQuick.Controls.Basic

// A caption over a group, with more room above than below.
Item {
    property alias text: label.text
    property real indent: 17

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
