pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// The third tab: the account, the lines, settings, help and the version.
Flickable {
    id: me
    readonly property bool signedIn: AppController.signedIn

    function openAccount() {
        AppFrame.push(signedIn ? accountScreen : signInScreen)
    }

    function _notYet() {
        AppFrame.showMessage("通知和邀请好友在正式版上线")
    }

    contentHeight: column.implicitHeight + Theme.tabBarClearance
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Component { id: signInScreen; SignInPage {} }
    Component { id: accountScreen; AccountPage {} }
    Component { id: settingsScreen; SettingsPage {} }
    Component { id: faqScreen; FaqPage {} }

    Column {
        id: column
        x: Theme.pageMargin
        width: me.width - 2 * Theme.pageMargin
        spacing: Theme.pageMargin

        PageTitle {
            objectName: "pageTitle"
            text: "我的"
        }

        GroupCard {
            ListRow {
                objectName: "menu:账号"
                leading: RowIcon { icon: "person" }
                title: "账号"
                subtitle: me.signedIn ? AppController.email : "还没有登录"
                chevron: true
                onClicked: me.openAccount()
            }
            ListRow {
                objectName: "menu:我的线路"
                leading: RowIcon { icon: "format_list_bulleted" }
                title: "我的线路"
                subtitle: AppController.lines.count + " 条 · 导入、改名、设置地区"
                chevron: true
                onClicked: AppFrame.push(AppFrame.linesPage)
            }
            ListRow {
                objectName: "menu:设置"
                leading: RowIcon { icon: "settings" }
                title: "设置"
                chevron: true
                onClicked: AppFrame.push(settingsScreen)
            }
            ListRow {
                objectName: "menu:通知"
                leading: RowIcon { icon: "notifications" }
                title: "通知"
                onClicked: me._notYet()
            }
            ListRow {
                objectName: "menu:帮助"
                leading: RowIcon { icon: "help_outline" }
                title: "帮助"
                chevron: true
                onClicked: AppFrame.push(faqScreen)
            }
        }

        GroupCard {
            ListRow {
                objectName: "menu:推荐好友"
                leading: RowIcon { icon: "card_giftcard"; iconColor: Theme.brand; size: 23 }
                title: "推荐好友"
                subtitle: "获得免费天数"
                onClicked: me._notYet()
            }
        }

        CardButton {
            objectName: "accountButton"
            text: me.signedIn ? "退出登录" : "登录 / 注册"
            textColor: me.signedIn ? Theme.danger : Theme.onSurface
            onClicked: {
                if (me.signedIn)
                    AccountActions.confirmSignOut()
                else
                    AppFrame.push(signInScreen)
            }
        }

        Label {
            objectName: "version"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "版本 1.0.0 测试版" + (AppController.coreVersion !== ""
                                          ? " · Xray " + AppController.coreVersion : "")
            font: Theme.small
            color: Theme.secondaryText
        }
    }
}
