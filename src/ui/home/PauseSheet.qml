pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import QtQuick.Controls.Basic
import Dorvika.Controls

// How long to pause: finishes with the minutes, or null when dismissed.
BottomSheet {
    id: sheet
    objectName: "pauseSheet"

    Repeater {
        model: [{ text: "暂停 5 分钟", minutes: 5 }, { text: "暂停 15 分钟", minutes: 15 },
                { text: "暂停 1 小时", minutes: 60 }]
        ListRow {
            required property var modelData
            objectName: "pause:" + modelData.minutes
            width: sheet.width
            leading: RowIcon { icon: "timer" }
            title: modelData.text
            chevron: true
            onClicked: sheet.finish(modelData.minutes)
        }
    }
    Label {
        objectName: "pauseLiftsBlock"
        visible: DesktopLife.killSwitch
        width: sheet.width
        leftPadding: 20
        rightPadding: 20
        topPadding: 8
        text: "暂停期间断网保护也会停下，流量直接走"
        wrapMode: Text.Wrap
        font: Theme.caption
        color: Theme.secondaryText
    }
    Item { width: 1; height: 16 }
}
