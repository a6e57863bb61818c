pragma Singleton
import QtQuick
import Dorvika.App

// Every connect request of the screens: the connect button, the recent countries, the regions
// screen, the full map and the tray. A request that started no connect says why, while the screen
// that asked (`from`) is still there. The promise gives "" when a connect started (or the tunnel was
// ended or resumed), else that message.
QtObject {
    // The connect button's action: connects, or ends or resumes the tunnel.
    function toggle(from) {
        return _said(from, AppController.toggleAsync())
    }

    // Connects through a choice in its text form ("country:JP", "city:jp-tokyo", "line:<link>").
    function choose(from, choice) {
        return _said(from, AppController.chooseAsync(choice))
    }

    function _said(from, task) {
        return new Promise(resolve => task.then(message => {
            AppFrame.tell(message, from)
            resolve(message)
        }))
    }
}
