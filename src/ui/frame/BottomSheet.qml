import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Dorvika.Controls

// A modal sheet rising from the bottom with a drag handle and rounded top corners, and a title that
// says what is being chosen (with an optional line under it and an item before it). Its content goes
// inside; the content calls finish(value) to close it with a result. A tap outside, Escape or a drag
// down dismiss it without one. Open it with AppFrame.sheet(component), which gives a promise.
Drawer {
    id: sheet
    default property alias content: column.data
    property string title
    property string subtitle
    property alias titleLeading: titleLeadingRow.data
    // The room the title takes above the content.
    readonly property real headerHeight: header.height
    property var _resolve: null
    property var _result: undefined

    // Opens the sheet; the promise settles when it has closed, then the sheet goes.
    function run() {
        return new Promise(resolve => {
            _resolve = resolve
            open()
        })
    }

    function finish(value) {
        _result = value
        close()
    }

    edge: Qt.BottomEdge
    modal: true
    dim: true
    interactive: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: parent ? parent.width : 0
    height: header.height + column.implicitHeight + Theme.handleArea + Theme.wideMargin
    focus: true
    enter: Transition { NumberAnimation { property: "position"; to: 1; duration: Theme.sheetDuration; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "position"; to: 0; duration: Theme.sheetDuration; easing.type: Easing.InCubic } }

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    onClosed: {
        const resolve = _resolve
        _resolve = null
        if (resolve)
            resolve(_result)
        sheet.destroy()
    }

    // Rounded only at the top: the lower corners hang below the window's edge.
    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + Theme.sheetRadius
            radius: Theme.sheetRadius
            color: Theme.card
        }
        Rectangle {
            objectName: "handle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: (Theme.handleArea - height) / 2
            width: Theme.handleWidth
            height: Theme.handleHeight
            radius: height / 2
            color: Theme.outline
        }
    }

    Row {
        id: header
        x: Theme.pageMargin
        y: Theme.handleArea
        width: sheet.width - 2 * Theme.pageMargin
        height: sheet.title !== "" ? Math.max(titleLeadingRow.height, headerTexts.implicitHeight) + Theme.actionGap : 0
        visible: sheet.title !== ""
        spacing: 14

        Row {
            id: titleLeadingRow
            anchors.verticalCenter: headerTexts.verticalCenter
        }
        Column {
            id: headerTexts
            width: header.width - (titleLeadingRow.width > 0 ? titleLeadingRow.width + header.spacing : 0)
            spacing: 2

            Label {
                objectName: "sheetTitle"
                width: parent.width
                text: sheet.title
                font: Theme.sheetTitle
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            Label {
                objectName: "sheetSubtitle"
                visible: sheet.subtitle !== ""
                width: parent.width
                text: sheet.subtitle
                font: Theme.listSubtitle
                color: Theme.secondaryText
                elide: Text.ElideRight
            }
        }
    }
    Column {
        id: column
        y: Theme.handleArea + header.height
        width: sheet.width
    }
}
