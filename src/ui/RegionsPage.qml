import QtQuick
import Dorvika.App

// The place search as a page of its own.
PageScaffold {
    id: page
    objectName: "regionsPage"
    property bool searchFocused: false
    title: "所有位置"
}
