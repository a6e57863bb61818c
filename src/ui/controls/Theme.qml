pragma Singleton
import QtQuick
import Dorvika.Controls

// Every colour, text style, size and duration the screens use, for the light and the dark look;
// follows the system's setting while the program runs.
QtObject {
    id: theme

    property bool dark: SystemTheme.dark

    // Colours for one brightness. Every text colour stands at least 4.5:1 against the surfaces it is
    // drawn on, every icon, meaningful outline and large text at least 3:1 (tests/qml/tst_contrast.qml
    // holds where each is drawn).
    readonly property color primary: dark ? "#8DA4FF" : "#3A5FF0"
    readonly property color onSurface: dark ? "#EDEEF2" : "#1D1D1F"
    readonly property color secondaryText: dark ? "#9EA3AD" : "#626367"
    // Dividers: they only group, so they stay faint.
    readonly property color outlineVariant: dark ? "#2E3138" : "#E1E1E4"
    // Outlines that show where a control is (the search box, a field's line, empty signal bars,
    // the marks of the pages not shown).
    readonly property color outline: dark ? "#6C717C" : "#8A8A90"
    readonly property color background: dark ? "#0F1013" : "#F4F3F5"
    readonly property color card: dark ? "#1B1C21" : "#FFFFFF"
    readonly property color pillHighlight: dark ? "#2C2E35" : "#E6E5E8"
    // The chosen half of a two-way switch, raised above its pillHighlight track.
    readonly property color raisedSegment: dark ? "#41444D" : "#FFFFFF"
    readonly property color tileFill: dark ? "#2A2C33" : "#FFFFFF"
    // The connect button while connected: a quiet grey with the text colour.
    readonly property color buttonQuiet: dark ? "#2A2C33" : "#EEEEF1"
    readonly property color chipOnText: dark ? "#E3F5EA" : "#15793F"
    readonly property color chipOnFill: dark ? Qt.alpha("#16834B", 0.24) : "#E3F5EA"
    readonly property color chipOffText: dark ? "#FDE8E8" : "#C2302F"
    readonly property color chipOffFill: dark ? Qt.alpha("#C2302F", 0.24) : "#FDE8E8"
    // Transient messages: the inverse of the page.
    readonly property color messageFill: dark ? "#EDEEF2" : "#2A2C33"
    readonly property color messageText: dark ? "#1D1D1F" : "#FFFFFF"
    // The ring around the piece the keyboard is on: at least 3:1 against the page, the cards and the
    // switch band in both looks.
    readonly property color focusRing: dark ? "#8DA4FF" : "#3E63F5"
    // The shade behind sheets and dialogs.
    readonly property color scrim: Qt.rgba(0, 0, 0, dark ? 0.6 : 0.4)

    // The blue of buttons and brand marks, with white text on it.
    readonly property color brand: "#3E63F5"
    readonly property color brandText: "#FFFFFF"
    // Colours that carry a meaning. The fills (signal bars, status icons, the connected card's
    // border) are darker in the light look, where the bright ones vanish into white.
    readonly property color green: dark ? "#1FA463" : "#178F56"
    readonly property color amber: dark ? "#E8A33D" : "#B07210"
    readonly property color red: "#D93A3A"
    // The same meanings as text: darker still in the light look, lighter red in the dark one.
    readonly property color greenText: dark ? "#1FA463" : "#167A47"
    readonly property color amberText: dark ? "#E8A33D" : "#95600F"
    // Error texts, sign-out, "连不上" and the expired star.
    readonly property color danger: dark ? "#F07A72" : "#B3261E"
    readonly property color violet: "#7B5CF5"
    readonly property color threatRed: "#E5484D"
    readonly property color adBlockGreen: "#0FA968"
    // Tints behind coloured icons (status circle, onboarding disc, automatic flag).
    readonly property real statusTint: 0.13
    readonly property real iconTint: 0.12
    readonly property real pressedOpacity: 0.06
    readonly property real chevronOpacity: 0.7
    readonly property color flagRing: Qt.rgba(0, 0, 0, 0.08)
    // The map's fade under the connect panel: this much of the card colour at the panel's top, the
    // whole card colour from its status line on.
    readonly property real fadeUnderPanel: 0.85

    // The traffic features of the settings: their tiles' icon colours; the feature sheet's switch.
    readonly property color chinaDirectColor: green
    readonly property color failoverColor: dark ? primary : brand
    readonly property color threatBlockColor: threatRed
    readonly property color adBlockColor: adBlockGreen
    readonly property color killSwitchColor: violet
    readonly property color allowLanColor: "#0B8BB5"
    readonly property color switchOn: brand
    // The track of a switch that is off: it and its white knob still show against the band.
    readonly property color switchOff: dark ? "#747985" : "#8A8A90"
    readonly property color switchKnob: "#FFFFFF"
    // The light band behind a feature's switch.
    readonly property color band: dark ? "#24262D" : "#F4F3F5"

    // The connect panel's status line and icon, by tunnel status (0 disconnected, 1 connecting,
    // 2 connected, 3 paused).
    function statusIconColor(status) {
        return [red, amber, green, amber][status] ?? red
    }
    function statusTextColor(status) {
        return [danger, amberText, greenText, amberText][status] ?? danger
    }

    readonly property string fontFamily: AppFonts.text
    readonly property string iconFamily: AppFonts.icons

    // Text styles.
    readonly property font appBarTitle: Qt.font({ family: fontFamily, pixelSize: 17, weight: Font.DemiBold })
    readonly property font listTitle: Qt.font({ family: fontFamily, pixelSize: 14, weight: Font.Medium })
    readonly property font listSubtitle: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font caption: Qt.font({ family: fontFamily, pixelSize: 14 })
    readonly property font small: Qt.font({ family: fontFamily, pixelSize: 12 })
    readonly property font chip: Qt.font({ family: fontFamily, pixelSize: 12, weight: Font.Medium })
    readonly property font body: Qt.font({ family: fontFamily, pixelSize: 16 })
    readonly property font bodySmall: Qt.font({ family: fontFamily, pixelSize: 13 })
    readonly property font headline: Qt.font({ family: fontFamily, pixelSize: 24, weight: Font.Bold })
    readonly property font lineTitle: Qt.font({ family: fontFamily, pixelSize: 20, weight: Font.Bold })
    readonly property font status: Qt.font({ family: fontFamily, pixelSize: 16, weight: Font.Medium })
    readonly property font button: Qt.font({ family: fontFamily, pixelSize: 17, weight: Font.DemiBold })
    readonly property font quietAction: Qt.font({ family: fontFamily, pixelSize: 14 })
    readonly property font textButton: Qt.font({ family: fontFamily, pixelSize: 15 })
    readonly property font sheetTitle: Qt.font({ family: fontFamily, pixelSize: 17, weight: Font.DemiBold })
    // Body text is set with this many times its size from line to line.
    readonly property real bodyLineHeight: 1.6

    // Sizes.
    readonly property int cardRadius: 20
    readonly property int sheetRadius: 24
    readonly property int buttonRadius: 16
    readonly property int appBarHeight: 48
    // The main button of every screen.
    readonly property int buttonHeight: 48
    readonly property int rowMinHeight: 50
    // The regions list's rows: places and lines, and the taller country and unplaced-line rows.
    readonly property int placeRowHeight: 49
    readonly property int tallRowHeight: 70
    // How far a row of the regions list steps in for each level (country, city, line).
    readonly property int levelIndent: 20
    readonly property int searchBoxHeight: 47
    readonly property real dividerThickness: 0.8
    readonly property int dividerEndInset: 16
    readonly property int pageMargin: 16
    readonly property int wideMargin: 24
    // The small gap after the last action of an app bar.
    readonly property int actionGap: 8
    readonly property int tabBarHeight: 62
    readonly property int tabBarSideInset: 21
    readonly property int tabBarBottomInset: 12
    readonly property int tabIconSize: 23
    // Pages keep this much room at their end so the floating tab bar covers nothing.
    readonly property int tabBarClearance: 120
    // The end of a list on a page of its own.
    readonly property int listEndSpace: 32
    readonly property int iconSize: 24
    readonly property int handleWidth: 36
    readonly property int handleHeight: 4
    // The strip at a sheet's top that holds its drag handle.
    readonly property int handleArea: 20
    readonly property int dialogWidth: 320
    // A line's QR code: at 4 or more pixels a module, a camera reads it from across a desk.
    readonly property int shareCodeSize: 232
    readonly property int messageGap: 8
    readonly property int messagePadding: 12
    readonly property int messageRadius: 14
    // How far a list is pulled down before letting go refreshes it.
    readonly property int pullThreshold: 64
    readonly property int switchWidth: 44
    readonly property int switchHeight: 26
    readonly property int bandHeight: 56
    // The sign-in screen's mode switch.
    readonly property int modeSwitchHeight: 40

    // Shadows: a soft shade of black spreading shadowBlur around its shape, shadowOffset down.
    readonly property color shadowColor: Qt.rgba(0, 0, 0, dark ? 0.45 : 0.10)
    readonly property color tileShadowColor: Qt.rgba(0, 0, 0, 0.07)
    readonly property real shadowBlur: 10
    readonly property real shadowOffset: 3

    // Durations in milliseconds.
    readonly property int pageMoveDuration: 300
    // A page pushed over the shell, or taken away.
    readonly property int pageSlideDuration: 250
    readonly property int markDuration: 200
    readonly property int sheetDuration: 220
    readonly property int messageDuration: 4000
    readonly property int tooltipDelay: 500
    // The raised half of the sign-in screen's mode switch moving over.
    readonly property int modeSwitchDuration: 180
}
