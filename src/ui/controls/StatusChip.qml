import QtQuick
import QtQuick.Controls.Basic

// A pill reading "开" or "关".
Rectangle {
    id: chip
    property bool on: false

    readonly property string label: on ? "开" : "关"
    readonly property color textColor: on ? Theme.chipOnText : Theme.chipOffText

    implicitWidth: chipText.implicitWidth + 16
    implicitHeight: chipText.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: on ? Theme.chipOnFill : Theme.chipOffFill

    Label {
        id: chipText
        objectName: "chipText"
        anchors.centerIn: parent
        // Nothing to lay out while hidden (a row without a chip still has one).
        text: chip.visible ? chip.label : ""
        font: Theme.chip
        color: chip.textColor
    }
}
