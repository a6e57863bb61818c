pragma Singleton
import QtQuick

// Texts and bands shared by the display pieces. A latency pair is (ms, measured): measured when the
// line has an entry in the latency table, ms null or undefined when that entry says unreachable.
QtObject {
    function hasMs(ms) {
        return ms !== undefined && ms !== null
    }

    // "" when never measured, "连不上" when unreachable, else "87 ms".
    function latencyWords(ms, measured) {
        if (!measured)
            return ""
        if (!hasMs(ms))
            return "连不上"
        return ms + " ms"
    }

    // How many of the three bars are lit.
    function barsLit(ms, measured) {
        if (!measured)
            return 0
        if (!hasMs(ms) || ms >= 300)
            return 1
        return ms < 150 ? 3 : 2
    }

    function barColor(ms, measured) {
        if (!measured)
            return "transparent"
        if (!hasMs(ms) || ms >= 300)
            return Theme.red
        return ms < 150 ? Theme.green : Theme.amber
    }

    function latencyLabel(ms, measured) {
        if (!measured)
            return "正在测速"
        if (!hasMs(ms))
            return "连不上"
        return ms + " 毫秒"
    }
}
