// The application entry: registers the licence texts and runs the root, DorvikaApp, with the
// controller for this computer in the host's window.
#include "app_entry.h"

#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/licenses.h"
#include "ui/app_window.h"
#include "ui/controller_face.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

namespace dorvika {
namespace {

// The controller for this computer; the root owns it for the life of the window.
ControllerFace *_platformController()
{
    return new ControllerFace(std::make_unique<AppController>(DesktopVpn::forThisComputer()));
}

} // namespace
} // namespace dorvika

extern "C" Q_DECL_EXPORT bool dorvikaAppMain(QQuickWindow *window, int argc, const char *const *argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    dorvika::registerLicences();
    dorvika::registerControllerFaceTypes();
    return dorvika::showApp(window, dorvika::_platformController());
}
