import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App

// The licences of the components the program ships and of the toolkit, libraries and fonts. An
// entry whose licence file is missing says so in red; the others show as usual.
Rectangle {
    id: page
    property var entries: Licences.entries()
    color: Theme.background

    Label {
        id: title
        width: parent.width
        height: Theme.appBarHeight
        text: "开源许可"
        font: Theme.appBarTitle
        color: Theme.onSurface
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    ListView {
        objectName: "licences"
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        model: page.entries
        spacing: 12
        delegate: Column {
            id: entry
            required property var modelData
            x: 17
            width: entry.ListView.view.width - 34
            spacing: 6
            Label {
                text: entry.modelData.packages
                font: Theme.listTitle
                color: Theme.onSurface
            }
            Label {
                width: parent.width
                text: entry.modelData.text
                font: Theme.listSubtitle
                color: entry.modelData.missing ? Theme.danger : Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
}
