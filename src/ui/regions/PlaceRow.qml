import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// One row of the regions list, drawn from a RegionRows row: an icon or a flag badge, the title, the
// subtitle (green for the connected place), and at the right a chevron for a country that opens,
// else the latency mark.
Item {
    id: row
    required property string icon
    required property var country
    required property string title
    required property var subtitle
    required property var latency
    required property bool measured
    required property bool highlight
    required property bool tall
    required property bool expandable
    required property bool expanded
    // Set by a GroupCard on its first and last row, so that touch feedback keeps its rounding.
    property bool roundTop: false
    property bool roundBottom: false
    signal tapped()

    readonly property bool _hasSubtitle: subtitle !== null && subtitle !== undefined

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(tall ? Theme.tallRowHeight : Theme.placeRowHeight, texts.implicitHeight + 16)
    height: implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: _hasSubtitle ? subtitle : ""
    Accessible.onPressAction: row.tapped()
    Keys.onReturnPressed: row.tapped()
    Keys.onSpacePressed: row.tapped()

    CornerBand {
        anchors.fill: parent
        color: Qt.alpha(Theme.onSurface, Theme.pressedOpacity)
        roundTop: row.roundTop
        roundBottom: row.roundBottom
        visible: touch.pressed || row.activeFocus
    }

    Item {
        id: leadingSlot
        x: 16
        width: 22
        height: parent.height
        RowIcon {
            anchors.centerIn: parent
            visible: row.icon !== ""
            icon: row.icon
            iconColor: Theme.onSurface
        }
        FlagBadge {
            anchors.centerIn: parent
            visible: row.icon === ""
            country: row.country
            size: 22
        }
    }

    Column {
        id: texts
        anchors.left: leadingSlot.right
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
            visible: row._hasSubtitle
            width: parent.width
            text: visible ? row.subtitle : ""
            font: Theme.listSubtitle
            color: row.highlight ? Theme.green : Theme.secondaryText
            elide: Text.ElideRight
        }
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 16
        width: row.expandable ? chevron.width : mark.implicitWidth
        height: parent.height
        Icon {
            id: chevron
            objectName: "chevron"
            visible: row.expandable
            anchors.centerIn: parent
            name: row.expanded ? "expand_less" : "expand_more"
            size: 22
            color: Qt.alpha(Theme.onSurface, Theme.chevronOpacity)
        }
        LatencyMark {
            id: mark
            visible: !row.expandable
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ms: row.latency
            measured: row.measured
        }
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        onClicked: row.tapped()
    }
}
