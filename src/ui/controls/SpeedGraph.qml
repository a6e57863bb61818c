import QtQuick

// The speeds of the last minute as two lines over a light grid, newest at the right: download in the
// brand colour, upload in green. The scale follows the highest speed shown. Told to assistive
// technology as the newest and the highest speeds.
Item {
    id: graph
    // {down, up} in bytes per second, oldest first; `slots` of them fill the width.
    property var samples: []
    property int slots: 60

    readonly property real peak: {
        let highest = 0
        for (const sample of samples)
            highest = Math.max(highest, sample.down, sample.up)
        return highest
    }
    readonly property var newest: samples.length > 0 ? samples[samples.length - 1] : null

    implicitHeight: 120

    Accessible.role: Accessible.Graphic
    Accessible.name: newest === null ? "速度曲线：还没有数据"
        : "速度曲线：现在下载 " + Format.speedText(newest.down) + "，上传 " + Format.speedText(newest.up)
          + "；最近 1 分钟最高 " + Format.speedText(peak)

    onSamplesChanged: canvas.requestPaint()
    onWidthChanged: canvas.requestPaint()
    onHeightChanged: canvas.requestPaint()

    Connections {
        target: Theme
        function onDarkChanged() { canvas.requestPaint() }
    }

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = Theme.outlineVariant
            ctx.lineWidth = 1
            for (let i = 0; i <= 2; ++i) {
                const y = Math.round(1 + i * (height - 2) / 2) + 0.5
                ctx.beginPath()
                ctx.moveTo(0, y)
                ctx.lineTo(width, y)
                ctx.stroke()
            }
            const samples = graph.samples
            if (samples.length < 1)
                return
            const top = graph.peak > 0 ? graph.peak * 1.15 : 1
            const step = width / Math.max(1, graph.slots - 1)
            const x = i => width - (samples.length - 1 - i) * step
            const y = value => height - 2 - (height - 4) * value / top
            const line = (key, color) => {
                ctx.strokeStyle = color
                ctx.lineWidth = 2
                ctx.lineJoin = "round"
                ctx.beginPath()
                for (let i = 0; i < samples.length; ++i) {
                    if (i === 0)
                        ctx.moveTo(x(i), y(samples[i][key]))
                    else
                        ctx.lineTo(x(i), y(samples[i][key]))
                }
                ctx.stroke()
            }
            line("up", Theme.green)
            line("down", Theme.primary)
        }
    }
}
