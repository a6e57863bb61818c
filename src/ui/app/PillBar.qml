import QtQuick
import Dorvika.Controls

// The floating tab bar: a rounded card with three tabs in equal thirds. Left and Right move the
// keyboard from tab to tab, round the ends.
Item {
    id: bar
    property int currentIndex: 0
    signal select(int index)

    function focusTab(index) {
        slots.itemAt((index + tabs.length) % tabs.length).tab.forceActiveFocus(Qt.TabFocusReason)
    }

    readonly property var tabs: [
        { icon: "public", label: "首页" },
        { icon: "place", label: "所有位置" },
        { icon: "account_circle", label: "我的" }
    ]

    height: Theme.tabBarHeight

    SoftShadow {
        objectName: "shadow"
        anchors.fill: parent
        radius: bar.height / 2
    }
    Rectangle {
        anchors.fill: parent
        radius: bar.height / 2
        color: Theme.card
    }
    Repeater {
        id: slots
        model: bar.tabs
        Item {
            id: slot
            required property int index
            required property var modelData
            // A delegate reaches its bar through its parent: outer ids are not in its scope.
            readonly property PillBar owner: slot.parent as PillBar
            x: slot.index * width
            width: slot.owner ? slot.owner.width / 3 : 0
            height: slot.owner ? slot.owner.height : 0
            readonly property PillItem tab: pill
            PillItem {
                id: pill
                anchors.centerIn: parent
                iconName: slot.modelData.icon
                label: slot.modelData.label
                selected: slot.owner !== null && slot.owner.currentIndex === slot.index
                onClicked: if (slot.owner.currentIndex !== slot.index) slot.owner.select(slot.index)
                Keys.onLeftPressed: slot.owner.focusTab(slot.index - 1)
                Keys.onRightPressed: slot.owner.focusTab(slot.index + 1)
            }
        }
    }
}
