pragma Singleton
import QtQuick
import Dorvika.App

// What the me tab and the account screen both do with the account.
QtObject {
    // Asks first; the promise gives true once the controller has signed out, false when the user
    // kept the account or the sign-out could not be saved (then the message says why).
    function confirmSignOut() {
        return AppFrame.ask("退出登录？", "退出后会员线路会从这台电脑上移除，再登录就回来。", "取消", "退出", true)
            .then(accepted => {
                if (!accepted)
                    return false
                return new Promise(resolve => AppController.signOutAsync().then(message => {
                    AppFrame.tell(message)
                    resolve(!message)
                }))
            })
    }
}
