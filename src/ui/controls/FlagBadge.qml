import QtQuick
import Dorvika.Controls
import QtQuick.Controls.Basic

// A round flag: the bolt for "automatic", "?" without a country, else the country's flag covering
// the circle, placed by the country's flagAlign (-1 keeps the left edge, 0 centres).
// country: an object with code, name and flagAlign.
Item {
    id: badge
    property var country: null
    property bool automatic: false
    property real size: 24

    readonly property string content: automatic ? "automatic" : country ? "flag" : "unknown"

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    Accessible.role: Accessible.Graphic
    Accessible.name: content === "flag" ? country.name : ""
    Accessible.ignored: content !== "flag"

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: badge.content !== "flag"
        color: badge.content === "automatic" ? Qt.alpha(Theme.primary, Theme.iconTint) : Theme.pillHighlight
    }
    Icon {
        visible: badge.content === "automatic"
        anchors.centerIn: parent
        // No glyph to lay out on a flag, as most badges of a long list are.
        name: visible ? "bolt" : ""
        size: 0.58 * badge.size
        color: Theme.primary
    }
    Label {
        visible: badge.content === "unknown"
        anchors.centerIn: parent
        text: visible ? "?" : ""
        font.family: Theme.fontFamily
        font.pixelSize: 0.5 * badge.size
        font.weight: Font.DemiBold
        color: Theme.secondaryText
    }
    RoundImage {
        objectName: "flag"
        visible: badge.content === "flag"
        anchors.fill: parent
        source: visible && badge.country.code ? "qrc:/assets/flags/" + badge.country.code.toLowerCase() + ".png" : ""
        align: visible && badge.country.flagAlign !== undefined ? badge.country.flagAlign : 0
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Theme.flagRing
    }
}
