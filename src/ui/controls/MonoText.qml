pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.Controls

// Text whose digits each take the same width, so a changing number does not jitter. One static
// text for assistive technology.
Row {
    id: mono
    property string text
    property real pixelSize: 14
    property int weight: Font.Normal
    property color color: Theme.onSurface

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TextMetrics {
        id: widest
        font.family: Theme.fontFamily
        font.pixelSize: mono.pixelSize
        font.weight: mono.weight
        text: "0"
    }

    Repeater {
        model: mono.text.split("")
        Text {
            required property string modelData
            readonly property bool digit: modelData >= "0" && modelData <= "9"
            width: digit ? Math.ceil(widest.advanceWidth) + 0.5 : implicitWidth
            horizontalAlignment: Text.AlignHCenter
            text: modelData
            font.family: Theme.fontFamily
            font.pixelSize: mono.pixelSize
            font.weight: mono.weight
            color: mono.color
            Accessible.ignored: true
        }
    }
}
