pragma ComponentBehavior: Bound
import QtQuick
import Dorvika.App
import Dorvika.Controls

// Where a line is: finishes with "" for automatic recognition or a city's id; nothing when dismissed.
BottomSheet {
    id: sheet
    objectName: "regionSheet"
    title: line.name
    subtitle: "设置地区"
    // The line's row (name, cityId, placedByHand).
    required property var line
    readonly property string recognised: AppController.recognisedCityName(line.name)
    // The hand-set city, when it is in the catalogue; "" otherwise.
    readonly property string handCity: line.placedByHand ? line.cityId : ""

    // A choice: its country's flag (or the automatic badge), its name, and a check mark when it is the
    // line's place now.
    component CityRow: ListRow {
        id: city
        property var country: null
        property bool automatic: false
        rowHeight: Theme.placeRowHeight
        leading: FlagBadge {
            objectName: "badge"
            country: city.country
            automatic: city.automatic
            size: 22
        }
        trailing: Icon {
            objectName: "check"
            visible: city.selected
            name: "check"
            size: 20
            color: Theme.primary
        }
    }

    Flickable {
        id: list
        objectName: "regionList"
        width: sheet.width
        // At most 70 % of the window with the handle and the bottom margin.
        height: Math.min(contentHeight, (sheet.parent ? sheet.parent.height : 0) * 0.7
                                        - Theme.handleArea - sheet.headerHeight - Theme.wideMargin)
        contentHeight: rows.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: rows
            width: list.width
            CityRow {
                objectName: "region:auto"
                automatic: true
                title: "自动识别"
                subtitle: sheet.recognised !== "" ? sheet.recognised : "从名字里认不出"
                selected: sheet.handCity === ""
                onClicked: sheet.finish("")
            }
            Repeater {
                model: AppController.catalogueCities()
                CityRow {
                    required property var modelData
                    objectName: "region:" + modelData.id
                    country: AppController.countryOf(modelData.countryCode)
                    title: modelData.label
                    subtitle: modelData.nameEn
                    selected: sheet.handCity === modelData.id
                    onClicked: sheet.finish(modelData.id)
                }
            }
        }
    }
}
