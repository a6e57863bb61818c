#include "ui/app/app_window.h"

#include "app_entry.h"
#include "map/land_shapes.h"
#include "ui/controls/app_fonts.h"
#include "ui/face/controller_face.h"
#include "ui/controls/system_theme.h"
#include "platform/startup_marks.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPixmapCache>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// Below this the tab bar's icons would overlap.
constexpr QSize minimumSize{360, 600};

} // namespace

// The engine, the root item and the controller, torn down in that order when the window goes; the
// controller is disposed as it goes, so that operations still running notify nobody.
class PreparedApp : public QObject
{
public:
    explicit PreparedApp(ControllerFace *controller)
        : engine(new QQmlEngine)
        , controller(controller)
    {
    }

    ~PreparedApp() override
    {
        delete root;
        delete engine;
        delete controller;
    }

    QQmlEngine *engine;
    ControllerFace *controller;
    QQuickItem *root = nullptr;
};

PreparedApp *prepareApp(ControllerFace *controller)
{
    controller->setParent(nullptr);
    AppFonts::iconFamily(); // before any window: see there
    // Text that names no family takes the program's: one typeface, and two font engines fewer.
    // Qt's font cache wakes the program for housekeeping (every 10 s, later every 5 min) once its
    // engines pass 4 MB at 100 kB each; the home screen stays just below that.
    QFont font = QGuiApplication::font();
    font.setFamilies({AppFonts::textFamily()});
    QGuiApplication::setFont(font);
    // Qt Quick keeps its images in a cache of its own. Qt's pixmap cache would only keep the icon
    // sizes already handed to the system, and its housekeeping timer woke the idle program 30 s
    // after each icon was set.
    QPixmapCache::setCacheLimit(0);
    // Text at the sizes it is laid out in, from glyphs the font engine draws once into the renderer's
    // atlas: a GPU renderer would otherwise compute a distance field for every Chinese glyph on the
    // first frame (the software renderer draws this way anyway), and small CJK text stays crisp.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    // Qt's painter spreads large antialiased fills (the flags, the map's pins) over the global pool.
    // Parked threads cost nothing; expiring ones would wake the idle program 30 s after a paint.
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    // The home screen's map needs the outlines; they are read meanwhile on another core, by a
    // thread that ends with that (a pooled one would linger and wake the idle program later).
    QThread *reader = QThread::create([] { Shapes::instance(); });
    QObject::connect(reader, &QThread::finished, reader, &QObject::deleteLater);
    reader->start();
    return new PreparedApp(controller);
}

bool showApp(QQuickWindow *window, PreparedApp *app)
{
    app->setParent(window);
    app->engine->addImportPath(u"qrc:/qt/qml"_s);
    ControllerFace::install(app->controller); // before anything reads it
    QQmlComponent component(app->engine, QUrl(u"qrc:/qt/qml/Dorvika/App/DorvikaApp.qml"_s));
    platform::startupMark("compiled");
    QObject *made = component.create();
    platform::startupMark("screens");
    auto *root = qobject_cast<QQuickItem *>(made);
    if (!root) {
        qWarning().noquote() << component.errorString();
        delete made;
        delete app;
        return false;
    }
    app->root = root;
    root->setParentItem(window->contentItem());
    window->setMinimumSize(minimumSize);
    // The look follows the host's answer from the system; until then (and without a host) it is light.
    const int themeType = qmlTypeId("Dorvika.Controls", 1, 0, "SystemTheme");
    if (auto *theme = themeType >= 0 ? app->engine->singletonInstance<SystemTheme *>(themeType) : nullptr)
        theme->follow(window->findChild<QObject *>(QStringLiteral(DORVIKA_COLOR_SCHEME), Qt::FindDirectChildrenOnly));
    return true;
}

bool showApp(QQuickWindow *window, ControllerFace *controller)
{
    return showApp(window, prepareApp(controller));
}

} // namespace dorvika
