import QtQuick
import QtQuick.Layouts
import Dorvika.Controls

// The three tabs under a floating pill bar; each is made when first shown and kept alive from then on.
Rectangle {
    id: shell
    property int currentIndex: 0
    // The tabs shown so far, one bit each: a tab page is made when it is first shown.
    property int _shown: 1

    onCurrentIndexChanged: _shown |= 1 << currentIndex

    function _select(index) {
        currentIndex = index
    }

    color: Theme.background

    StackLayout {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        currentIndex: shell.currentIndex

        HomeTab { onOpenRegionsTab: shell._select(1) }
        // Made (and compiled) when first shown, kept from then on.
        Loader {
            active: (shell._shown & 2) !== 0
            Component.onCompleted: setSource(AppFrame.url(AppFrame.regionsTab), { objectName: "page:所有位置", asTab: true })
            onLoaded: (item as RegionsTab).picked.connect(() => shell._select(0))
        }
        Loader {
            active: (shell._shown & 4) !== 0
            Component.onCompleted: setSource(AppFrame.url(AppFrame.meTab), { objectName: "page:我的" })
        }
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
