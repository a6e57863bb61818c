import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// A row led by a flag badge (size 22): title, subtitle, and at the right either a line's signal bars
// or a check mark when the row is the selected one.
Item {
    id: row
    property var country: null
    property bool automatic: false
    property string title
    property string subtitle
    property bool showBars: false
    property var barsMs: null
    property bool barsMeasured: false
    property bool selected: false
    // Set by a GroupCard on its first and last row, so that touch feedback keeps its rounding.
    property bool roundTop: false
    property bool roundBottom: false
    signal tapped()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(Theme.placeRowHeight, texts.implicitHeight + 16)
    height: implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.selected: selected
    Accessible.onPressAction: row.tapped()
    Keys.onReturnPressed: row.tapped()
    Keys.onEnterPressed: row.tapped()
    Keys.onSpacePressed: row.tapped()

    CornerBand {
        anchors.fill: parent
        color: row.selected ? Qt.alpha(Theme.primary, Theme.iconTint)
                            : Qt.alpha(Theme.onSurface, Theme.pressedOpacity)
        roundTop: row.roundTop
        roundBottom: row.roundBottom
        visible: row.selected || touch.pressed || row.activeFocus
    }

    FlagBadge {
        id: badge
        objectName: "badge"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        country: row.country
        automatic: row.automatic
        size: 22
    }

    Column {
        id: texts
        anchors.left: badge.right
        anchors.leftMargin: 13
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Label {
            objectName: "title"
            width: parent.width
            text: row.title
            font: Theme.listTitle
            color: Theme.onSurface
            elide: Text.ElideRight
        }
        Label {
            objectName: "subtitle"
            visible: row.subtitle !== ""
            width: parent.width
            text: row.subtitle
            font: Theme.listSubtitle
            color: Theme.secondaryText
            elide: Text.ElideRight
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        width: row.showBars ? bars.width : check.width
        height: parent.height
        SignalBars {
            id: bars
            objectName: "bars"
            visible: row.showBars
            anchors.verticalCenter: parent.verticalCenter
            ms: row.barsMs
            measured: row.barsMeasured
        }
        Icon {
            id: check
            objectName: "check"
            visible: !row.showBars && row.selected
            anchors.verticalCenter: parent.verticalCenter
            name: "check"
            size: 20
            color: Theme.primary
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        onClicked: row.tapped()
    }
}
