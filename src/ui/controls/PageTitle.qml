import QtQuick
import QtQuick.Controls.Basic

// A page's title, centred in the app bar's height: every page that has one shows it on the same line.
Label {
    width: parent ? parent.width : implicitWidth
    height: Theme.appBarHeight
    font: Theme.appBarTitle
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
