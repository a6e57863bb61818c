import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// Put over a list (same parent, same place): pulling the list down past threshold and letting go asks
// for a refresh; while refreshing a spinner holds the room above the list.
Item {
    id: pull
    property Flickable flickable: null
    property bool refreshing: false
    property real threshold: Theme.pullThreshold
    signal refresh()

    readonly property real pulled: flickable ? Math.max(0, -flickable.verticalOvershoot) : 0
    readonly property bool armed: pulled >= threshold

    x: flickable ? flickable.x : 0
    y: flickable ? flickable.y : 0
    width: flickable ? flickable.width : 0
    height: refreshing ? threshold : Math.min(pulled, threshold)
    clip: true

    Binding {
        target: pull.flickable
        when: pull.flickable !== null
        property: "topMargin"
        value: pull.refreshing ? pull.threshold : 0
    }
    Connections {
        target: pull.flickable
        function onDraggingChanged() {
            if (!pull.flickable.dragging && pull.armed && !pull.refreshing)
                pull.refresh()
        }
    }

    Icon {
        objectName: "pullArrow"
        visible: !pull.refreshing
        anchors.centerIn: parent
        name: "arrow_downward"
        size: Theme.iconSize
        color: pull.armed ? Theme.primary : Theme.secondaryText
        rotation: pull.armed ? 180 : 0
        Behavior on rotation { NumberAnimation { duration: Theme.markDuration } }
    }
    BusyIndicator {
        objectName: "spinner"
        anchors.centerIn: parent
        running: pull.refreshing
        visible: running
        width: Theme.iconSize + 8
        height: width
    }
}
