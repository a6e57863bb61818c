import QtQuick
import QtTest
import Dorvika.App
import Dorvika.Controls

// The help page and the licences page.
TestCase {
    id: testCase
    name: "Screens"
    width: 430
    height: 860
    visible: true
    when: windowShown

    Component { id: faqComponent; FaqPage { width: 430; height: 860 } }
    Component { id: licenceComponent; LicencePage { width: 430; height: 860 } }
    Component { id: onboardingComponent; OnboardingPage { width: 430; height: 860 } }
    Component { id: shellComponent; Shell { width: 430; height: 860 } }

    // Every text on a screen is set in the theme's one family (icons in the icon font), so Latin
    // and Chinese in one line keep one typeface.
    function test_one_font_family_data() {
        return [{ tag: "faq", component: faqComponent }, { tag: "licences", component: licenceComponent },
                { tag: "onboarding", component: onboardingComponent }, { tag: "shell", component: shellComponent }]
    }

    function test_one_font_family(data) {
        const screen = createTemporaryObject(data.component, testCase)
        let texts = 0
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.font !== undefined && typeof child.text === "string" && child.text !== "") {
                    ++texts
                    if (child.font.family !== Theme.iconFamily)
                        compare(child.font.family, Theme.fontFamily, child.text)
                }
                walk(child)
            }
        }
        walk(screen)
        verify(texts > 0)
    }

    function questions(root) {
        const found = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "question")
                    found.push(child)
                walk(child)
            }
        }
        walk(root)
        return found
    }

    function test_answers_open_on_their_own() {
        const faq = createTemporaryObject(faqComponent, testCase)
        const rows = questions(faq)
        compare(rows.length, 8)
        compare(rows[0].modelData.q, "连不上怎么办？")
        for (const row of rows)
            compare(row.open, false)
        mouseClick(rows[0], 40, 25)
        mouseClick(rows[2], 40, 25)
        compare(rows[0].open, true)
        compare(rows[1].open, false)
        compare(rows[2].open, true)
        mouseClick(rows[0], 40, 25)
        compare(rows[0].open, false)
        compare(rows[2].open, true)
    }

    // A narrow window (or large text): a wrapped question keeps clear of its row's edges and of its
    // answer, and the promises show whole instead of being cut.
    function test_narrow_window_shows_whole_texts() {
        const faq = createTemporaryObject(faqComponent, testCase, { width: 160 })
        for (const row of questions(faq))
            row.open = true
        waitForRendering(faq)
        for (const row of questions(faq)) {
            const header = findChild(row, "header")
            const text = findChild(row, "questionText")
            const answer = findChild(row, "answer")
            verify(text.y >= 8, row.modelData.q)
            verify(text.y + text.height <= header.height - 8, row.modelData.q)
            verify(answer.y >= header.height, row.modelData.q)
        }
        const promises = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                if (item.children[i].objectName === "promise")
                    promises.push(item.children[i])
                walk(item.children[i])
            }
        }
        walk(faq)
        compare(promises.length, 3)
        for (const promise of promises) {
            const title = findChild(promise, "title")
            compare(title.truncated, false, promise.title)
            verify(title.lineCount > 1, promise.title)
            verify(promise.height >= title.height, promise.title)
        }
    }

    function test_licences() {
        const page = createTemporaryObject(licenceComponent, testCase)
        const entries = page.entries
        const shipped = ["Xray-core", "libXray", "v2ray-rules-dat (geosite.dat)", "domain-list-community",
                         "geoip (geoip.dat)", "Natural Earth", "Flag images"]
        for (let i = 0; i < shipped.length; ++i)
            compare(entries[i].packages, shipped[i])
        // Attribution line, a blank line, then the licence file itself.
        verify(entries[0].text.startsWith("Project X (XTLS). Source: https://github.com/XTLS/Xray-core\n\nMozilla Public License Version 2.0"))
        verify(entries[4].text.indexOf("Attribution-ShareAlike 4.0 International") > 0)
        verify(entries[6].text.indexOf("public domain") > 0)
        // The toolkit, the libraries and the bundled fonts follow.
        const rest = entries.slice(shipped.length).map(entry => entry.packages)
        compare(rest, ["Qt", "QCoro", "nlohmann/json", "libsodium", "zxing-cpp", "libqrencode", "Noto Sans CJK", "Material Icons"])
        verify(entries.every(entry => !entry.missing))
        verify(entries[7].text.indexOf("GNU LESSER GENERAL PUBLIC LICENSE") > 0)
    }
}
