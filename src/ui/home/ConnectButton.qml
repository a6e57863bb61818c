import QtQuick
import Dorvika.App
import Dorvika.Controls

// The big button of the connect panel; never disabled (while connecting a tap disconnects).
BrandButton {
    property int status: TunnelStatus.Disconnected

    quiet: status === TunnelStatus.Connected // connected: a calm button that disconnects
    busy: status === TunnelStatus.Connecting
    text: Format.buttonLabel(status)
}
