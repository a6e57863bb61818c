import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// A signed-in member's plan, expiry and traffic, the way to the member centre, and sign-out.
// Everything shown comes from the controller; the membership is read again when the page opens
// (quietly), and on "刷新" or when the list is pulled down.
PageScaffold {
    id: page
    objectName: "accountScreen"
    title: "账号"
    readonly property bool signedIn: AppController.signedIn
    readonly property var membership: AppController.membership
    readonly property bool expired: membership !== null && membership.expired
    readonly property bool hasPlan: membership !== null && membership.planName !== ""
    readonly property var membershipRow: Format.membershipRow(membership)
    readonly property var trafficRow: Format.trafficRow(membership)

    // A quiet refresh shows only an expired sign-in; either way that closes the page. The promise
    // tells when the refresh is over.
    function _refresh(quiet) {
        return new Promise(resolve => AppController.refreshAccountAsync().then(result => {
            if (result.error !== "" && (!quiet || result.loginExpired))
                AppFrame.showMessage(result.error)
            if (result.loginExpired && AppFrame.alive(page))
                AppFrame.close(page)
            resolve()
        }))
    }


    // A refresh asked for: the spinner above the list until it is over.
    function _refreshLoudly() {
        if (pull.refreshing)
            return
        pull.refreshing = true
        _refresh(false).then(() => {
            if (AppFrame.alive(pull))
                pull.refreshing = false
        })
    }

    function _openMemberCentre() {
        const host = AppController.memberCentreHost
        AppController.openMemberCentreAsync().then(opened => {
            if (!opened)
                AppFrame.showMessage("打不开浏览器，请在浏览器里打开 " + host)
        })
    }

    function _signOut() {
        AccountActions.confirmSignOut().then(signedOut => {
            if (signedOut && AppFrame.alive(page))
                AppFrame.close(page)
        })
    }

    actions: DialogButton {
        objectName: "refreshButton"
        visible: page.signedIn
        leadingIcon: "refresh"
        text: "刷新"
        font: Theme.quietAction
        onClicked: page._refreshLoudly()
    }

    // Right after the first frame.
    Timer {
        interval: 0
        running: true
        onTriggered: page._refresh(true)
    }

    Flickable {
        id: list
        objectName: "accountList"
        anchors.fill: parent
        visible: page.signedIn
        contentHeight: column.implicitHeight + Theme.pageMargin + Theme.listEndSpace
        clip: true

        Column {
            id: column
            x: Theme.pageMargin
            y: Theme.pageMargin / 2
            width: list.width - 2 * Theme.pageMargin
            spacing: Theme.pageMargin

            GroupCard {
                ListRow {
                    objectName: "emailRow"
                    interactive: false
                    leading: RowIcon { icon: "person" }
                    title: AppController.email
                    subtitle: "登录邮箱"
                }
                ListRow {
                    objectName: "membershipRow"
                    interactive: false
                    leading: RowIcon { icon: "star"; iconColor: page.expired ? Theme.danger : Theme.onSurface }
                    title: page.membershipRow.title
                    subtitle: page.membershipRow.subtitle
                }
                ListRow {
                    objectName: "trafficRow"
                    interactive: false
                    visible: page.trafficRow !== null
                    leading: RowIcon { icon: "insert_chart" }
                    title: visible ? page.trafficRow.title : ""
                    subtitle: visible ? page.trafficRow.subtitle : null
                }
            }

            BrandButton {
                objectName: "memberCentreButton"
                width: parent.width
                text: page.hasPlan && !page.expired ? "续费 / 升级" : "购买会员"
                onClicked: page._openMemberCentre()
            }

            BodyText {
                objectName: "note"
                x: Theme.pageMargin
                width: parent.width - 2 * Theme.pageMargin
                prose: "在会员中心网页里选套餐、付款；付完回到这里点「刷新」。"
                font: Theme.small
                lineHeight: font.pixelSize * 1.5
            }

            CardButton {
                objectName: "signOutButton"
                text: "退出登录"
                textColor: Theme.danger
                onClicked: page._signOut()
            }
        }
    }

    PullToRefresh {
        id: pull
        flickable: list
        visible: page.signedIn
        onRefresh: page._refreshLoudly()
    }
}
