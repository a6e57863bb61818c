pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Dorvika.App
import Dorvika.Controls

// "设置": the traffic features with their state, each explained (and switched) in a sheet, then the
// lines page and the licences. Every value is the controller's; the page keeps none.
PageScaffold {
    id: page
    objectName: "settingsPage"
    title: "设置"

    // The features that have an explanation sheet, by key.
    readonly property var _features: ({
        chinaDirect: {
            key: "chinaDirect", icon: "home", color: Theme.chinaDirectColor,
            title: "国内网站直连", short: "国内 App 和网站不绕国外",
            explanation: "打开时，微信、淘宝、抖音这些国内的 App 和网站直接走，不经过国外：更快、更省流量，也不会因为国外地址被要求验证。"
        },
        failover: {
            key: "failover", icon: "sync", color: Theme.failoverColor,
            title: "断线自动切换", short: "一台连不上，马上换另一台",
            explanation: "同一个地方有好几台服务器时，Brassvane一直盯着它们；正在用的那台连不上，几秒内自动换到另一台，你不用动手。这个功能一直开着。"
        },
        threatBlock: {
            key: "threatBlock", icon: "gpp_maybe", color: Theme.threatBlockColor,
            title: "危险网站拦截", short: "钓鱼、诈骗、恶意网站",
            explanation: "打开时，已知的钓鱼网站、诈骗网站和传播病毒的网站会被直接拦下，打不开。名单由专业安全机构持续更新。国内网站直连打开时，国内网站不经过这道检查。"
        },
        adBlock: {
            key: "adBlock", icon: "pan_tool", color: Theme.adBlockColor,
            title: "广告与追踪器拦截", short: "少看广告，少被追踪",
            explanation: "打开时，网页和 App 里的大部分广告和追踪器会被拦下：页面更干净，也更省流量；危险网站同样会被拦下。和视频一起来的广告（比如 YouTube 片头）拦不住；个别网站可能因此显示不正常，遇到时关掉就行。国内网站直连打开时，国内网站不受影响。"
        }
    })

    // Opens the explanation sheet of one feature (a key of _features).
    function _explain(feature) {
        AppFrame.sheet(featureSheet, { feature: _features[feature] })
    }

    Component { id: featureSheet; FeatureSheet {} }
    Component { id: linesScreen; LinesPage {} }
    Component { id: licencePage; LicencePage {} }

    // A feature's row: its tile, title and short line, and whether it is on.
    component FeatureRow: ListRow {
        id: featureRow
        required property var feature
        objectName: "feature:" + feature.key
        leadingWidth: 40
        leading: IconTile { icon: featureRow.feature.icon; color: featureRow.feature.color; size: 40 }
        title: feature.title
        subtitle: feature.short
        chevron: true
        onClicked: page._explain(feature.key)
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + Theme.listEndSpace
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "settingsColumn"
            x: Theme.pageMargin
            width: list.width - 2 * Theme.pageMargin

            SectionLabel { text: "连接" }
            GroupCard {
                dividerIndent: 72
                FeatureRow {
                    feature: page._features.chinaDirect
                    chip: AppController.chinaDirect
                }
                FeatureRow {
                    feature: page._features.failover
                    chip: true
                }
                // Blocks what does not go through the tunnel from connect to disconnect; the local
                // network's exception only matters while it is on.
                SwitchRow {
                    objectName: "guard:断网保护"
                    visible: DesktopLife.available
                    leadingWidth: 40
                    leading: IconTile { icon: "shield"; color: Theme.killSwitchColor; size: 40 }
                    title: "断网保护"
                    subtitle: "连接断开时挡住所有不走线路的流量"
                    on: DesktopLife.killSwitch
                    onSwitched: value => DesktopLife.setKillSwitchAsync(value)
                }
                SwitchRow {
                    objectName: "guard:允许局域网"
                    visible: DesktopLife.available && DesktopLife.killSwitch
                    leadingWidth: 40
                    leading: IconTile { icon: "lan"; color: Theme.allowLanColor; size: 40 }
                    title: "允许局域网"
                    subtitle: "打印机、NAS 这些家里和公司的设备照常能连"
                    on: DesktopLife.allowLan
                    onSwitched: value => DesktopLife.setAllowLanAsync(value)
                }
            }

            SectionLabel { text: "威胁防护" }
            GroupCard {
                dividerIndent: 72
                // Ad blocking uses a resolver that stops dangerous sites too.
                FeatureRow {
                    feature: page._features.threatBlock
                    chip: AppController.threatBlock || AppController.adBlock
                }
                FeatureRow {
                    feature: page._features.adBlock
                    chip: AppController.adBlock
                }
            }

            SectionLabel { text: "线路" }
            GroupCard {
                ListRow {
                    objectName: "menu:我的线路"
                    leading: RowIcon { icon: "format_list_bulleted" }
                    title: "我的线路"
                    subtitle: AppController.lines.count + " 条 · 导入、改名、设置地区"
                    chevron: true
                    onClicked: AppFrame.push(linesScreen)
                }
            }

            StartupSection {
                width: parent.width
                visible: DesktopLife.available
            }

            SectionLabel { text: "关于" }
            GroupCard {
                ListRow {
                    objectName: "menu:开源许可"
                    leading: RowIcon { icon: "description" }
                    title: "开源许可"
                    subtitle: "Brassvane用到的开源软件"
                    chevron: true
                    onClicked: AppFrame.push(licencePage)
                }
            }
        }
    }
}
