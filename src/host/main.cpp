// The host program: one copy per user, the window "Brassvane", and the application library loaded
// from data/ beside the executable.
#include "app_entry.h"
#include "host/title_bar.h"
#include "platform/appearance.h"
#include "platform/folders.h"
#include "platform/graphics.h"
#include "platform/single_instance.h"
#include "platform/startup_marks.h"
#include "platform/stop_signals.h"

#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

constexpr QPoint windowOrigin{80, 40};
constexpr QSize windowSize{430, 860}; // the outer size, frame included

#ifdef Q_OS_WIN
// Started from a console, write to it; under a debugger without one, open a console of our own.
void attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        FILE *unused = nullptr;
        freopen_s(&unused, "CONOUT$", "w", stdout);
        freopen_s(&unused, "CONOUT$", "w", stderr);
    }
}
#endif

// Brings the window back from the taskbar and to the front.
void restoreAndRaise(QWindow *window)
{
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

// Set once the window shows its first frame: reading the pictures (and the image plugins the reader
// looks through first) is not worth holding the window up for.
void setWindowIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(u":/icon/dorvika-%1.png"_s.arg(size), QSize(size, size));
    QGuiApplication::setWindowIcon(icon);
}

} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    attachConsole();
#endif
    platform::startupMark("main");
    QGuiApplication app(argc, argv);
    platform::startupMark("application");
    QGuiApplication::setDesktopFileName(u"dorvika"_s);

    platform::SingleInstance instance;
    if (!instance.claim())
        return 0; // the running copy has been asked to come forward
    platform::startupMark("instance");
    // The system's fonts are looked up (fontconfig's configuration and font list, some 20 ms) on
    // another core while the application library loads and the screens compile; the first text
    // laid out waits for it if it is not done.
    const std::unique_ptr<QThread> fonts(QThread::create([] { QFontDatabase::families(); }));
    fonts->start();
    const auto joinFonts = qScopeGuard([&fonts] { fonts->wait(); }); // on every way out

    QLibrary library(QDir(platform::programFolder()).filePath(u"data/app"_s));
    const auto prepare = reinterpret_cast<DorvikaAppPrepare>(library.resolve(DORVIKA_APP_PREPARE));
    const auto entry = reinterpret_cast<DorvikaAppEntry>(library.resolve(DORVIKA_APP_ENTRY));
    if (!prepare || !entry) {
        std::fprintf(stderr, "dorvika: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    platform::startupMark("library");

    // Without a graphics device, Qt Quick's own software renderer starts in a fraction of the time
    // and memory of an emulated GPU, and repaints only what changed. A renderer the user chose stays.
    if (platform::noGraphicsDevice() && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
        && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    prepare();
    platform::startupMark("prepared");
    QQuickWindow window;
    // Asked once for the whole program: the application follows this watcher too.
    auto *scheme = new platform::ColorSchemeWatcher(&window);
    scheme->setObjectName(QStringLiteral(DORVIKA_COLOR_SCHEME));
    window.setTitle(u"Brassvane"_s);
    window.setColor(scheme->dark() ? QColor(0x0F1013) : QColor(0xF4F3F5));
    window.setFramePosition(windowOrigin);
    window.resize(windowSize);
    host::followSystemTheme(&window, scheme);

    // The arguments go on as UTF-8; the application does not read them.
    const QStringList arguments = app.arguments().mid(1);
    std::vector<QByteArray> utf8;
    for (const QString &argument : arguments)
        utf8.push_back(argument.toUtf8());
    std::vector<const char *> pointers;
    for (const QByteArray &argument : utf8)
        pointers.push_back(argument.constData());
    if (!entry(&window, int(pointers.size()), pointers.data()))
        return 1;
    platform::startupMark("created");

    // A Qt Quick window draws only once it is on screen, so it stays fully transparent until its
    // first frame is drawn; then the frame is known and the outer size is set.
    const bool onScreen = QGuiApplication::platformName() != u"offscreen"_s;
    if (onScreen)
        window.setOpacity(0);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window] {
            platform::startupMark("frame");
            const QMargins frame = window.frameMargins();
            if (!frame.isNull())
                window.resize(windowSize.shrunkBy(frame));
            window.setOpacity(1);
            setWindowIcon();
        },
        Qt::SingleShotConnection);
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window, [] { platform::startupMark("sync"); },
        Qt::SingleShotConnection);
    QObject::connect(
        &window, &QQuickWindow::afterRendering, &window, [] { platform::startupMark("rendered"); },
        Qt::SingleShotConnection);
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &window,
                     [&window] { restoreAndRaise(&window); });
    // Asked to end from outside (a log-out, the package's removal): the way out that closing the window
    // takes, which stops the tunnel and the core first.
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopAsked, &window, [&window] { window.close(); });
    window.show();
    platform::startupMark("shown");
    const int code = app.exec();
    stopSignals.confirmStopped();
    return code;
}
