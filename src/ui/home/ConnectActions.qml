pragma Singleton
import QtQuick
import Dorvika.App
import Dorvika.Controls

// Every connect request of the screens: the connect button, the recent countries, the regions
// screen, the full map and the tray. A request that started no connect says why, while the screen
// that asked (`from`) is still there. The promise gives "" when a connect started (or the tunnel was
// ended or resumed), else that message.
QtObject {
    // The connect button's action: connects, or ends or resumes the tunnel.
    function toggle(from) {
        return _withRights(from, () => AppController.toggleAsync())
    }

    // Connects through a choice in its text form ("country:JP", "city:jp-tokyo", "line:<link>").
    function choose(from, choice) {
        return _withRights(from, () => AppController.chooseAsync(choice))
    }

    // A connect whose core lacks the right to open its TUN device asks for it first; a sheet dismissed
    // starts nothing.
    function _withRights(from, start) {
        if (AppController.status !== TunnelStatus.Disconnected || !DesktopLife.coreNeedsRights())
            return _said(from, start())
        return AppFrame.sheet(AppFrame.coreRightsSheet).then(granted => granted === true ? _said(from, start()) : "")
    }

    function _said(from, task) {
        return new Promise(resolve => task.then(message => {
            AppFrame.tell(message, from)
            resolve(message)
        }))
    }
}
