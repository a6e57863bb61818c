import QtQuick

// Three bars for a latency: three green under 150 ms, two amber under 300, one red from 300 or
// when unreachable, none lit before the first measurement.
Item {
    id: bars
    property var ms: null
    property bool measured: false

    readonly property int lit: Pieces.barsLit(ms, measured)
    readonly property color levelColor: Pieces.barColor(ms, measured)

    implicitWidth: 15
    implicitHeight: 12
    width: 15
    height: 12

    Accessible.role: Accessible.StaticText
    Accessible.name: Pieces.latencyLabel(ms, measured)

    Repeater {
        model: 3
        Rectangle {
            id: bar
            required property int index
            width: 3.5
            height: 5 + 3.5 * bar.index
            x: bar.index * (bars.width - 3.5) / 2
            y: bars.height - bar.height
            radius: 1.5
            color: bar.index < bars.lit ? bars.levelColor : Theme.outline
            Accessible.ignored: true
        }
    }
}
