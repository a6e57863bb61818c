import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Dorvika.App
import Dorvika.Controls

// A new name for a line: at most 40 visible symbols. run() gives the text trimmed, or null when the
// dialog was cancelled or closed.
Dialog {
    id: dialog
    property string name
    readonly property int maxSymbols: 40
    readonly property int symbols: TextTools.graphemeCount(field.text)
    property var _resolve: null
    property var _result: null

    function run() {
        return new Promise(resolve => {
            _resolve = resolve
            open()
        })
    }

    function _finish(result) {
        _result = result
        close()
    }

    objectName: "renameDialog"
    title: "改名"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.wideMargin : 0, Theme.dialogWidth)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: Theme.wideMargin
    topPadding: Theme.pageMargin
    T.Overlay.modal: Rectangle { color: Theme.scrim }

    onOpened: field.forceActiveFocus()
    onClosed: {
        const resolve = _resolve
        _resolve = null
        if (resolve)
            resolve(_result)
        dialog.destroy()
    }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
    }
    header: Label {
        text: dialog.title
        font: Theme.appBarTitle
        color: Theme.onSurface
        leftPadding: Theme.wideMargin
        rightPadding: Theme.wideMargin
        topPadding: Theme.wideMargin
    }
    Column {
        width: dialog.availableWidth
        spacing: 6
        TextField {
            id: field
            objectName: "nameField"
            width: parent.width
            text: dialog.name
            focus: true
            selectByMouse: true
            font: Theme.body
            color: Theme.onSurface
            Accessible.name: dialog.title
            Accessible.description: text
            // Anything past the limit is cut, whether typed or pasted.
            onTextChanged: {
                if (TextTools.graphemeCount(text) > dialog.maxSymbols)
                    text = TextTools.firstGraphemes(text, dialog.maxSymbols)
            }
            onAccepted: dialog._finish(text.trim())
            background: Rectangle {
                implicitHeight: Theme.searchBoxHeight
                color: "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: field.activeFocus ? 2 : 1
                    color: field.activeFocus ? Theme.primary : Theme.outline
                }
            }
        }
        Label {
            objectName: "counter"
            width: parent.width
            horizontalAlignment: Text.AlignRight
            text: dialog.symbols + "/" + dialog.maxSymbols
            font: Theme.listSubtitle
            color: Theme.secondaryText
        }
    }
    footer: DialogFooter {
        DialogButton {
            objectName: "cancel"
            text: "取消"
            textColor: Theme.secondaryText
            onClicked: dialog._finish(null)
        }
        DialogButton {
            objectName: "save"
            text: "保存"
            onClicked: dialog._finish(field.text.trim())
        }
    }
}
