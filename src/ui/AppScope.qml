pragma Singleton
import QtQuick

// Where every screen reaches the one controller; DorvikaApp installs it.
QtObject {
    property QtObject controller: null
}
