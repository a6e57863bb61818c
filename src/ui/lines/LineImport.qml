pragma Singleton
import QtQuick
import Dorvika.App

// Every way lines come in besides a subscription: the clipboard (links, or a picture of a code), a
// file (links, a subscription body or a picture of a code) and what is dropped on the window. Each
// says what came of it while the screen that asked (`from`) is still there; the promise gives
// {added, error}.
QtObject {
    // The lines page with its import choices open: where an offer to bring lines leads.
    function open() {
        const page = AppFrame.push(AppFrame.linesPage)
        if (page)
            page.openImport()
        return page
    }

    function fromClipboard(from) {
        return _said(from, AppController.importClipboardAsync(), "剪贴板里没有新的线路链接")
    }

    // A local file's URL.
    function fromFile(from, url) {
        return _said(from, AppController.importFileAsync(url), "文件里没有新的线路")
    }

    // A drop on the window: its first file, else its text. False when it brings neither.
    function fromDrop(from, drop) {
        if (drop.hasUrls && drop.urls.length > 0)
            return fromFile(from, drop.urls[0])
        if (drop.hasText)
            return _said(from, AppController.importTextAsync(drop.text), "拖进来的内容里没有新的线路链接")
        return null
    }

    function _said(from, task, nothingNew) {
        return new Promise(resolve => task.then(result => {
            AppFrame.tell(result.error !== "" ? result.error
                                               : result.added < 1 ? nothingNew : "已导入 " + result.added + " 条线路", from)
            resolve(result)
        }))
    }
}
