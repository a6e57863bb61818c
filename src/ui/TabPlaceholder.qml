import QtQuick

// A tab page that shows its title only.
Item {
    property string title

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        y: 14
        text: parent.title
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Theme.onSurface
    }
}
