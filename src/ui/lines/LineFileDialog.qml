import QtQuick
import QtQuick.Dialogs

// The lines page's file chooser, in a file of its own so that the dialogs' module is loaded when a
// file is chosen, not with the page. Open it with AppFrame.sheet(AppFrame.lineFileDialog), whose
// promise gives the chosen file, or undefined when none was.
FileDialog {
    id: chooser
    property var _resolve: null

    function run() {
        return new Promise(resolve => {
            _resolve = resolve
            open()
        })
    }

    function _finish(file) {
        const resolve = _resolve
        _resolve = null
        if (resolve)
            resolve(file)
        chooser.destroy()
    }

    title: "选择线路文件"
    nameFilters: ["线路文件和图片 (*.txt *.conf *.json *.yaml *.png *.jpg *.jpeg *.bmp *.webp)", "所有文件 (*)"]
    onAccepted: _finish(selectedFile)
    onRejected: _finish(undefined)
}
