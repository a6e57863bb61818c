import QtQuick
import QtQuick.Controls.Basic

// The latency in words before its bars; the bars carry the spoken label.
Row {
    id: mark
    property var ms: null
    property bool measured: false
    property bool measurable: true

    readonly property string words: Format.latencyWords(ms, measured, measurable)

    spacing: words === "" ? 0 : 8

    Label {
        objectName: "words"
        visible: mark.words !== ""
        text: mark.words
        font: Theme.small
        color: Format.hasMs(mark.ms) || !mark.measurable ? Theme.secondaryText : Theme.red
        anchors.verticalCenter: parent.verticalCenter
        Accessible.ignored: true
    }
    SignalBars {
        objectName: "bars"
        ms: mark.ms
        measured: mark.measured
        measurable: mark.measurable
        anchors.verticalCenter: parent.verticalCenter
    }
}
