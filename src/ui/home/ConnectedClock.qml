import QtQuick
import Dorvika.App
import Dorvika.Controls

// Time since `connectedAt`, ticking every second while shown.
MonoText {
    id: clock
    property var connectedAt: null
    property var _now: new Date()

    text: connectedAt ? Format.clockText(_now - connectedAt) : ""

    Timer {
        interval: 1000
        repeat: true
        running: clock.connectedAt !== null
        onTriggered: clock._now = new Date()
    }
}
