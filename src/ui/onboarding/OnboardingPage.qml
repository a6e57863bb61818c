import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// The first-run introduction: three pages to swipe or step through; finishing marks the book
// onboarded and the gate then shows the shell.
Rectangle {
    id: screen
    objectName: "onboarding"
    readonly property var pages: [
        { icon: "bolt", title: "点一下，连上全世界",
          text: "不用挑线路，Brassvane 自动帮你连最快的那一条；一条断了，马上换另一条。" },
        { icon: "alt_route", title: "聪明分流",
          text: "国内的 App 和网站直接走，不绕路；选哪个地区都能用 ChatGPT、Claude，香港也不例外。" },
        { icon: "visibility_off", title: "不记录你上了什么网",
          text: "App 和服务器都不保存访问记录，App 里也没有任何广告和统计 SDK。" }
    ]
    // The page shown: it changes when a move has come to rest, not when one begins.
    property int index: 0
    readonly property bool lastPage: index === pages.length - 1
    readonly property bool _settled: !pageView.moving && !step.running && pageView.width > 0
        && Math.abs(pageView.contentX - pageView.originX - pageView.currentIndex * pageView.width) < 1
    on_SettledChanged: if (_settled) index = pageView.currentIndex

    function _finish() {
        AppController.finishOnboardingAsync().then(message => AppFrame.tell(message))
    }

    // A press while the pages move is dropped: it would skip the page on its way in.
    function _next() {
        if (!_settled)
            return
        if (lastPage)
            _finish()
        else
            step.restart()
    }

    color: Theme.background

    Item {
        id: top
        width: parent.width
        height: Theme.appBarHeight
        DialogButton {
            objectName: "skip"
            visible: !screen.lastPage
            text: "跳过"
            font: Theme.textButton
            textColor: Theme.secondaryText
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            onClicked: screen._finish()
        }
    }

    ListView {
        id: pageView
        objectName: "pages"
        anchors.top: top.bottom
        anchors.bottom: marks.top
        anchors.bottomMargin: Theme.wideMargin
        width: parent.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        // The view moves only when swiped or stepped: following the current item kept a horizontal
        // view drawing for a second after it appeared, with nothing changing on screen.
        highlightFollowsCurrentItem: false
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: screen.pages

        delegate: Item {
            id: page
            required property var modelData
            width: page.ListView.view.width
            height: page.ListView.view.height

            Column {
                anchors.centerIn: parent
                width: parent.width - 64
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 120
                    height: 120
                    radius: 60
                    color: Qt.alpha(Theme.brand, Theme.iconTint)
                    Icon {
                        anchors.centerIn: parent
                        name: page.modelData.icon
                        size: 60
                        color: Theme.brand
                    }
                }
                Item { width: 1; height: 36 }
                BodyText {
                    objectName: "pageTitle"
                    width: parent.width
                    prose: page.modelData.title
                    balanced: true
                    font: Theme.headline
                    lineHeight: font.pixelSize * 1.3
                    color: Theme.onSurface
                    horizontalAlignment: Text.AlignHCenter
                }
                Item { width: 1; height: 14 }
                BodyText {
                    objectName: "pageText"
                    width: parent.width
                    prose: page.modelData.text
                    balanced: true
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

    // One page on, as a swipe would.
    NumberAnimation {
        id: step
        target: pageView
        property: "contentX"
        from: pageView.originX + screen.index * pageView.width
        to: pageView.originX + (screen.index + 1) * pageView.width
        duration: Theme.pageMoveDuration
        easing.type: Easing.OutCubic
    }

    Row {
        id: marks
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: next.top
        anchors.bottomMargin: 28
        spacing: 8
        Repeater {
            model: screen.pages.length
            Rectangle {
                id: mark
                required property int index
                // A delegate reaches the screen through its row: outer ids are not in its scope.
                readonly property bool current: mark.parent !== null
                                                && (mark.parent.parent as OnboardingPage)?.index === mark.index
                objectName: "mark" + mark.index
                height: 8
                radius: 4
                width: mark.current ? 22 : 8
                color: mark.current ? Theme.brand : Theme.outline
                Behavior on width { NumberAnimation { duration: Theme.markDuration } }
                Behavior on color { ColorAnimation { duration: Theme.markDuration } }
            }
        }
    }

    BrandButton {
        id: next
        objectName: "next"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Theme.wideMargin
        anchors.bottomMargin: Theme.wideMargin + 8
        text: screen.lastPage ? "开始使用" : "下一步"
        onClicked: screen._next()
    }
}
