import QtQuick
import QtQuick.Controls.Basic

// A small turning ring for a button that waits; drawn by hand, since the style's indicator does not
// show on a disabled button.
BusyIndicator {
    id: ring
    property color ringColor: Theme.brandText
    property real lineWidth: 2

    Accessible.ignored: true
    contentItem: Item {
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: ring.running && ring.visible
        }
        Canvas {
            anchors.fill: parent
            onPaint: {
                const g = getContext("2d")
                g.reset()
                g.lineWidth = ring.lineWidth
                g.strokeStyle = ring.ringColor
                g.beginPath()
                g.arc(width / 2, height / 2, (width - ring.lineWidth) / 2, 0, Math.PI * 1.5)
                g.stroke()
            }
        }
    }
}
