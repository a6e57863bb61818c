import QtQuick
import Dorvika.App
import QtQuick.Controls

// Pull-to-refresh for a list: put it in the list's header. Pulling the list down past `threshold`
// and letting go emits refresh(); the ring spins while `refreshing`.
Item {
    id: pull
    required property Flickable list
    property bool refreshing: false
    property real threshold: 70
    readonly property real distance: Math.max(0, -(list.contentY - list.originY))
    property bool _armed: false
    signal refresh()

    width: list.width
    height: refreshing ? 48 : 0
    Behavior on height { NumberAnimation { duration: Theme.shortMs } }

    Connections {
        target: pull.list
        function onDraggingChanged() {
            if (pull.list.dragging)
                pull._armed = true
            else if (pull._armed) {
                pull._armed = false
                if (pull.distance >= pull.threshold && !pull.refreshing)
                    pull.refresh()
            }
        }
    }

    BusyIndicator {
        objectName: "refreshRing"
        anchors.horizontalCenter: parent.horizontalCenter
        y: pull.refreshing ? 8 : -height + Math.min(pull.distance, pull.threshold) * 0.6
        width: 32
        height: 32
        running: pull.refreshing || pull.distance > 0
        opacity: pull.refreshing ? 1 : Math.min(1, pull.distance / pull.threshold)
        Accessible.name: "正在刷新"
        Accessible.ignored: !pull.refreshing
    }
}
