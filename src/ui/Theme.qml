pragma Singleton
import QtQuick
import Dorvika.App

// The light and dark themes; follows the system's setting while the program runs.
QtObject {
    id: theme

    property bool dark: SystemTheme.dark

    // The fixed colour roles and component settings for one brightness.
    function buildTheme(isDark) {
        return {
            dark: isDark,
            primary: isDark ? "#8DA4FF" : "#3E63F5",
            onSurface: isDark ? "#EDEEF2" : "#1D1D1F",
            secondaryText: isDark ? "#9EA3AD" : "#626367",
            outlineVariant: isDark ? "#2E3138" : "#E1E1E4",
            outline: isDark ? "#3A3D45" : "#D9D9DC",
            background: isDark ? "#0F1013" : "#F4F3F5",
            card: isDark ? "#1B1C21" : "#FFFFFF",
            pillHighlight: isDark ? "#2C2E35" : "#E6E5E8",
            cardRadius: 20,
            appBarHeight: 48,
            appBarTitleSize: 17,
            appBarTitleWeight: Font.DemiBold,
            dividerThickness: 0.8,
            listTitleSize: 14,
            listTitleWeight: Font.Medium,
            listSubtitleSize: 12,
            sheetRadius: 24
        }
    }

    readonly property var roles: buildTheme(dark)
    readonly property color primary: roles.primary
    readonly property color onSurface: roles.onSurface
    readonly property color secondaryText: roles.secondaryText
    readonly property color outlineVariant: roles.outlineVariant
    readonly property color outline: roles.outline
    readonly property color background: roles.background
    readonly property color card: roles.card
    readonly property color pillHighlight: roles.pillHighlight
    readonly property int cardRadius: roles.cardRadius
    readonly property int sheetRadius: roles.sheetRadius
    readonly property int appBarHeight: roles.appBarHeight
    readonly property int appBarTitleSize: roles.appBarTitleSize
    readonly property int dialogRadius: 24
    readonly property color pressed: dark ? "#2A2C33" : "#ECECEF"
    readonly property color toastBackground: dark ? "#E6E7EB" : "#2B2C30"
    readonly property color toastText: dark ? "#1D1D1F" : "#FFFFFF"
    // Above the floating tab bar (12 from the edge, 62 high).
    readonly property int toastBottomMargin: 92
    readonly property int toastMs: 4000
    readonly property int shortMs: 180
    readonly property real dividerThickness: roles.dividerThickness

    // Colours that carry a meaning, the same in both themes.
    readonly property color brand: "#3E63F5"
    readonly property color green: "#1FA463"
    readonly property color amber: "#E8A33D"
    readonly property color red: "#D93A3A"
    readonly property color failure: "#B3261E" // the failed-connection status line
    readonly property color violet: "#7B5CF5"
    // The connect button while connected.
    readonly property color quietButton: dark ? "#2A2C33" : "#EEEEF1"

    // One family for Latin and Chinese text: its Latin glyphs keep mixed lines in one typeface.
    readonly property string fontFamily: "Noto Sans CJK SC"

    readonly property FontLoader iconFont: FontLoader { source: "qrc:/fonts/MaterialIcons-Regular.ttf" }
}
