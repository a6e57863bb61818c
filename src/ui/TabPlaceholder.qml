import QtQuick
import QtQuick.Controls.Basic

// A tab page that shows its title only.
Item {
    property string title
    objectName: "page:" + title

    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        height: Theme.appBarHeight
        verticalAlignment: Text.AlignVCenter
        text: parent.title
        font: Theme.appBarTitle
        color: Theme.onSurface
    }
}
