pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// Why a connect failed, in full: the reason and the core's last lines as they were then, with a copy
// of both for whoever helps.
BottomSheet {
    id: sheet
    objectName: "failureSheet"
    // {reason, at (Date), lines}: the controller's lastFailure.
    required property var failure

    readonly property var lines: failure ? failure.lines : []

    function copy() {
        const text = "连接失败：" + failure.reason + "\n" + Qt.formatDateTime(failure.at, "yyyy-MM-dd HH:mm:ss")
            + "\n\n" + (lines.length > 0 ? lines.join("\n") : "连接内核没有输出")
        TextTools.setClipboardText(text)
        AppFrame.showMessage("已复制")
    }

    Column {
        x: Theme.wideMargin
        width: sheet.width - 2 * Theme.wideMargin
        topPadding: Theme.actionGap
        spacing: 12

        Label {
            objectName: "title"
            text: "连接失败"
            font: Theme.sheetTitle
            color: Theme.onSurface
        }
        Label {
            objectName: "reason"
            width: parent.width
            text: sheet.failure.reason
            font: Theme.caption
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Label {
            width: parent.width
            text: sheet.lines.length > 0 ? "连接内核最后的 " + sheet.lines.length + " 行输出" : "连接内核没有输出"
            font: Theme.small
            color: Theme.secondaryText
        }
        Rectangle {
            width: parent.width
            height: Math.min(linesColumn.implicitHeight + 16, 260)
            visible: sheet.lines.length > 0
            radius: Theme.buttonRadius / 2
            color: Theme.band
            Flickable {
                id: linesView
                objectName: "coreLines"
                anchors.fill: parent
                anchors.margins: 8
                contentHeight: linesColumn.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                // The newest line, the one that tells, is in view.
                Component.onCompleted: contentY = Math.max(0, contentHeight - height)
                Column {
                    id: linesColumn
                    width: linesView.width
                    Repeater {
                        model: sheet.lines
                        Label {
                            required property string modelData
                            width: linesColumn.width
                            text: modelData
                            font: Theme.small
                            color: Theme.onSurface
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
        BrandButton {
            objectName: "copyButton"
            width: parent.width
            height: Theme.buttonHeight
            text: "复制"
            onClicked: sheet.copy()
        }
    }
}
