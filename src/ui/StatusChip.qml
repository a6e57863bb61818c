import QtQuick

// A pill reading "开" or "关".
Rectangle {
    id: chip
    property bool on: false

    readonly property string label: on ? "开" : "关"
    readonly property color textColor: Theme.dark ? (on ? "#E3F5EA" : "#FDE8E8") : (on ? "#16834B" : "#C2302F")

    implicitWidth: chipText.implicitWidth + 16
    implicitHeight: chipText.implicitHeight + 4
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Theme.dark ? Qt.alpha(on ? "#16834B" : "#C2302F", 0.24) : (on ? "#E3F5EA" : "#FDE8E8")

    Text {
        id: chipText
        anchors.centerIn: parent
        text: chip.label
        font.pixelSize: 12
        font.weight: Font.Medium
        color: chip.textColor
    }
}
