import QtQuick

// A Material Icons glyph by its ligature name ("bolt", "chevron_right").
Text {
    property string name
    property real size: 24

    text: name
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
