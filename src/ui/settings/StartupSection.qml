pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import Dorvika.Controls

// "启动": start at login, connect on start and the notifications, each a row with its switch. The
// values are the desktop life's; the section keeps none. A switch that did not change goes back, and
// why is shown as a message.
Column {
    id: section
    Connections {
        target: DesktopLife
        function onSwitchRefused(message: string) { AppFrame.showMessage(message) }
    }

    component StartupRow: SwitchRow {
        objectName: "startup:" + title
    }

    SectionLabel { text: "启动" }
    GroupCard {
        dividerIndent: 51
        StartupRow {
            leading: RowIcon { icon: "power_settings_new" }
            title: "开机启动"
            subtitle: "登录电脑后自动打开Brassvane"
            on: DesktopLife.startAtLogin
            onSwitched: value => DesktopLife.setStartAtLoginAsync(value)
        }
        StartupRow {
            leading: RowIcon { icon: "bolt" }
            title: "启动后自动连接"
            subtitle: "打开后按上次的选择连接"
            on: DesktopLife.connectOnStart
            onSwitched: value => DesktopLife.setConnectOnStart(value)
        }
        StartupRow {
            leading: RowIcon { icon: "notifications" }
            title: "连接提醒"
            subtitle: "连接中断、暂停结束、登录过期时通知你"
            on: DesktopLife.notifications
            onSwitched: value => DesktopLife.setNotifications(value)
        }
    }
}
