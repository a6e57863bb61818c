import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// A full page pushed over the shell: the page background, an app bar with the back control "返回"
// and a centred title, and the page's content below.
Rectangle {
    id: page
    property string title
    default property alias content: body.data
    // Controls at the right of the app bar.
    property alias actions: actionRow.data

    color: Theme.background

    Item {
        id: bar
        width: parent.width
        height: Theme.appBarHeight

        RoundIconButton {
            objectName: "back"
            anchors.left: parent.left
            anchors.leftMargin: Theme.pageMargin // on the content's edge
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            tooltip: "返回"
            onClicked: AppFrame.back()
        }
        PageTitle {
            objectName: "pageTitle"
            // Clear of the back control on both sides, so it stays centred.
            x: Theme.appBarHeight + Theme.pageMargin
            width: parent.width - 2 * x
            text: page.title
        }
        Row {
            id: actionRow
            anchors.right: parent.right
            anchors.rightMargin: Theme.actionGap
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Item {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
