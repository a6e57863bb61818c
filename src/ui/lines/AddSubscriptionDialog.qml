import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Dorvika.App
import Dorvika.Controls

// "添加订阅": an https address, fetched while the dialog waits. A refusal is shown under the field
// with the address kept for correcting; run() gives {name, added} once the subscription is in, or
// null when the dialog was cancelled or closed.
Dialog {
    id: dialog
    property bool busy: false
    property string error: ""
    property var _resolve: null
    property var _result: null

    function run() {
        return new Promise(resolve => {
            _resolve = resolve
            open()
        })
    }

    function _add() {
        const address = field.text.trim()
        if (busy || address === "")
            return
        busy = true
        error = ""
        AppController.subscribeAsync(address).then(result => {
            if (!AppFrame.alive(dialog))
                return
            busy = false
            if (result.error !== "") {
                error = result.error
                field.forceActiveFocus()
                return
            }
            let name = address
            for (let i = 0; i < AppController.subscriptions.count; ++i) {
                const each = AppController.subscriptions.get(i)
                if (each.address === address)
                    name = each.name
            }
            _result = { name: name, added: result.added }
            close()
        })
    }

    objectName: "addSubscriptionDialog"
    title: "添加订阅"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.wideMargin : 0, Theme.dialogWidth)
    modal: true
    focus: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape | Popup.CloseOnPressOutside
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
        spacing: 8
        TextField {
            id: field
            objectName: "addressField"
            width: parent.width
            enabled: !dialog.busy
            focus: true
            selectByMouse: true
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            placeholderText: "https://…"
            placeholderTextColor: Theme.secondaryText
            font: Theme.body
            color: Theme.onSurface
            Accessible.name: "订阅地址"
            Accessible.description: text
            onTextEdited: dialog.error = ""
            onAccepted: dialog._add()
            background: Rectangle {
                implicitHeight: Theme.searchBoxHeight
                color: "transparent"
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: field.activeFocus ? 2 : 1
                    color: dialog.error !== "" ? Theme.danger : field.activeFocus ? Theme.primary : Theme.outline
                }
            }
        }
        Label {
            objectName: "subscriptionError"
            visible: dialog.error !== ""
            width: parent.width
            text: dialog.error
            wrapMode: Text.Wrap
            font: Theme.small
            color: Theme.danger
            Accessible.role: Accessible.AlertMessage
        }
        Row {
            visible: dialog.busy
            spacing: 8
            ProgressRing {
                width: 16
                height: 16
                ringColor: Theme.primary
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "subscriptionBusy"
                text: "正在读取订阅…"
                font: Theme.small
                color: Theme.secondaryText
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    footer: DialogFooter {
        DialogButton {
            objectName: "cancel"
            text: "取消"
            textColor: Theme.secondaryText
            enabled: !dialog.busy
            onClicked: dialog.close()
        }
        DialogButton {
            objectName: "add"
            text: "添加"
            enabled: !dialog.busy && field.text.trim() !== ""
            onClicked: dialog._add()
        }
    }
}
