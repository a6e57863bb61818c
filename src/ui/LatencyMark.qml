import QtQuick

// The latency in words before its bars; the bars carry the spoken label.
Row {
    id: mark
    property var ms: null
    property bool measured: false

    readonly property string words: Pieces.latencyWords(ms, measured)

    spacing: words === "" ? 0 : 8

    Text {
        visible: mark.words !== ""
        text: mark.words
        font.pixelSize: 12
        color: Pieces.hasMs(mark.ms) ? Theme.secondaryText : "#D93A3A"
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    SignalBars {
        ms: mark.ms
        measured: mark.measured
        anchors.verticalCenter: parent.verticalCenter
    }
}
