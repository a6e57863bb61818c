import QtQuick
import QtQuick.Controls.Basic

// Running text: wrapped, in the secondary text colour, with the theme's line height.
Label {
    font: Theme.body
    lineHeightMode: Text.FixedHeight
    lineHeight: font.pixelSize * Theme.bodyLineHeight
    color: Theme.secondaryText
    wrapMode: Text.Wrap
}
