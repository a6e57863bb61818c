pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// "日志": what the connection core printed in this run and the program's own warnings, newest last,
// secrets already hidden; copied or cleared from the app bar. The last failed connect opens its
// details from the top.
PageScaffold {
    id: page
    objectName: "logPage"
    title: "日志"

    function copy() {
        TextTools.setClipboardText(AppController.logText())
        AppFrame.showMessage("已复制")
    }

    actions: [
        DialogButton {
            objectName: "copyLog"
            text: "复制"
            font: Theme.quietAction
            enabled: list.count > 0
            onClicked: page.copy()
        },
        DialogButton {
            objectName: "clearLog"
            text: "清空"
            font: Theme.quietAction
            enabled: list.count > 0
            onClicked: AppController.clearLog()
        }
    ]

    GroupCard {
        id: failureCard
        x: Theme.pageMargin
        y: Theme.pageMargin / 2
        width: parent.width - 2 * Theme.pageMargin
        visible: AppController.lastFailure !== null
        ListRow {
            objectName: "lastFailure"
            leading: RowIcon { icon: "error_outline"; iconColor: Theme.red }
            title: "上次连接失败"
            subtitle: AppController.lastFailure ? AppController.lastFailure.reason : ""
            chevron: true
            onClicked: AppFrame.sheet(AppFrame.failureSheet, { failure: AppController.lastFailure })
        }
    }

    Label {
        objectName: "emptyLog"
        visible: list.count === 0
        anchors.fill: parent
        padding: Theme.wideMargin
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        text: "这次运行还没有日志"
        font: Theme.bodySmall
        color: Theme.secondaryText
    }

    ListView {
        id: list
        objectName: "logList"
        anchors.fill: parent
        anchors.topMargin: failureCard.visible ? failureCard.y + failureCard.height + Theme.pageMargin / 2 : 0
        anchors.leftMargin: Theme.pageMargin
        anchors.rightMargin: Theme.pageMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: AppController.log
        // Newest last, and followed while the end is in view.
        property bool _atEnd: true
        onMovementEnded: _atEnd = atYEnd
        onCountChanged: if (_atEnd) positionViewAtEnd()
        Component.onCompleted: positionViewAtEnd()
        bottomMargin: Theme.listEndSpace
        delegate: LogLine {}
    }
}
