import QtQuick
import QtQuick.Controls.Basic

// Running text: wrapped, in the secondary text colour, with the theme's line height. Give it `prose`:
// a number stays on one line with its unit ("7 天", "87 ms"), and `balanced` evens out the lengths of
// the lines, so that none ends with a lone character. It is read out as written.
Label {
    id: body

    property string prose
    property bool balanced: false

    // The narrowest width that keeps as few lines as the whole width needs; 0 before it is known.
    property real _linesWidth: 0
    readonly property real _spare: balanced && _linesWidth > 0 ? Math.max(0, width - _linesWidth) : 0

    function _balance() {
        if (!balanced || width <= 0) {
            _linesWidth = 0
            return
        }
        probe.width = width
        const lines = probe.lineCount
        let fits = width
        let tight = width / Math.max(1, lines)
        for (let i = 0; lines > 1 && i < 12 && fits - tight > 1; ++i) {
            const middle = (fits + tight) / 2
            probe.width = middle
            if (probe.lineCount > lines)
                tight = middle
            else
                fits = middle
        }
        _linesWidth = Math.ceil(fits)
    }

    text: Format.keepTogether(prose)
    Accessible.name: prose
    font: Theme.body
    lineHeightMode: Text.FixedHeight
    lineHeight: font.pixelSize * Theme.bodyLineHeight
    color: Theme.secondaryText
    wrapMode: Text.Wrap
    leftPadding: horizontalAlignment === Text.AlignHCenter ? _spare / 2 : 0
    rightPadding: horizontalAlignment === Text.AlignHCenter ? _spare / 2 : _spare

    onWidthChanged: relayout.restart()
    onTextChanged: relayout.restart()
    onFontChanged: relayout.restart()
    onBalancedChanged: relayout.restart()

    // Once after a change of width, text or font, however many came at once.
    Timer {
        id: relayout
        interval: 0
        onTriggered: body._balance()
    }

    // Lays the text out at trial widths.
    Text {
        id: probe
        visible: false
        text: body.text
        font: body.font
        wrapMode: body.wrapMode
        lineHeightMode: body.lineHeightMode
        lineHeight: body.lineHeight
    }
}
