import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// Download and upload speed from the core's traffic totals: one sample at once, then one a second.
// A sample that is not available changes nothing. It lives as long as the connection: the speeds of
// its last minute and its totals are what the connection's details show.
Row {
    id: speed
    // Milliseconds between samples (tests take them faster); the speeds are per second all the same.
    property int interval: 1000
    property real down: 0
    property real up: 0
    property var _previous: null
    // The speeds of the last 60 seconds, oldest first: {down, up} in bytes per second.
    property var history: []
    // This connection's bytes so far, {rx, tx}, or null before the first sample.
    readonly property var totals: _previous

    function _sample() {
        AppController.trafficAsync().then(totals => {
            if (!AppFrame.alive(speed) || !totals)
                return
            if (speed._previous) {
                speed.down = Math.max(0, totals.rx - speed._previous.rx) * 1000 / speed.interval
                speed.up = Math.max(0, totals.tx - speed._previous.tx) * 1000 / speed.interval
                const kept = Math.max(1, Math.round(60000 / speed.interval))
                speed.history = speed.history.concat([{ down: speed.down, up: speed.up }]).slice(-kept)
            }
            speed._previous = totals
        })
    }

    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: "下载 " + Format.speedText(down) + "，上传 " + Format.speedText(up)

    Timer {
        objectName: "sampler"
        interval: speed.interval
        repeat: true
        running: true
        triggeredOnStart: true
        onTriggered: speed._sample()
    }

    Icon { name: "arrow_downward"; size: 13; color: Theme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
    MonoText {
        objectName: "downSpeed"
        text: Format.speedText(speed.down)
        pixelSize: 12
        color: Theme.secondaryText
        Accessible.ignored: true
    }
    Item { width: 10; height: 1 }
    Icon { name: "arrow_upward"; size: 13; color: Theme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
    MonoText {
        objectName: "upSpeed"
        text: Format.speedText(speed.up)
        pixelSize: 12
        color: Theme.secondaryText
        Accessible.ignored: true
    }
}
