pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Dorvika.Controls

// The first tab: the place search, the missing core's and the kill switch's notices, the map with the
// connect panel, the smart-routing summary and the recent countries.
Flickable {
    id: home
    objectName: "page:首页"
    signal openRegionsTab()

    function _chooseCountry(code) {
        ConnectActions.choose(home, "country:" + code)
    }

    // The smart-routing row's subtitle.
    function routingSummary() {
        const mode = AppController.chinaDirect ? "国内网站直连" : "全局模式"
        if (AppController.aiElsewhere !== "")
            return mode + " · AI 网站走" + AppController.aiElsewhere
        return mode
    }

    contentHeight: column.implicitHeight + 120 // room for the floating tab bar
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    ColumnLayout {
        id: column
        x: 16
        width: home.width - 32
        spacing: 16

        // Looks like a search box; the search itself is on the regions page.
        Pressable {
            id: search
            objectName: "searchField"
            Layout.fillWidth: true
            Layout.topMargin: 12
            implicitHeight: 47
            text: "搜索所有位置"
            font: Theme.textButton
            focusRadius: height / 2 + 4
            onClicked: AppFrame.push(AppFrame.regionsPage, { searchFocused: true })
            background: Rectangle {
                radius: height / 2
                color: Theme.card
                border.width: 1
                border.color: Theme.outline
            }
            contentItem: Row {
                leftPadding: 16
                spacing: 10
                Icon { name: "search"; size: 20; color: Theme.secondaryText; anchors.verticalCenter: parent.verticalCenter }
                Label {
                    text: "搜索所有位置"
                    font: Theme.textButton
                    color: Theme.secondaryText
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.ignored: true
                }
            }
        }

        // The notices are made (and compiled) only while they show: most starts show neither. By
        // file, as a bound inline component cannot be made in a Loader's context.
        Loader {
            Layout.fillWidth: true
            active: AppController.missingCore !== ""
            visible: active
            source: "MissingCoreCard.qml"
        }

        Loader {
            Layout.fillWidth: true
            active: DesktopLife.blocking && AppController.status === TunnelStatus.Disconnected
            visible: active
            source: "BlockNotice.qml"
        }

        MapCard {
            Layout.fillWidth: true
            Layout.preferredHeight: width * 0.905
            onOpenFullMap: AppFrame.push(AppFrame.fullMapPage)
        }

        GroupCard {
            Layout.fillWidth: true
            ListRow {
                objectName: "smartRouting"
                leading: RowIcon { icon: "auto_awesome"; iconColor: Theme.violet }
                title: "智能分流"
                subtitle: home.routingSummary()
                chevron: true
                onClicked: AppFrame.push(AppFrame.settingsPage)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            // As a section label: at the rows' inset.
            Label {
                Layout.leftMargin: Theme.pageMargin
                text: "近期"
                font: Theme.caption
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            DialogButton {
                objectName: "allPlacesLink"
                text: "所有位置"
                chevron: true
                onClicked: home.openRegionsTab()
            }
        }

        BodyText {
            id: noLineHint
            objectName: "noLineHint"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pageMargin
            Layout.rightMargin: Theme.pageMargin
            visible: AppController.recentCountries.count === 0
            prose: "还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"
            balanced: true
            font: Theme.caption
        }

        ListView {
            objectName: "recentRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            visible: !noLineHint.visible
            orientation: ListView.Horizontal
            spacing: 14
            clip: true
            model: AppController.recentCountries
            delegate: RecentCard {
                required property var model
                objectName: "recent:" + model.code
                country: model
                connected: AppController.live && AppController.activeLine !== null
                           && AppController.activeLine.countryCode === model.code
                onClicked: home._chooseCountry(model.code)
            }
        }
    }
}
