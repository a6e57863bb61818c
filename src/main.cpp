// The application entry: registers the licence texts and runs the root, DorvikaApp, in the host's
// window.
#include "app_entry.h"

#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/licenses.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// The engine and the root item, torn down root first when the window goes.
class AppRun : public QObject
{
public:
    explicit AppRun(QQuickWindow *window)
        : QObject(window)
        , engine(new QQmlEngine(this))
    {
    }

    ~AppRun() override
    {
        delete root;
        delete engine;
    }

    QQmlEngine *engine;
    QQuickItem *root = nullptr;
};

// The controller for this computer, owned by the root for the life of the window.
AppController *_platformController(QObject *owner)
{
    return new AppController(DesktopVpn::forThisComputer(), {}, owner);
}

} // namespace

bool runApp(QQuickWindow *window)
{
    registerLicences();
    registerControllerQmlTypes("Dorvika.Controller");

    auto *run = new AppRun(window);
    run->engine->addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(run->engine, QUrl(u"qrc:/qt/qml/Dorvika/App/DorvikaApp.qml"_s));
    QObject *controller = _platformController(run);
    QObject *made = component.createWithInitialProperties({{u"controller"_s, QVariant::fromValue(controller)}});
    auto *root = qobject_cast<QQuickItem *>(made);
    if (!root) {
        qWarning().noquote() << component.errorString();
        delete made;
        delete run;
        return false;
    }
    run->root = root;
    root->setParentItem(window->contentItem());
    return true;
}

} // namespace dorvika

extern "C" Q_DECL_EXPORT bool dorvikaAppMain(QQuickWindow *window, int argc, const char *const *argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return dorvika::runApp(window);
}
