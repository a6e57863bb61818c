pragma Singleton
import QtQuick

// Texts and bands shared by the display pieces. A latency pair is (ms, measured): measured when the
// line has an entry in the latency table, ms null or undefined when that entry says unreachable.
QtObject {
    function hasMs(ms) {
        return ms !== undefined && ms !== null
    }

    // "" when never measured, "连不上" when unreachable, else "87 ms".
    // A line the probe cannot time (measurable false: QUIC over UDP) says so instead of waiting.
    function latencyWords(ms, measured, measurable) {
        if (measurable === false)
            return "无法测速"
        if (!measured)
            return ""
        if (!hasMs(ms))
            return "连不上"
        return ms + " ms"
    }

    // How many of the three bars are lit.
    function barsLit(ms, measured, measurable) {
        if (!measured || measurable === false)
            return 0
        if (!hasMs(ms) || ms >= 300)
            return 1
        return ms < 150 ? 3 : 2
    }

    function latencyLabel(ms, measured, measurable) {
        if (measurable === false)
            return "无法测速"
        if (!measured)
            return "正在测速"
        if (!hasMs(ms))
            return "连不上"
        return ms + " 毫秒"
    }

    // Text to show wrapped: a number keeps its unit on its line ("7 天", "87 ms", "20 %").
    function keepTogether(text) {
        return (text ?? "").replace(/(\d) (?=[\u4e00-\u9fffA-Za-z%])/g, "$1\u00a0")
    }

    // The live speed: below 1 MiB/s whole KB/s (halves away from zero), else MB/s with one decimal.
    function speedText(bytesPerSecond) {
        const b = Math.max(0, bytesPerSecond || 0)
        if (b < 1048576)
            return Math.round(b / 1024) + " KB/s"
        return (Math.round(b / 1048576 * 10) / 10).toFixed(1) + " MB/s"
    }

    // Time since connecting as hh:mm:ss; hours grow past two digits.
    function clockText(elapsedMs) {
        const seconds = Math.floor(Math.max(0, elapsedMs) / 1000)
        const two = n => (n < 10 ? "0" : "") + n
        return two(Math.floor(seconds / 3600)) + ":" + two(Math.floor(seconds / 60) % 60) + ":" + two(seconds % 60)
    }

    // The connect panel's look for a tunnel status, looked up by its TunnelStatus value.
    function statusIcon(status) {
        return ["remove_moderator", "shield", "verified_user", "pause_circle"][status]
    }
    // The status line; while connected the clock follows it.
    function statusLine(status, message, resumeAt) {
        const paused = "已暂停 · " + (resumeAt ? Qt.formatTime(resumeAt, "hh:mm") : "") + " 自动恢复"
        return [message ? "连接失败：" + message : "未受保护", "正在连接…", "已受保护 · ", paused][status]
    }
    // Where a line takes you, in its title form: the recognised city, else the line's own name; "" for none.
    function placeOf(line) {
        return !line ? "" : line.cityLabel || line.name
    }
    function buttonLabel(status) {
        return ["一键连接", "正在连接…", "断开连接", "现在恢复"][status]
    }

    // Traffic: below 1 GiB whole MB (halves up), else GB with one decimal below 100 and none above.
    function sizeText(bytes) {
        const b = Math.max(0, bytes || 0)
        if (b < 1073741824)
            return Math.round(b / 1048576) + " MB"
        const gb = b / 1073741824
        return (gb >= 100 ? gb.toFixed(0) : gb.toFixed(1)) + " GB"
    }

    // A date as 2026-03-07, in local time.
    function dateText(date) {
        return Qt.formatDate(date, "yyyy-MM-dd")
    }

    // The account screen's membership row {title, subtitle (null for none)} for the controller's
    // membership map (null until it has been read). An end the panel gave out of range is unknown.
    function membershipRow(membership) {
        if (!membership)
            return { title: "正在读取…", subtitle: null }
        if (membership.planName === "")
            return { title: "还没有会员", subtitle: "买个套餐就能用所有线路" }
        if (membership.expiryUnknown)
            return { title: membership.planName, subtitle: "到期时间未知" }
        if (!membership.expiresAt)
            return { title: membership.planName, subtitle: "长期有效" }
        const date = dateText(membership.expiresAt)
        if (membership.expired)
            return { title: membership.planName, subtitle: "已于 " + date + " 到期" }
        return { title: membership.planName, subtitle: date + " 到期 · 还剩 " + membership.daysLeft + " 天" }
    }

    // The account screen's traffic row {title, subtitle}, or null when it has none (no plan, or an
    // allowance of 0). A number the panel gave out of range (null in the map) is unknown.
    function trafficRow(membership) {
        if (!membership || membership.planName === "" || membership.totalBytes === 0)
            return null
        const size = bytes => bytes === null ? "未知" : sizeText(bytes)
        return { title: "已用 " + size(membership.usedBytes), subtitle: "本期共 " + size(membership.totalBytes) }
    }
}
