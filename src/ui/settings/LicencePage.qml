import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// The licences of the components the program ships and of the toolkit, libraries and fonts. An
// entry whose licence file is missing says so in red; the others show as usual.
PageScaffold {
    id: page
    objectName: "licencePage"
    property var entries: Licences.entries()
    title: "开源许可"

    ListView {
        objectName: "licences"
        anchors.fill: parent
        clip: true
        model: page.entries
        spacing: 12
        bottomMargin: Theme.listEndSpace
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
