// The application entry: registers the licence texts and runs the root, DorvikaApp, with the
// controller for this computer in the host's window.
#include "app_entry.h"

#include "core/controller.h"
#include "core/desktop_life.h"
#include "core/desktop_vpn.h"
#include "core/licenses.h"
#include "platform/startup_marks.h"
#include "ui/app/app_window.h"
#include "ui/face/controller_face.h"

#include <QCoreApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <utility>

Q_IMPORT_QML_PLUGIN(Dorvika_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

namespace dorvika {
namespace {

// The controller for this computer; the root owns it for the life of the window.
ControllerFace *_platformController()
{
    std::unique_ptr<DesktopVpn> vpn = DesktopVpn::forThisComputer();
    const QString dataDir = vpn->dataDir;
    auto *face = new ControllerFace(std::make_unique<AppController>(std::move(vpn)));
    LogStore::collectWarnings(&face->controller().vpn().log());
    auto life = std::make_unique<DesktopLife>(face->controller(), dataDir, nullptr);
    const QString program = QCoreApplication::applicationFilePath(); // the host executable
    life->setAutostart([program](bool on) { return platform::setStartAtLogin(on, program); });
    face->setDesktop(std::move(life));
    return face;
}

} // namespace
} // namespace dorvika

namespace {
dorvika::PreparedApp *prepared = nullptr; // between the host's two calls
}

extern "C" Q_DECL_EXPORT void dorvikaAppPrepare()
{
    dorvika::registerLicences();
    dorvika::registerControllerFaceTypes();
    dorvika::platform::startupMark("types");
    dorvika::ControllerFace *controller = dorvika::_platformController();
    dorvika::platform::startupMark("controller");
    prepared = dorvika::prepareApp(controller);
}

extern "C" Q_DECL_EXPORT bool dorvikaAppMain(QQuickWindow *window, int argc, const char *const *argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!prepared)
        dorvikaAppPrepare();
    return dorvika::showApp(window, std::exchange(prepared, nullptr));
}
