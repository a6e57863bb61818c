import QtQuick

// Three bars for a latency: three green under 150 ms, two amber under 300, one red from 300 or
// when unreachable, none lit before the first measurement. A bar that is not lit is only outlined,
// so lit and unlit differ in shape as well as in colour.
Item {
    id: bars
    property var ms: null
    property bool measured: false
    // False for a line the probe cannot time: no bar lit, and said so.
    property bool measurable: true

    readonly property int lit: Format.barsLit(ms, measured, measurable)
    readonly property color levelColor: ["transparent", Theme.red, Theme.amber, Theme.green][lit]

    implicitWidth: 15
    implicitHeight: 12
    width: 15
    height: 12

    Accessible.role: Accessible.StaticText
    Accessible.name: Format.latencyLabel(ms, measured, measurable)

    // Three plain bars (a Repeater would make a delegate model for each of the many rows).
    component Bar: Rectangle {
        id: bar
        property int index
        // A bar reaches its owner through its parent: outer ids are not in an inline component's scope.
        readonly property SignalBars owner: bar.parent as SignalBars
        objectName: "bar" + index
        width: 3.5
        height: 5 + 3.5 * bar.index
        x: bar.owner ? bar.index * (bar.owner.width - 3.5) / 2 : 0
        y: bar.owner ? bar.owner.height - bar.height : 0
        radius: 1.5
        readonly property bool lit: bar.owner !== null && bar.index < bar.owner.lit
        color: bar.lit ? bar.owner.levelColor : "transparent"
        border.width: bar.lit ? 0 : 1
        border.color: Theme.outline
        Accessible.ignored: true
    }
    Bar { index: 0 }
    Bar { index: 1 }
    Bar { index: 2 }
}
