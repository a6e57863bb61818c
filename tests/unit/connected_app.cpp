// The application in its window with the real controller over a given core and data folder, connected
// through one line; prints "connected" and runs until it is ended. The killed-app test ends it by force.
//   connected_app CORE_DIR DATA_DIR LINK
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "ui/app/app_window.h"
#include "ui/face/controller_face.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <utility>

Q_IMPORT_QML_PLUGIN(Dorvika_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

using namespace dorvika;

namespace {

QCoro::Task<> connectThrough(AppController *controller, QString link)
{
    const int added = co_await controller->importText(link);
    Q_UNUSED(added);
    const Choice automatic = AutoChoice{}; // named: GCC 12 mishandles temporaries inside co_await
    const ConnectOutcome outcome = co_await controller->choose(automatic);
    Q_UNUSED(outcome);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 64;
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    auto *face = new ControllerFace(
        std::make_unique<AppController>(std::make_unique<DesktopVpn>(args[1], args[2]), options));
    registerControllerFaceTypes();
    QQuickWindow window;
    if (!showApp(&window, face))
        return 1;
    window.show();
    AppController *controller = &face->controller();
    bool begun = false, told = false;
    QObject::connect(controller, &AppController::changed, &app, [&] {
        if (controller->ready() && !std::exchange(begun, true))
            connectThrough(controller, args[3]); // its states arrive through this same signal
        if (controller->state().status == TunnelStatus::connected && !std::exchange(told, true)) {
            std::puts("connected");
            std::fflush(stdout);
        }
    });
    return app.exec();
}
