import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// One line of the log page: its time, where it came from and what it says.
Label {
    required property string time
    required property string source
    required property string line

    width: ListView.view ? ListView.view.width : implicitWidth
    topPadding: 3
    bottomPadding: 3
    text: time + " " + source + " " + line
    font: Theme.small
    color: source === "内核" ? Theme.onSurface : Theme.secondaryText
    wrapMode: Text.Wrap
}
