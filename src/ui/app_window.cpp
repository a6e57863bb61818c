#include "ui/app_window.h"

#include "app_entry.h"
#include "ui/controller_face.h"
#include "ui/system_theme.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// Below this the tab bar's icons would overlap.
constexpr QSize minimumSize{360, 600};

// The engine, the root item and the controller, torn down in that order when the window goes; the
// controller is disposed as it goes, so that operations still running notify nobody.
class AppRun : public QObject
{
public:
    AppRun(QQuickWindow *window, ControllerFace *controller)
        : QObject(window)
        , engine(new QQmlEngine)
        , controller(controller)
    {
    }

    ~AppRun() override
    {
        delete root;
        delete engine;
        delete controller;
    }

    QQmlEngine *engine;
    ControllerFace *controller;
    QQuickItem *root = nullptr;
};

} // namespace

bool showApp(QQuickWindow *window, ControllerFace *controller)
{
    if (controller)
        controller->setParent(nullptr);
    auto *run = new AppRun(window, controller);
    run->engine->addImportPath(u"qrc:/qt/qml"_s);
    QQmlComponent component(run->engine, QUrl(u"qrc:/qt/qml/Dorvika/App/DorvikaApp.qml"_s));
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
    window->setMinimumSize(minimumSize);
    // The look follows the host's answer from the system; until then (and without a host) it is light.
    const int themeType = qmlTypeId("Dorvika.App", 1, 0, "SystemTheme");
    if (auto *theme = themeType >= 0 ? run->engine->singletonInstance<SystemTheme *>(themeType) : nullptr)
        theme->follow(window->findChild<QObject *>(QStringLiteral(DORVIKA_COLOR_SCHEME), Qt::FindDirectChildrenOnly));
    return true;
}

} // namespace dorvika
