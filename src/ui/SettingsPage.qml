import QtQuick
import Dorvika.App

// The settings as a page of its own.
PageScaffold {
    objectName: "settingsPage"
    title: "设置"
}
