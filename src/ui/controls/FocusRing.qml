import QtQuick

// The ring that shows which piece the keyboard is on. It fills its parent less `inset` on every side
// (a negative inset puts it outside, with a gap), so a piece chooses whether it stands on the piece or
// around it.
Rectangle {
    property real inset: -4

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: inset
    z: 10
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
}
