import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// The small display pieces: latency bands and labels, chips, flags, rows and cards.
ThemedTestCase {
    id: testCase
    name: "Format"
    width: 430
    height: 300
    when: windowShown
    visible: true

    Component { id: barsComponent; SignalBars {} }
    Component { id: markComponent; LatencyMark {} }
    Component { id: chipComponent; StatusChip {} }
    Component { id: flagComponent; FlagBadge {} }
    Component { id: rowComponent; ListRow {} }
    Component { id: spyComponent; SignalSpy {} }
    Component {
        id: cardComponent
        GroupCard {
            property alias repeater: rows
            Repeater {
                id: rows
                model: 1
                ListRow { title: "行" + index }
            }
        }
    }

    // Every pressable piece, as the screens make it.
    Component { id: brandButton; BrandButton { text: "登录"; width: 200; height: 48 } }
    Component { id: cardButton; CardButton { text: "退出登录"; width: 300 } }
    Component { id: dialogButton; DialogButton { text: "取消" } }
    Component { id: roundIconButton; RoundIconButton { iconName: "close"; tooltip: "关闭地图" } }
    Component { id: listRow; ListRow { title: "设置"; chevron: true; width: 400 } }
    Component { id: connectButton; ConnectButton { width: 300 } }
    Component { id: quietAction; QuietAction { text: "暂停"; iconName: "pause" } }
    Component { id: recentCard; RecentCard { country: ({ code: "JP", name: "日本", flagAlign: 0 }) } }
    Component { id: pillItem; PillItem { iconName: "place"; label: "所有位置" } }
    // Where the keyboard is before a piece is reached.
    Item { id: elsewhere; activeFocusOnTab: true }

    function test_pressing_data() {
        const pieces = [["BrandButton", brandButton], ["CardButton", cardButton], ["DialogButton", dialogButton],
                        ["RoundIconButton", roundIconButton], ["ListRow", listRow], ["ConnectButton", connectButton],
                        ["QuietAction", quietAction], ["RecentCard", recentCard], ["PillItem", pillItem]]
        const ways = [["Return", () => keyClick(Qt.Key_Return)],
                      ["Enter", () => keyClick(Qt.Key_Enter, Qt.KeypadModifier)],
                      ["Space", () => keyClick(Qt.Key_Space)],
                      ["accessible press", piece => Fixture.pressAccessibly(piece)]]
        const rows = []
        for (const [piece, component] of pieces)
            for (const [way, press] of ways)
                for (const enabled of [true, false])
                    rows.push({ tag: piece + " " + way + (enabled ? "" : " disabled"), component: component,
                                press: press, enabled: enabled })
        return rows
    }

    // Reached by the keyboard, a piece shows its ring; every way of pressing it clicks it once, and
    // none does while it is disabled.
    function test_pressing(data) {
        const piece = createTemporaryObject(data.component, testCase, { enabled: data.enabled })
        const clicks = createTemporaryObject(spyComponent, testCase, { target: piece, signalName: "clicked" })
        elsewhere.forceActiveFocus()
        piece.forceActiveFocus(Qt.TabFocusReason)
        compare(piece.activeFocus, data.enabled)
        compare(findChild(piece, "focusRing").visible, data.enabled)
        data.press(piece)
        compare(clicks.count, data.enabled ? 1 : 0)
    }

    // A click takes the focus without the ring.
    function test_no_focus_ring_for_a_click() {
        const button = createTemporaryObject(brandButton, testCase)
        elsewhere.forceActiveFocus()
        mouseClick(button)
        verify(button.activeFocus)
        compare(findChild(button, "focusRing").visible, false)
    }

    function test_focus_ring_stands_out_data() {
        const rows = []
        for (const dark of [false, true])
            for (const surface of ["background", "card", "band", "pillHighlight"])
                rows.push({ tag: surface + (dark ? " dark" : " light"), dark: dark, surface: surface })
        return rows
    }

    // The ring meets 3:1 against every surface it stands on.
    function test_focus_ring_stands_out(data) {
        SystemTheme.dark = data.dark
        const ratio = contrast(Theme.focusRing, Theme[data.surface])
        verify(ratio >= 3, data.tag + ": " + ratio.toFixed(2))
    }

    function test_bands_data() {
        return [
            { tag: "149 ms", ms: 149, measured: true, lit: 3, colour: "green", label: "149 毫秒", words: "149 ms" },
            { tag: "150 ms", ms: 150, measured: true, lit: 2, colour: "amber", label: "150 毫秒", words: "150 ms" },
            { tag: "299 ms", ms: 299, measured: true, lit: 2, colour: "amber", label: "299 毫秒", words: "299 ms" },
            { tag: "300 ms", ms: 300, measured: true, lit: 1, colour: "red", label: "300 毫秒", words: "300 ms" },
            { tag: "failed", ms: null, measured: true, lit: 1, colour: "red", label: "连不上", words: "连不上" },
            { tag: "unmeasured", ms: null, measured: false, lit: 0, colour: "", label: "正在测速", words: "" }
        ]
    }

    function test_bands(data) {
        const bars = createTemporaryObject(barsComponent, testCase, { ms: data.ms, measured: data.measured })
        compare(bars.lit, data.lit)
        compare(bars.Accessible.name, data.label)
        compare(Format.latencyWords(data.ms, data.measured), data.words)
        // Bars stand on the bottom edge, 5, 8.5 and 12 high; lit ones filled in the band's colour, the
        // others only outlined.
        const heights = [5, 8.5, 12]
        for (let i = 0; i < heights.length; ++i) {
            const bar = findChild(bars, "bar" + i)
            compare(bar.height, heights[i])
            compare(bar.y + bar.height, 12)
            compare(bar.width, 3.5)
            const lit = i < data.lit
            verify(Qt.colorEqual(bar.color, lit ? Theme[data.colour] : "transparent"), bar.color)
            compare(bar.border.width, lit ? 0 : 1)
            if (!lit)
                verify(Qt.colorEqual(bar.border.color, Theme.outline))
        }
    }

    function test_latencyMark_data() {
        return [
            { tag: "fast", ms: 87, measured: true, text: "87 ms", red: false, label: "87 毫秒" },
            { tag: "failed", ms: null, measured: true, text: "连不上", red: true, label: "连不上" },
            { tag: "unmeasured", ms: null, measured: false, text: "", red: false, label: "正在测速" }
        ]
    }

    function test_latencyMark(data) {
        const mark = createTemporaryObject(markComponent, testCase, { ms: data.ms, measured: data.measured })
        const label = findChild(mark, "words")
        compare(label.visible, data.text !== "")
        compare(label.text, data.text)
        compare(label.Accessible.ignored, true)
        if (data.text !== "")
            verify(Qt.colorEqual(label.color, data.red ? Theme.danger : Theme.secondaryText))
        // The bars carry the spoken label.
        compare(findChild(mark, "bars").Accessible.name, data.label)
    }

    function test_latencyWords() {
        compare(Format.latencyWords(87, true), "87 ms")
        compare(Format.latencyWords(undefined, true), "连不上")
        compare(Format.latencyWords(0, true), "0 ms")
        compare(Format.latencyWords(87, false), "")
    }

    function test_statusChip_data() {
        return [
            { tag: "on light", on: true, dark: false, text: "开", textColour: "#15793f", background: "#e3f5ea" },
            { tag: "off light", on: false, dark: false, text: "关", textColour: "#c2302f", background: "#fde8e8" },
            { tag: "on dark", on: true, dark: true, text: "开", textColour: "#e3f5ea", background: "#3d16834b" },
            { tag: "off dark", on: false, dark: true, text: "关", textColour: "#fde8e8", background: "#3dc2302f" }
        ]
    }

    function test_statusChip(data) {
        SystemTheme.dark = data.dark
        const chip = createTemporaryObject(chipComponent, testCase, { on: data.on })
        compare(findChild(chip, "chipText").text, data.text)
        compare(chip.textColor.toString(), data.textColour)
        compare(chip.color.toString(), data.background)
    }

    function test_flagBadge_data() {
        const japan = { code: "JP", name: "日本", flagAlign: 0 }
        return [
            { tag: "automatic wins over a country", country: japan, automatic: true, content: "automatic" },
            { tag: "no country", country: null, automatic: false, content: "unknown" },
            { tag: "country", country: japan, automatic: false, content: "flag" }
        ]
    }

    function test_flagBadge(data) {
        const badge = createTemporaryObject(flagComponent, testCase,
                                            { country: data.country, automatic: data.automatic, size: 24 })
        compare(badge.content, data.content)
        const flag = findChild(badge, "flag")
        compare(flag.visible, data.content === "flag")
        if (data.content === "flag") {
            compare(flag.source, "qrc:/assets/flags/jp.png")
            verify(flag.loaded)
            compare(badge.Accessible.name, "日本")
        }
    }

    function test_flagAlign() {
        // Taiwan's flag keeps its left part (the canton) in the circle.
        const badge = createTemporaryObject(flagComponent, testCase,
                                            { country: { code: "TW", name: "台湾", flagAlign: -1 }, size: 24 })
        const flag = findChild(badge, "flag")
        verify(flag.loaded)
        compare(flag.align, -1)
        const image = grabImage(flag)
        // The blue canton reaches past the centre; a centred flag would show red there.
        const pixel = image.pixel(14, 10)
        verify(pixel.b > pixel.r, "canton at the left: " + pixel)
        flag.align = 0
        const centred = grabImage(flag).pixel(14, 10)
        verify(centred.r > centred.b, "red field when centred: " + centred)
    }

    function test_listRow_data() {
        return [
            { tag: "plain", chevron: false, chip: null, chipShown: false, subtitle: null, subtitleShown: false },
            { tag: "leads somewhere", chevron: true, chip: null, chipShown: false, subtitle: "", subtitleShown: false },
            { tag: "chip on", chevron: false, chip: true, chipShown: true, subtitle: "东京", subtitleShown: true },
            { tag: "chip off", chevron: false, chip: false, chipShown: true, subtitle: null, subtitleShown: false }
        ]
    }

    function test_listRow(data) {
        const row = createTemporaryObject(rowComponent, testCase, { title: "标题", chevron: data.chevron, chip: data.chip,
                                                                    subtitle: data.subtitle, width: 400 })
        compare(findChild(row, "chevron") !== null, data.chevron)
        const chip = findChild(row, "chip")
        compare(chip.visible, data.chipShown)
        if (data.chipShown)
            compare(chip.label, data.chip ? "开" : "关")
        compare(findChild(row, "subtitle").visible, data.subtitleShown)
        verify(row.height >= 50)
    }

    function test_listRow_heights_data() {
        return [
            { tag: "menu", properties: {}, height: 50 },
            { tag: "place", properties: { rowHeight: 49 }, height: 49 },
            { tag: "tall", properties: { rowHeight: 49, tall: true }, height: 70 }
        ]
    }

    function test_listRow_heights(data) {
        const row = createTemporaryObject(rowComponent, testCase, Object.assign({ title: "标题", width: 400 },
                                                                                data.properties))
        compare(row.height, data.height)
    }

    // A row that only shows takes no click and no focus, and is not announced as a button: its
    // texts are.
    function test_listRow_that_only_shows() {
        const row = createTemporaryObject(rowComponent, testCase, { title: "标题", interactive: false, width: 400 })
        const clicks = createTemporaryObject(spyComponent, testCase, { target: row, signalName: "clicked" })
        mouseClick(row)
        verify(!row.activeFocus)
        compare(clicks.count, 0)
        compare(row.Accessible.ignored, true)
        compare(findChild(row, "title").Accessible.name, "标题")
        row.interactive = true
        mouseClick(row)
        compare(clicks.count, 1)
        compare(row.Accessible.ignored, false)
        compare(Fixture.announced(row).role, Accessible.Button)
    }

    function test_groupCard_dividers_data() {
        return [
            { tag: "one row", rows: 1, dividers: 0 },
            { tag: "three rows", rows: 3, dividers: 2 }
        ]
    }

    function test_groupCard_dividers(data) {
        const card = createTemporaryObject(cardComponent, testCase, { width: 400, dividerIndent: 72 })
        card.repeater.model = data.rows
        // As drawn: the card places its rows (and their dividers) once per frame.
        waitForRendering(card)
        let shown = 0
        for (let i = 0; i < card.children.length; ++i) {
            const child = card.children[i]
            if (child.objectName === "divider" && child.visible) {
                ++shown
                compare(child.x, 72)
                compare(child.width, card.width - 72 - 16)
            }
        }
        compare(shown, data.dividers)
    }

    Component {
        id: pressCardComponent
        Rectangle {
            property alias card: pressCard
            width: 300
            height: 220
            color: Theme.background
            GroupCard {
                id: pressCard
                x: 20
                y: 20
                width: 260
                ListRow { title: "一" }
                ListRow { title: "二" }
                ListRow { title: "三" }
            }
        }
    }

    function test_groupCard_pressed_row_keeps_the_rounding_data() {
        return [{ tag: "first", row: 0, dark: false }, { tag: "last", row: 2, dark: false },
                { tag: "first dark", row: 0, dark: true }]
    }

    // Pressing the first or last row tints it inside the card's rounded corners only.
    function test_groupCard_pressed_row_keeps_the_rounding(data) {
        SystemTheme.dark = data.dark
        const holder = createTemporaryObject(pressCardComponent, testCase)
        const card = holder.card
        const row = card.rowItems[data.row]
        mousePress(row, row.width / 2, row.height / 2)
        waitForRendering(holder)
        const image = grabImage(holder)
        // Just inside the card's box at a corner of the pressed row, outside the rounding.
        const cornerY = data.row === 0 ? card.y + 1 : card.y + card.height - 2
        verify(Qt.colorEqual(image.pixel(card.x + 1, cornerY), Theme.background),
               "corner " + image.pixel(card.x + 1, cornerY))
        // The press does show, in the row's middle.
        const middle = card.mapFromItem(row, 0, row.height / 2)
        verify(!Qt.colorEqual(image.pixel(card.x + 40, card.y + middle.y), Theme.card))
        mouseRelease(row, row.width / 2, row.height / 2)
    }

    Component {
        id: barComponent
        Rectangle {
            property alias bar: pillBar
            width: 400
            height: 120
            color: Theme.background
            PillBar { id: pillBar; x: 20; y: 20; width: 360 }
        }
    }

    // The tab bar's shadow fades out below it instead of ending in a hard band.
    function test_tabBar_shadow_is_soft() {
        const holder = createTemporaryObject(barComponent, testCase)
        waitForRendering(holder)
        const image = grabImage(holder)
        const x = holder.width / 2
        const bottom = holder.bar.y + holder.bar.height
        const darkness = d => 1 - image.pixel(x, bottom + d).r
        verify(darkness(1) > darkness(3), darkness(1) + " " + darkness(3))
        verify(darkness(3) > darkness(5), darkness(3) + " " + darkness(5))
        verify(darkness(5) > darkness(12), darkness(5) + " " + darkness(12))
    }

    Component {
        id: galleryComponent
        Rectangle {
            width: 430
            height: 300
            color: Theme.background
            Column {
                x: 16
                y: 16
                width: 398
                spacing: 12
                Row {
                    spacing: 10
                    Repeater {
                        model: [
                            { code: "HK", name: "香港", flagAlign: 0 }, { code: "JP", name: "日本", flagAlign: 0 },
                            { code: "KR", name: "韩国", flagAlign: 0 }, { code: "SG", name: "新加坡", flagAlign: -1 },
                            { code: "TW", name: "台湾", flagAlign: -1 }, { code: "US", name: "美国", flagAlign: -1 }
                        ]
                        FlagBadge { required property var modelData; country: modelData; size: 24 }
                    }
                    FlagBadge { automatic: true; size: 24 }
                    FlagBadge { size: 24 }
                    RoundIconButton { iconName: "fullscreen"; tooltip: "全屏地图" }
                }
                Row {
                    spacing: 14
                    LatencyMark { ms: 87; measured: true }
                    LatencyMark { ms: 180; measured: true }
                    LatencyMark { ms: 420; measured: true }
                    LatencyMark { measured: true }
                    LatencyMark { measured: false }
                    StatusChip { on: true }
                    StatusChip { on: false }
                }
                SectionLabel { text: "设置" }
                GroupCard {
                    dividerIndent: 72
                    ListRow {
                        title: "国内网站直连"; subtitle: "国内的 App 和网站不绕路"; chip: true; chevron: true
                        leadingWidth: 40
                        leading: IconTile { icon: "alt_route"; color: "#3E63F5"; size: 40 }
                    }
                    ListRow {
                        title: "帮助"; chevron: true; leadingWidth: 40
                        leading: IconTile { icon: "help"; color: "#7B5CF5"; size: 40 }
                    }
                }
            }
        }
    }

    // The pieces side by side.
    function test_pictures(data) {
        pictureIn(data)
        picture(createTemporaryObject(galleryComponent, testCase), "pieces")
    }
}
