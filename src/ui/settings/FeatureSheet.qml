pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// One traffic feature explained, with its switch or the reason it has none. Everything shown comes
// from the controller while the sheet is open, so it follows every change of the book.
BottomSheet {
    id: sheet
    objectName: "featureSheet"
    title: feature.title
    titleLeading: IconTile {
        icon: sheet.feature.icon
        color: sheet.feature.color
        size: 44
    }
    // {key, icon, color, title, explanation}; key is chinaDirect, failover, threatBlock or adBlock.
    required property var feature

    // The text of an always-on row, or "" when the feature has a switch now.
    readonly property string alwaysOnText: feature.key === "failover" ? "一直开着，不用设置"
        : feature.key === "threatBlock" && AppController.adBlock ? "广告与追踪器拦截打开时，这项一直开着"
        : ""
    readonly property bool value: AppController[feature.key] === true

    // A change that did not go through leaves the switch as it was and says why.
    function _set(on) {
        const task = feature.key === "chinaDirect" ? AppController.setChinaDirectAsync(on)
            : feature.key === "threatBlock" ? AppController.setThreatBlockAsync(on)
            : feature.key === "adBlock" ? AppController.setAdBlockAsync(on)
            : null
        task?.then(message => AppFrame.tell(message))
    }

    // A tinted band: the state in words and a switch that asks for the other state. The switch shows
    // the value it is given and nothing of its own, so it follows the book whoever changes it.
    component SwitchRow: Rectangle {
        id: band
        required property bool on
        signal switched(bool value)

        width: parent ? parent.width : implicitWidth
        implicitHeight: Theme.bandHeight
        radius: Theme.buttonRadius
        color: Theme.band

        Label {
            objectName: "state"
            anchors.left: parent.left
            anchors.leftMargin: Theme.pageMargin
            anchors.verticalCenter: parent.verticalCenter
            text: band.on ? "已打开" : "已关闭"
            font: Theme.listTitle
            color: Theme.onSurface
            Accessible.ignored: true // the switch carries it
        }
        ValueSwitch {
            objectName: "switch"
            anchors.right: parent.right
            anchors.rightMargin: Theme.pageMargin - padding
            anchors.verticalCenter: parent.verticalCenter
            on: band.on
            Accessible.name: band.on ? "已打开" : "已关闭"
            onSwitched: value => band.switched(value)
        }
    }

    // Said instead of a switch: the feature is on and cannot be turned off here.
    component AlwaysOn: Row {
        id: always
        required property string text
        width: parent ? parent.width : implicitWidth
        spacing: 10

        StatusChip {
            id: chip
            on: true
            anchors.verticalCenter: parent.verticalCenter
        }
        Label {
            objectName: "alwaysOn"
            width: always.width - chip.width - always.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: always.text
            font: Theme.caption
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }

    Column {
        x: Theme.pageMargin
        width: sheet.width - 2 * Theme.pageMargin
        topPadding: Theme.actionGap
        spacing: Theme.pageMargin

        Label {
            objectName: "explanation"
            width: parent.width
            text: sheet.feature.explanation
            font: Theme.caption
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * Theme.bodyLineHeight
            color: Theme.secondaryText
            wrapMode: Text.Wrap
        }
        // A switch, or the words that say why there is none.
        SwitchRow {
            visible: sheet.alwaysOnText === ""
            on: sheet.value
            onSwitched: value => sheet._set(value)
        }
        AlwaysOn {
            visible: sheet.alwaysOnText !== ""
            text: sheet.alwaysOnText
        }
    }
}
