import QtQuick
import QtQuick.Controls.Basic

// A caption over a group, with more room above than below. Put in a column as wide as the cards, it
// lines up with what the rows start with (the page margin inside the card's edge), on every screen.
Item {
    property alias text: label.text

    width: parent ? parent.width : implicitWidth
    implicitHeight: label.implicitHeight + 22
    height: implicitHeight

    Label {
        id: label
        objectName: "sectionLabel"
        x: Theme.pageMargin
        y: 16
        font: Theme.caption
        color: Theme.secondaryText
    }
}
