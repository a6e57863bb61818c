import QtQuick
import Dorvika.App
import QtQuick.Controls

// A modal sheet from the bottom edge with a drag handle; a tap outside, Escape or a drag down
// dismisses it. `finish(result)` closes it with a result; dismissing finishes with null.
Drawer {
    id: sheet
    default property alias content: column.data
    property var _result: null
    signal finished(var result)

    function finish(result) {
        _result = result
        close()
    }

    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: Math.min(column.implicitHeight + 40, parent ? parent.height * 0.7 : 0)
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: Navigator.modals += 1
    onClosed: {
        Navigator.modals -= 1
        finished(_result)
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -Theme.sheetRadius // square bottom corners, off screen
            radius: Theme.sheetRadius
            color: Theme.card
        }
        Rectangle {
            objectName: "dragHandle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
            width: 36
            height: 4
            radius: 2
            color: Theme.outline
        }
    }

    Column {
        id: column
        y: 28
        width: sheet.width
    }
}
