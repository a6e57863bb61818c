import QtQuick
import QtTest
import Dorvika.Testing
import Dorvika.Controls

// A test case that also takes pictures of its screens, in both themes, to build/screenshots: its
// test_pictures(data) runs once per theme and starts with pictureIn(data). Pictures check nothing, so
// they run only when asked for by name, as the CTest label "pictures" does (tests/qml/CMakeLists.txt);
// otherwise they are skipped. The theme goes back to light after every test (a case that needs a
// cleanup of its own calls the base's theme reset from it).
TestCase {
    readonly property var themes: [{ tag: "light", dark: false }, { tag: "dark", dark: true }]
    readonly property bool picturesAsked: Qt.application.arguments.some(a => a.endsWith("::test_pictures"))
    property string _pictureTag: ""

    function test_pictures_data() {
        return themes
    }

    // Starts a picture test in the row's theme.
    function pictureIn(data) {
        if (!picturesAsked)
            skip("a picture: ctest -L pictures takes them")
        SystemTheme.dark = data.dark
        _pictureTag = data.tag
    }

    // Saves item's window, cut to item, as <name>-<theme>.png once it has stopped changing. Each look
    // is a frame of its own: animations move on only when the window draws one.
    function picture(item, name) {
        const look = () => {
            item.Window.window.update()
            waitForRendering(item, 1000)
            return grabImage(item)
        }
        let last = look()
        tryVerify(() => {
            const now = look()
            const still = now.equals(last)
            last = now
            return still
        }, 5000, name + " stops changing")
        pictureNow(item, name)
    }

    // The same at once, for a screen that keeps moving.
    function pictureNow(item, name) {
        verify(Fixture.shoot(item, name + "-" + _pictureTag))
    }

    // WCAG's relative luminance and contrast ratio of two opaque colours.
    function contrast(a, b) {
        const linear = v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
        const luminance = c => 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b)
        const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x)
        return (high + 0.05) / (low + 0.05)
    }

    // The opaque colour that colour (which may be translucent) makes over an opaque one.
    function over(colour, under) {
        const a = colour.a
        return Qt.rgba(colour.r * a + under.r * (1 - a), colour.g * a + under.g * (1 - a),
                       colour.b * a + under.b * (1 - a), 1)
    }

    function resetTheme() {
        SystemTheme.dark = false
    }

    function cleanup() {
        resetTheme()
    }
}
