pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// Where to connect: automatically, a country, a city or one line, with a search box over all of it.
// The shell's second tab (asTab) and the page opened from the home screen's search (autofocus).
// The rows come from RegionRows, which also keeps this screen's search text and expansions.
Item {
    id: screen
    objectName: "regionsScreen"
    property bool autofocus: false
    property bool asTab: false
    property bool _refreshing: false
    // A pick connected: the shell goes back to its home tab.
    signal picked()

    function _pick(choice) {
        ConnectActions.choose(screen, choice).then(message => {
            if (message !== "" || !AppFrame.alive(screen))
                return
            if (screen.asTab) {
                search.clear()
                screen.picked()
            } else {
                AppFrame.back()
            }
        })
    }

    function _refresh() {
        _refreshing = true
        AppController.measureAsync().then(() => {
            if (AppFrame.alive(screen))
                screen._refreshing = false
        })
    }

    // After the page stack has placed the page (it takes the focus for the page as it pushes). A tab
    // takes the keyboard when it is first shown as when it comes back.
    Component.onCompleted: {
        if (autofocus)
            Qt.callLater(search.forceActiveFocus)
        else if (asTab)
            Qt.callLater(screen.forceActiveFocus)
    }

    // Typing anywhere on the screen goes to the search box.
    focus: true
    onVisibleChanged: if (visible && !search.activeFocus) forceActiveFocus()
    Keys.onPressed: event => {
        const typed = event.text.length > 0 && event.text.charCodeAt(0) >= 32
                      && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
        if (!typed || search.activeFocus)
            return
        search.forceActiveFocus()
        search.insert(search.cursorPosition, event.text)
        event.accepted = true
    }

    RegionRows {
        id: rows
        controller: AppController
        searchText: search.text
    }

    // As a tab, titled like the page it also is (where the page's bar holds the title).
    PageTitle {
        id: tabTitle
        objectName: "pageTitle"
        visible: screen.asTab
        height: visible ? Theme.appBarHeight : 0
        text: "所有位置"
    }

    TextField {
        id: search
        objectName: "search"
        x: Theme.pageMargin
        y: tabTitle.height + 12
        width: parent.width - 2 * Theme.pageMargin
        height: Theme.searchBoxHeight
        placeholderText: "搜索所有位置"
        placeholderTextColor: Theme.secondaryText
        color: Theme.onSurface
        font: Theme.textButton
        leftPadding: 46
        rightPadding: clearButton.visible ? 46 : 16
        verticalAlignment: TextInput.AlignVCenter
        EnterKey.type: Qt.EnterKeySearch
        Accessible.name: placeholderText
        // Escape empties a search first; with nothing to empty it goes back as everywhere.
        Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape && search.text !== ""
        Keys.onEscapePressed: event => {
            if (search.text !== "")
                search.clear()
            else
                event.accepted = false
        }
        background: Rectangle {
            radius: height / 2
            color: Theme.card
            border.width: search.activeFocus ? 2 : 1
            border.color: search.activeFocus ? Theme.primary : Theme.outline
        }

        Icon {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 20
            color: Theme.secondaryText
        }
        Pressable {
            id: clearButton
            objectName: "clearSearch"
            visible: search.text !== ""
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            text: "清除"
            // Reached by Tab; a click leaves the keyboard in the box.
            focusPolicy: Qt.TabFocus
            focusInset: 0
            focusRadius: width / 2
            onClicked: {
                const typing = activeFocus
                search.clear()
                // The button goes with the text: the keyboard goes back to the box.
                if (typing)
                    search.forceActiveFocus()
            }
            ToolTip.visible: hovered
            ToolTip.text: text
            ToolTip.delay: Theme.tooltipDelay
            contentItem: Icon {
                name: "cancel"
                size: 20
                color: Theme.secondaryText
            }
            background: null
        }
    }

    // A row drawn from a RegionRows row: an icon or a flag badge, the title, the subtitle (green for
    // the connected place), and at the right a chevron for a country that opens, else the latency.
    // Each row draws its piece of its group's card: the list creates only the rows in sight.
    Component {
        id: rowDelegate
        ListRow {
            id: place
            required property string key
            required property string code
            required property string choice
            // The icon role, read through the model: a button's own icon takes the name.
            required property var model
            required property var country
            required property var latency
            required property bool measured
            required property bool measurable
            required property bool highlight
            required property bool expandable
            required property bool expanded
            required property int level
            required property bool first
            required property bool last
            required property int index
            required title
            required subtitle
            required tall
            objectName: "row:" + key
            x: Theme.pageMargin
            width: ListView.view.width - 2 * Theme.pageMargin
            cardPiece: true
            roundTop: first
            roundBottom: last
            rowHeight: Theme.placeRowHeight
            indent: level * Theme.levelIndent
            subtitleColor: highlight ? Theme.greenText : Theme.secondaryText
            leading: [
                RowIcon { visible: place.model.icon !== ""; icon: place.model.icon },
                FlagBadge { visible: place.model.icon === ""; country: place.country; size: 22 }
            ]
            trailing: [
                Icon {
                    objectName: "chevron"
                    visible: place.expandable
                    name: !visible ? "" : place.expanded ? "expand_less" : "expand_more"
                    size: 22
                    color: Qt.alpha(Theme.onSurface, Theme.chevronOpacity)
                },
                LatencyMark { visible: !place.expandable; ms: place.latency; measured: place.measured; measurable: place.measurable }
            ]
            // The keyboard walking the rows brings each into sight.
            onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)
            onClicked: expandable ? rows.toggle(code) : screen._pick(choice)
        }
    }

    CardList {
        id: list
        objectName: "regionsList"
        anchors.top: search.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        boundsBehavior: Flickable.DragOverBounds
        // Pulled down even when the rows fit: that is how it measures again.
        flickableDirection: Flickable.VerticalFlick
        model: rows.rows
        delegate: rowDelegate
        captions: ({ places: "选择位置", others: "其他线路" })
        message: rows.message
        endSpace: screen.asTab ? Theme.tabBarClearance : Theme.listEndSpace
    }

    PullToRefresh {
        objectName: "pullToRefresh"
        flickable: list
        refreshing: screen._refreshing
        onRefresh: screen._refresh()
    }
}
