import QtQuick

// A plain row icon, in the text colour unless given one.
Icon {
    property string icon
    property color iconColor: Theme.onSurface

    objectName: "rowIcon"
    name: icon
    size: 21
    color: iconColor
    width: size
    height: size
}
