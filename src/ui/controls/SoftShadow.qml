import QtQuick

// A soft shadow under a rounded shape of the same size: rings of falling strength spread blur
// around it, offset down. Drawn with plain rectangles, so it needs no shader.
Item {
    id: shadow
    property real radius: 0
    property real blur: Theme.shadowBlur
    property real offset: Theme.shadowOffset
    property color color: Theme.shadowColor

    readonly property int layers: 6
    // Each ring's strength, so that all rings together give the colour's own strength.
    readonly property real layerAlpha: 1 - Math.pow(1 - color.a, 1 / layers)

    Repeater {
        model: shadow.layers
        Rectangle {
            id: ring
            required property int index
            // A delegate reaches its shadow through its parent: outer ids are not in its scope.
            readonly property SoftShadow owner: ring.parent as SoftShadow
            readonly property real grow: owner ? owner.blur * (ring.index + 1) / owner.layers - owner.blur / 2 : 0
            x: -grow
            y: -grow + (owner ? owner.offset : 0)
            width: owner ? owner.width + 2 * grow : 0
            height: owner ? owner.height + 2 * grow : 0
            radius: owner ? Math.max(0, owner.radius + grow) : 0
            color: owner ? Qt.rgba(owner.color.r, owner.color.g, owner.color.b, owner.layerAlpha) : "transparent"
        }
    }
}
