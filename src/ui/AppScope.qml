pragma Singleton
import QtQuick
import Dorvika.App

// Where every screen reaches the one controller; DorvikaApp installs it.
QtObject {
    property AppController controller: null
}
