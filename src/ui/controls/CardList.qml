import QtQuick
import QtQuick.Controls.Basic

// A long list drawn as cards: only the rows in sight exist, so it opens as fast with 100,000 rows
// as with ten. Each row is a ListRow with cardPiece set, drawing its own piece of its group's card
// (roundTop on a group's first row, roundBottom on its last). Rows with a "group" role are grouped
// under the captions given for their groups; a message may stand under the last card, and a page's
// own item (above) over the first, scrolling with the rows.
// Its header, footer and captions reach the list by id without a bound component: Qt 6.4 refuses to
// make a view's bound header, footer or section ("outside its creation context"), and qmllint does
// not know such an id is in scope.
// qmllint disable unqualified
ListView {
    id: list
    // Group name → caption; a group without one starts without a caption.
    property var captions: ({})
    property string message: ""
    property Item above: null
    property real topSpace: 8
    property real endSpace: Theme.listEndSpace

    clip: true
    // Rows are made a screen ahead, so that scrolling meets them made.
    cacheBuffer: Math.max(0, height)
    header: Item {
        id: top
        width: list.width
        height: (list.above ? list.above.height : 0) + list.topSpace
        Binding { target: list.above; property: "parent"; value: top; when: list.above !== null }
        Binding { target: list.above; property: "x"; value: Theme.pageMargin; when: list.above !== null }
        Binding {
            target: list.above
            property: "width"
            value: top.width - 2 * Theme.pageMargin
            when: list.above !== null
        }
    }
    section.property: "group"
    section.delegate: Item {
        id: sectionItem
        required property string section
        width: list.width
        height: caption.text === "" ? 0 : caption.height
        SectionLabel {
            id: caption
            x: Theme.pageMargin
            width: parent.width - 2 * Theme.pageMargin
            text: list.captions[sectionItem.section] ?? ""
        }
    }
    footer: Item {
        width: list.width
        height: (note.visible ? note.height : 0) + list.endSpace
        BodyText {
            id: note
            objectName: "listMessage"
            visible: list.message !== ""
            x: Theme.pageMargin
            width: parent.width - 2 * Theme.pageMargin
            topPadding: 24
            prose: list.message
            balanced: true
            horizontalAlignment: Text.AlignHCenter
            font: Theme.caption
        }
    }
}
