import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Testing
import Dorvika.Controls

// Every text and icon colour of the theme against every surface the screens draw it on, in both
// looks: 4.5:1 for text, 3:1 for large text (18 px, or 14 px bold), icons and the outlines that
// show a control or a state.
ThemedTestCase {
    id: testCase
    name: "Contrast"
    when: windowShown

    readonly property real text: 4.5
    readonly property real large: 3
    readonly property real graphic: 3

    // The surfaces, each a list of the opaque colours it can show, for the look in force.
    function surfaces() {
        const map = Fixture.mapColors(Theme.dark)
        const mapColours = [map.water, map.land, map.border, map.provinceBorder]
        // The connect panel below its title stands on the map's fade, at least this much card colour.
        const underPanel = mapColours.map(c => over(Qt.alpha(Theme.card, Theme.fadeUnderPanel), c))
        const tinted = (colour, tint, under) => under.map(c => over(Qt.alpha(colour, tint), c))
        return {
            page: [Theme.background],
            card: [Theme.card],
            band: [Theme.band],
            tabHighlight: [Theme.pillHighlight],
            modeSwitchTrack: [Theme.pillHighlight],
            raisedHalf: [Theme.raisedSegment],
            tile: [Theme.tileFill],
            quietButton: [Theme.buttonQuiet],
            brandButton: [Theme.brand],
            message: [Theme.messageFill],
            selectedRow: tinted(Theme.primary, Theme.iconTint, [Theme.card]),
            chipOn: [over(Theme.chipOnFill, Theme.card)],
            chipOff: [over(Theme.chipOffFill, Theme.card)],
            map: mapColours,
            underPanel: underPanel,
            disconnectedCircle: tinted(Theme.statusIconColor(TunnelStatus.Disconnected), Theme.statusTint, underPanel),
            connectingCircle: tinted(Theme.statusIconColor(TunnelStatus.Connecting), Theme.statusTint, underPanel),
            connectedCircle: tinted(Theme.statusIconColor(TunnelStatus.Connected), Theme.statusTint, underPanel),
            pausedCircle: tinted(Theme.statusIconColor(TunnelStatus.Paused), Theme.statusTint, underPanel),
            onboardingDisc: tinted(Theme.brand, Theme.iconTint, [Theme.background]),
            automaticFlag: tinted(Theme.primary, Theme.iconTint, [Theme.card]),
            switchOff: [Theme.switchOff],
            switchOn: [Theme.switchOn]
        }
    }

    // What is drawn where: a role of the theme (a function of the look in force), the surfaces it is
    // drawn on, and the least ratio it needs there.
    readonly property var uses: [
        { what: "text", colour: () => Theme.onSurface, min: text,
          on: ["page", "card", "band", "tabHighlight", "raisedHalf", "quietButton", "selectedRow", "underPanel"] },
        { what: "secondary text", colour: () => Theme.secondaryText, min: text,
          on: ["page", "card", "modeSwitchTrack", "selectedRow", "underPanel"] },
        { what: "links and app-bar actions", colour: () => Theme.primary, min: text, on: ["page", "card"] },
        { what: "errors, sign-out and 连不上", colour: () => Theme.danger, min: text, on: ["page", "card"] },
        { what: "未受保护 and 连接失败", colour: () => Theme.statusTextColor(TunnelStatus.Disconnected), min: text,
          on: ["underPanel", "card"] },
        { what: "正在连接…", colour: () => Theme.statusTextColor(TunnelStatus.Connecting), min: text,
          on: ["underPanel", "card"] },
        { what: "已受保护 and its clock", colour: () => Theme.statusTextColor(TunnelStatus.Connected), min: text,
          on: ["underPanel", "card"] },
        { what: "已暂停", colour: () => Theme.statusTextColor(TunnelStatus.Paused), min: text,
          on: ["underPanel", "card"] },
        { what: "已连接", colour: () => Theme.greenText, min: text, on: ["card"] },
        { what: "开", colour: () => Theme.chipOnText, min: text, on: ["chipOn"] },
        { what: "关", colour: () => Theme.chipOffText, min: text, on: ["chipOff"] },
        { what: "button labels", colour: () => Theme.brandText, min: text, on: ["brandButton"] },
        { what: "messages", colour: () => Theme.messageText, min: text, on: ["message"] },
        { what: "the panel's title over the map", colour: () => Theme.onSurface, min: large, on: ["map"] },
        { what: "the disconnected icon", colour: () => Theme.statusIconColor(TunnelStatus.Disconnected),
          min: graphic, on: ["disconnectedCircle"] },
        { what: "the connecting icon", colour: () => Theme.statusIconColor(TunnelStatus.Connecting),
          min: graphic, on: ["connectingCircle"] },
        { what: "the connected icon", colour: () => Theme.statusIconColor(TunnelStatus.Connected),
          min: graphic, on: ["connectedCircle"] },
        { what: "the paused icon", colour: () => Theme.statusIconColor(TunnelStatus.Paused),
          min: graphic, on: ["pausedCircle"] },
        { what: "fast signal bars and the connected card's border", colour: () => Theme.green, min: graphic,
          on: ["card", "page"] },
        { what: "middling signal bars", colour: () => Theme.amber, min: graphic, on: ["card"] },
        { what: "slow signal bars", colour: () => Theme.red, min: graphic, on: ["card"] },
        { what: "unlit signal bars, field outlines, the page marks", colour: () => Theme.outline, min: graphic,
          on: ["card", "page"] },
        { what: "the warning of an unreadable book", colour: () => Theme.amber, min: graphic, on: ["page"] },
        { what: "tab and row icons", colour: () => Theme.onSurface, min: graphic, on: ["card", "tabHighlight"] },
        { what: "tabs not chosen, quiet icons", colour: () => Theme.secondaryText, min: graphic, on: ["card", "page"] },
        { what: "chevrons", colour: () => over(Qt.alpha(Theme.onSurface, Theme.chevronOpacity), Theme.card),
          min: graphic, on: ["card"] },
        { what: "the smart-routing icon", colour: () => Theme.violet, min: graphic, on: ["card"] },
        { what: "the gift icon", colour: () => Theme.brand, min: graphic, on: ["card"] },
        { what: "the promises' icons", colour: () => Theme.green, min: graphic, on: ["card"] },
        { what: "国内网站直连's tile", colour: () => Theme.chinaDirectColor, min: graphic, on: ["tile"] },
        { what: "断线自动切换's tile", colour: () => Theme.failoverColor, min: graphic, on: ["tile"] },
        { what: "危险网站拦截's tile", colour: () => Theme.threatBlockColor, min: graphic, on: ["tile"] },
        { what: "广告与追踪器拦截's tile", colour: () => Theme.adBlockColor, min: graphic, on: ["tile"] },
        { what: "断网保护's tile and notice", colour: () => Theme.killSwitchColor, min: graphic, on: ["tile", "card"] },
        { what: "允许局域网's tile", colour: () => Theme.allowLanColor, min: graphic, on: ["tile"] },
        { what: "the onboarding icon and the current page's mark", colour: () => Theme.brand, min: graphic,
          on: ["onboardingDisc", "page"] },
        { what: "the automatic place's bolt", colour: () => Theme.primary, min: graphic, on: ["automaticFlag"] },
        { what: "the chosen place's check mark", colour: () => Theme.primary, min: graphic, on: ["selectedRow"] },
        { what: "a switch that is off", colour: () => Theme.switchOff, min: graphic, on: ["band", "card"] },
        { what: "a switch that is on", colour: () => Theme.switchOn, min: graphic, on: ["band", "card"] },
        { what: "a switch's knob", colour: () => Theme.switchKnob, min: graphic, on: ["switchOff", "switchOn"] }
    ]

    function test_contrast_data() {
        const rows = []
        for (const look of themes)
            for (const use of uses)
                for (const surface of use.on)
                    rows.push({ tag: look.tag + ": " + use.what + " on " + surface, dark: look.dark,
                                colour: use.colour, surface: surface, min: use.min })
        return rows
    }

    function test_contrast(data) {
        SystemTheme.dark = data.dark
        const colour = data.colour()
        const shades = surfaces()[data.surface]
        verify(shades !== undefined && shades.length > 0, "no surface " + data.surface)
        for (const shade of shades) {
            const ratio = contrast(colour, shade)
            verify(ratio >= data.min, colour + " on " + shade + ": " + ratio.toFixed(2) + " < " + data.min)
        }
    }
}
