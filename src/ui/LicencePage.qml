import QtQuick
import Dorvika.App

// The licences of the components the program ships and of the toolkit, libraries and fonts.
Rectangle {
    id: page
    property var entries: Licences.entries()
    color: Theme.background

    Text {
        id: title
        width: parent.width
        height: 48
        text: "开源许可"
        font.pixelSize: 17
        font.weight: Font.DemiBold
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
            Text {
                text: entry.modelData.packages
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Theme.onSurface
            }
            Text {
                width: parent.width
                text: entry.modelData.text
                font.pixelSize: 12
                color: Theme.secondaryText
                wrapMode: Text.Wrap
            }
        }
    }
}
