import QtQuick
import Dorvika.App
import QtQuick.Controls
import QtQuick.Layouts

// A two-button dialog: finishes with true for the confirming button, false for the other, null when
// dismissed.
Dialog {
    id: dialog
    property string text
    property string confirmText: "确定"
    property string cancelText: "取消"
    property bool destructive: false
    property var _result: null
    signal finished(var result)

    function _finish(result) {
        _result = result
        close()
    }

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 64 : 320, 340)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: Navigator.modals += 1
    onClosed: {
        Navigator.modals -= 1
        finished(_result)
    }

    background: Rectangle {
        radius: Theme.dialogRadius
        color: Theme.card
    }
    header: Label {
        text: dialog.title
        visible: text !== ""
        padding: 22
        bottomPadding: 0
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Theme.onSurface
        wrapMode: Text.Wrap
    }
    contentItem: Label {
        text: dialog.text
        wrapMode: Text.Wrap
        font.pixelSize: 14
        lineHeight: 1.4
        color: Theme.secondaryText
    }
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        TextAction {
            text: dialog.cancelText
            onTapped: dialog._finish(false)
        }
        TextAction {
            objectName: "confirm"
            Layout.rightMargin: 14
            Layout.bottomMargin: 10
            text: dialog.confirmText
            color: dialog.destructive ? Theme.red : Theme.primary
            onTapped: dialog._finish(true)
        }
    }
}
