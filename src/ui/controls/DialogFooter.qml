import QtQuick

// The buttons along a dialog's foot, at its right and in the order they read, so that Tab meets them
// in that order too.
Item {
    default property alias buttons: row.data

    implicitHeight: row.implicitHeight + Theme.pageMargin

    Row {
        id: row
        anchors.right: parent.right
        anchors.rightMargin: Theme.pageMargin
        spacing: Theme.pageMargin / 2
    }
}
