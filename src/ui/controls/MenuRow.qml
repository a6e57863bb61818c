import QtQuick
import QtQuick.Controls.Basic

// One row: leading element, title (with an optional 开/关 chip), optional subtitle, and a
// chevron when it does something.
Item {
    id: row
    property Component leading: null
    property real leadingWidth: 22
    // A plain line icon as the leading element, for rows made from data: a leading component
    // cannot read its row's model data.
    property string leadingIcon
    property color leadingIconColor: Theme.onSurface
    property real leadingIconSize: 21
    // Or an icon tile (edge 40, icon in leadingIconColor), for the same reason.
    property string leadingTile
    property string title
    property color titleColor: Theme.onSurface
    property var subtitle: null
    property var chip: null
    // A row with an action shows a chevron and reports taps.
    property bool tappable: false
    // A title that must show whole wraps instead of being cut.
    property bool wrapTitle: false
    // Room kept free at the right for a control the row holds (a switch).
    property real trailingSpace: 0
    // Set by a GroupCard on its first and last row, so that touch feedback keeps its rounding.
    property bool roundTop: false
    property bool roundBottom: false
    signal tapped()

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(Theme.rowMinHeight, texts.implicitHeight + 16)
    height: implicitHeight

    Accessible.role: tappable ? Accessible.Button : Accessible.StaticText
    Accessible.name: title
    Accessible.onPressAction: if (row.tappable) row.tapped()
    activeFocusOnTab: tappable
    Keys.onReturnPressed: if (row.tappable) row.tapped()
    Keys.onEnterPressed: if (row.tappable) row.tapped()
    Keys.onSpacePressed: if (row.tappable) row.tapped()

    CornerBand {
        id: feedback
        objectName: "feedback"
        anchors.fill: parent
        color: Qt.alpha(Theme.onSurface, Theme.pressedOpacity)
        roundTop: row.roundTop
        roundBottom: row.roundBottom
        visible: (touch.pressed || row.activeFocus) && row.tappable
    }

    Item {
        id: leadingSlot
        x: 16
        width: row.leadingWidth
        height: parent.height
        Loader {
            anchors.centerIn: parent
            sourceComponent: row.leading
        }
        RowIcon {
            anchors.centerIn: parent
            visible: row.leadingIcon !== ""
            icon: row.leadingIcon
            iconColor: row.leadingIconColor
            size: row.leadingIconSize
        }
        IconTile {
            anchors.centerIn: parent
            visible: row.leadingTile !== ""
            icon: row.leadingTile
            color: row.leadingIconColor
            size: 40
        }
    }

    Column {
        id: texts
        anchors.left: leadingSlot.right
        anchors.leftMargin: 13
        anchors.right: chevron.visible ? chevron.left : parent.right
        anchors.rightMargin: 8 + row.trailingSpace
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Row {
            spacing: 8
            width: parent.width
            Label {
                objectName: "title"
                text: row.title
                font: Theme.listTitle
                color: row.titleColor
                elide: row.wrapTitle ? Text.ElideNone : Text.ElideRight
                wrapMode: row.wrapTitle ? Text.Wrap : Text.NoWrap
                readonly property real room: parent.width - (chipItem.visible ? chipItem.width + 8 : 0)
                width: row.wrapTitle ? room : Math.min(implicitWidth, room)
                anchors.verticalCenter: parent.verticalCenter
            }
            StatusChip {
                id: chipItem
                objectName: "chip"
                visible: row.chip !== null && row.chip !== undefined
                on: row.chip === true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Label {
            visible: row.subtitle !== null && row.subtitle !== undefined
            text: visible ? row.subtitle : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            width: parent.width
            font: Theme.listSubtitle
            color: Theme.secondaryText
            elide: Text.ElideRight
        }
    }

    Icon {
        id: chevron
        objectName: "chevron"
        visible: row.tappable
        name: "chevron_right"
        size: 17
        color: Qt.alpha(Theme.onSurface, Theme.chevronOpacity)
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
    }

    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: row.tappable
        onClicked: row.tapped()
    }
}
