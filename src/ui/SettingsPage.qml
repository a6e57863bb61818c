import QtQuick
import Dorvika.App

// The settings as a page of its own.
PageScaffold {
    objectName: "settingsPage"
    title: "设置"

    Component { id: linesScreen; LinesScreen {} }

    GroupCard {
        x: Theme.pageMargin
        y: Theme.pageMargin / 2
        width: parent.width - 2 * Theme.pageMargin
        MenuRow {
            objectName: "menu:我的线路"
            leadingIcon: "dns"
            title: "我的线路"
            tappable: true
            onTapped: AppFrame.push(linesScreen)
        }
    }
}
