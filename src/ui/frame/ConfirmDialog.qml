import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Dorvika.Controls

// A question with a cancel and an accept button. Open it with AppFrame.ask(…), whose promise gives
// true for accept and false for cancel or any other way of closing.
Dialog {
    id: dialog
    property string text
    property string cancelText
    property string acceptText
    // The accept button in red, for actions that remove something.
    property bool danger: false
    property var _resolve: null
    property bool _accepted: false

    function run() {
        return new Promise(resolve => {
            _resolve = resolve
            open()
        })
    }

    function _finish(accepted) {
        _accepted = accepted
        close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.wideMargin : 0, Theme.dialogWidth)
    modal: true
    // The keyboard comes along: Tab goes round the buttons, Escape closes.
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: Theme.wideMargin
    topPadding: Theme.wideMargin
    T.Overlay.modal: Rectangle { color: Theme.scrim }

    onClosed: {
        const resolve = _resolve
        _resolve = null
        if (resolve)
            resolve(_accepted)
        dialog.destroy()
    }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
    }
    header: Label {
        text: dialog.title
        visible: text !== ""
        font: Theme.appBarTitle
        color: Theme.onSurface
        wrapMode: Text.Wrap
        leftPadding: Theme.wideMargin
        rightPadding: Theme.wideMargin
        topPadding: Theme.wideMargin
    }
    contentItem: Label {
        objectName: "confirmText"
        text: dialog.text
        font: Theme.bodySmall
        lineHeightMode: Text.FixedHeight
        lineHeight: font.pixelSize * Theme.bodyLineHeight
        color: Theme.secondaryText
        wrapMode: Text.Wrap
    }
    footer: DialogFooter {
        DialogButton {
            objectName: "cancel"
            text: dialog.cancelText
            textColor: Theme.secondaryText
            onClicked: dialog._finish(false)
        }
        DialogButton {
            objectName: "accept"
            text: dialog.acceptText
            textColor: dialog.danger ? Theme.danger : Theme.primary
            onClicked: dialog._finish(true)
        }
    }
}
