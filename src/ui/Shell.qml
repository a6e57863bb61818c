import QtQuick
import QtQuick.Layouts

// The three tabs, all kept alive, under a floating pill bar.
Rectangle {
    id: shell
    property int currentIndex: 0

    function _select(index) {
        currentIndex = index
    }

    color: Theme.background

    StackLayout {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        currentIndex: shell.currentIndex

        HomeScreen { onOpenRegionsTab: shell._select(1) }
        RegionsScreen {
            objectName: "page:所有位置"
            asTab: true
            onPicked: shell._select(0)
        }
        MeScreen { objectName: "page:我的" }
    }

    PillBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Theme.tabBarSideInset
        anchors.rightMargin: Theme.tabBarSideInset
        anchors.bottomMargin: Theme.tabBarBottomInset
        currentIndex: shell.currentIndex
        onSelect: index => shell._select(index)
    }
}
