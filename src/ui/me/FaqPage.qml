import QtQuick
import QtQuick.Controls.Basic
import Dorvika.Controls

// Help: eight common questions that open on their own, and three promises.
PageScaffold {
    id: screen
    title: "帮助"
    readonly property var questions: [
        { q: "连不上怎么办？", a: "先在「所有位置」里换一个地区试试；再检查电脑的时间是不是准的（时间不对会连不上）；还不行就把 Brassvane 关掉重新打开。都不行的话联系客服。" },
        { q: "为什么有时候很慢？", a: "晚上 8 点到 11 点是国际出口最堵的时候。可以换日本或美国的线路试试，地区后面的信号格越满越快。" },
        { q: "国内的 App 会变慢吗？", a: "不会。「国内网站直连」打开时（默认打开），国内的 App 和网站直接走，不经过国外，微信、淘宝、抖音都和不开 Brassvane 一样。" },
        { q: "ChatGPT、Claude 用不了？", a: "能，选哪个地区都能用，不用设置。选的地区能用 AI，就走那里；选香港时（ChatGPT、Claude 不支持香港），它们自动走日本，其他网站照样走香港。只要不换地区，AI 看到的 IP 就不会变。" },
        { q: "有的网站打不开，说找不到？", a: "可能被「危险网站拦截」拦下了：已知的钓鱼、诈骗和传播病毒的网站会被挡住。确定这个网站安全的话，可以在「我的 → 设置 → 危险网站拦截」里暂时关掉；开着「广告与追踪器拦截」时，也可以先关掉它试试。" },
        { q: "会记录我上了什么网吗？", a: "不会。App 和服务器都不保存访问记录，App 里没有任何广告和统计 SDK，线路信息只存在你的电脑里，不会备份到云端。" },
        { q: "耗电吗？", a: "很少。Brassvane 只在你上网时工作，平时几乎不耗电。" },
        { q: "怎么让它开机自动连上、断了也不漏？", a: "在「我的 → 设置 → 启动」里打开「开机启动」和「启动后自动连接」：登录电脑后 Brassvane 自己打开，按上次的选择连上。想断了也不漏，在「我的 → 设置 → 连接」里打开「断网保护」：线路断开时，不走线路的流量一律挡住，直到重新连上或你断开连接。" }
    ]
    readonly property var promises: [
        { icon: "visibility_off", text: "App 和服务器都不记录你访问了哪些网站" },
        { icon: "block", text: "App 里没有任何统计、广告或追踪 SDK" },
        { icon: "computer", text: "线路只存在你的电脑里，不会备份到云端" }
    ]

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + Theme.wideMargin
        clip: true

        Column {
            id: content
            x: Theme.pageMargin
            width: parent.width - 2 * Theme.pageMargin

            SectionLabel { text: "常见问题" }
            Rectangle {
                width: parent.width
                height: questionColumn.implicitHeight
                radius: Theme.cardRadius
                color: Theme.card
                Column {
                    id: questionColumn
                    width: parent.width
                    Repeater {
                        model: screen.questions
                        Item {
                            id: question
                            required property var modelData
                            property bool open: false
                            objectName: "question"
                            width: parent ? parent.width : 0
                            height: header.height + (open ? answer.implicitHeight + 12 : 0)
                            Pressable {
                                id: header
                                objectName: "header"
                                width: parent.width
                                // A wrapped question makes its row taller.
                                height: Math.max(Theme.rowMinHeight, questionText.implicitHeight + 24)
                                text: question.modelData.q
                                focusInset: 4
                                focusRadius: 12
                                onClicked: question.open = !question.open
                                Label {
                                    id: questionText
                                    objectName: "questionText"
                                    x: Theme.pageMargin
                                    width: parent.width - 56
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: question.modelData.q
                                    font: Theme.listTitle
                                    color: Theme.onSurface
                                    wrapMode: Text.Wrap
                                }
                                Icon {
                                    anchors.right: parent.right
                                    anchors.rightMargin: 14
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: question.open ? "expand_less" : "expand_more"
                                    size: 20
                                    color: Theme.secondaryText
                                }
                            }
                            BodyText {
                                id: answer
                                objectName: "answer"
                                visible: question.open
                                x: Theme.pageMargin
                                y: header.height
                                width: parent.width - 2 * Theme.pageMargin
                                prose: question.modelData.a
                                font: Theme.bodySmall
                            }
                        }
                    }
                }
            }
            SectionLabel { text: "我们的承诺" }
            GroupCard {
                dividerIndent: 54
                Repeater {
                    model: screen.promises
                    ListRow {
                        id: promise
                        required property var modelData
                        objectName: "promise"
                        interactive: false
                        title: promise.modelData.text
                        wrapTitle: true
                        leading: RowIcon { icon: promise.modelData.icon; iconColor: Theme.green }
                    }
                }
            }
        }
    }
}
