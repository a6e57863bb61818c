import QtQuick
import Dorvika.App

// The place search as a page of its own; it closes after a pick that connects.
PageScaffold {
    id: page
    objectName: "regionsPage"
    property bool searchFocused: false
    title: "所有位置"

    RegionsTab {
        anchors.fill: parent
        autofocus: page.searchFocused
    }
}
