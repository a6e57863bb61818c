// Closing the window while connected: the root stops the core (the stand-in core, a real child
// process) before the window goes.
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/licenses.h"
#include "platform/folders.h"
#include "run_task.h"
#include "stand_in.h"
#include "ui/app/app_window.h"
#include "ui/face/controller_face.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <csignal>

// Plugins linked in statically have to be imported by name, or the QML engine would not find their
// modules when the window loads.
Q_IMPORT_QML_PLUGIN(Dorvika_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_AppPlugin)
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kLink = loopbackLink(443, u"Tokyo"_s);

bool processAlive(qint64 pid)
{
    // Signal 0 delivers nothing and only tests whether the process exists. An ended child still
    // counts until its parent has reaped it. The check for a positive pid matters because kill()
    // takes 0 and negative numbers as process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

TEST(AppClose, ClosingTheWindowWhileConnectedLeavesNoCore)
{
    QTemporaryDir root;
    const QString coreDir = root.filePath(u"core"_s);
    const QString dataDir = root.filePath(u"data"_s);
    ASSERT_TRUE(installStandInCore(coreDir));

    VpnTimings timings;
    timings.startTimeout = 5s;
    timings.stopGrace = 2s;
    auto vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, timings);
    // Ownership moves on to the controller and from there to the face, so plain pointers are kept
    // for looking inside later.
    DesktopVpn *desktop = vpn.get();
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    options.probeTimeout = 100ms;
    auto *face = new ControllerFace(std::make_unique<AppController>(std::move(vpn), options));
    AppController *controller = &face->controller();
    // Turns null if the face is deleted, which the last check relies on.
    QPointer<ControllerFace> alive(face);

    registerControllerFaceTypes();
    QQuickWindow window;
    window.resize(430, 860);
    ASSERT_TRUE(showApp(&window, face));
    window.show();
    // The text is imported and a line chosen only once the controller reports that it is ready.
    ASSERT_TRUE(spinUntil([&] { return controller->ready(); }));

    ASSERT_EQ(runTask(controller->importText(kLink)), 1);
    ASSERT_EQ(runTask(controller->choose(AutoChoice{})), ConnectOutcome::started);
    ASSERT_TRUE(spinUntil([&] { return controller->state().status == TunnelStatus::connected; }, 10s));
    // Taken while connected, so that this very process can be looked for after the window has
    // closed.
    const qint64 pid = corePidIn(desktop->dataDir);
    ASSERT_TRUE(processAlive(pid));

    window.close();
    ASSERT_TRUE(spinUntil([&] { return !window.isVisible(); }, 10s));
    // Checked as soon as the window is hidden: the core must have stopped before that, not some
    // time after.
    EXPECT_FALSE(desktop->coreRunning());
    // The core has been stopped and reaped, not left behind.
    EXPECT_TRUE(spinUntil([&] { return !processAlive(pid); }, 3s));
    ASSERT_TRUE(alive); // the controller lives as long as the window
}

// Also a core that ignores the polite request to end: a killed app can ask nothing.
TEST(AppClose, AKilledAppLeavesNoCore)
{
    for (const char *mode : {"run", "stubborn"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir root;
        const QString coreDir = root.filePath(u"core"_s);
        const QString dataDir = root.filePath(u"data"_s);
        ASSERT_TRUE(installStandInCore(coreDir));
        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"STANDIN_MODE"_s, QString::fromLatin1(mode));
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QString::fromUtf8(DORVIKA_CONNECTED_APP), {coreDir, dataDir, kLink});
        // Also ends when the app exits early, so that a failed start shows at once and not after
        // 20 seconds.
        ASSERT_TRUE(spinUntil([&] { return app.canReadLine() || app.state() == QProcess::NotRunning; }, 20s));
        ASSERT_EQ(app.readLine().trimmed(), "connected");
        // Read before the kill, while the core is known to be running; without this check a core
        // that never started would pass the test.
        const qint64 core = corePidIn(dataDir);
        ASSERT_TRUE(processRunning(core));

        ::kill(pid_t(app.processId()), SIGKILL); // nothing of the app runs any more
        ASSERT_TRUE(app.waitForFinished(5000));
        EXPECT_TRUE(spinUntil([&] { return !processRunning(core); }, 5s));
        if (processRunning(core))
            ::kill(pid_t(core), SIGKILL); // not left behind by a failed run
    }
}

} // namespace
