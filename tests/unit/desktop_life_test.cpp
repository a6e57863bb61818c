// The desktop life over a real controller, DesktopVpn and stand-in core: connecting on start, a core
// that dies, wakes and network changes from a stand-in event source, notifications, start at login
// and the settings file.
#include "core/desktop_life.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "platform/desktop_session.h"

#include "black_hole.h"
#include "fast_timings.h"
#include "https_test_server.h"
#include "private_bus.h"
#include "run_task.h"
#include "stand_in.h"
#include "test_certificates.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct Told
{
    QString title;
    QString body;
};

class DesktopLifeTest : public testing::Test
{
protected:
    QTemporaryDir root;
    QString coreDir = root.filePath(u"core"_s);
    QString dataDir = root.filePath(u"data"_s);
    VpnTimings vpnTimings = fastTimings();
    LifeTimings lifeTimings{.reconnectSpacing = 60s, .settle = 50ms};
    platform::SystemEvents events; // the stand-in source: tests send its signals
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    int probesHeard = 0;
    DesktopVpn *vpn = nullptr;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<DesktopLife> life;
    QObject receiver;
    QList<TunnelState> states;
    QList<Told> told;
    bool windowActive = false;
    QList<ConnectOutcome> refused;
    HttpsTestServer panel{TestCertificates::get().signedByAuthority};

    void SetUp() override { ASSERT_TRUE(installStandInCore(coreDir)); }

    void TearDown() override
    {
        if (vpn)
            runTask(vpn->shutdown());
        life.reset();
        controller.reset();
        qunsetenv("STANDIN_DIE_AFTER");
    }

    // A line to a loopback listener that counts the probes it hears.
    Line reachable(const QString &name)
    {
        auto server = std::make_unique<QTcpServer>();
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QTcpServer *raw = server.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw, [this, raw] {
            while (QTcpSocket *socket = raw->nextPendingConnection()) {
                ++probesHeard;
                socket->deleteLater();
            }
        });
        const quint16 port = raw->serverPort();
        listeners.push_back(std::move(server));
        return Line{name, loopbackLink(port, u"t%1"_s.arg(listeners.size())), std::nullopt, false};
    }

    // Runs the start sequence with `lines` saved and `settings` in settings.json.
    void start(const QList<Line> &lines, const DesktopSettings &settings = {},
               const std::optional<Account> &account = std::nullopt)
    {
        const LineBook book = LineBook::empty().copyWith({.lines = lines, .onboarded = true})._member(account);
        ASSERT_TRUE(writeLinesFile(dataDir, encodeStoredBook(book)));
        ASSERT_TRUE(settings.write(dataDir));
        auto owned = std::make_unique<DesktopVpn>(coreDir, dataDir, vpnTimings);
        vpn = owned.get();
        vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
        ControllerOptions options;
        options.panel = PanelApi{panel.url().toString()};
        options.panel.authorities = QList<QSslCertificate>{TestCertificates::get().authority};
        options.feedConfig = std::nullopt;
        options.memberCentreUrl = QString();
        options.probeTimeout = 300ms;
        controller = std::make_unique<AppController>(std::move(owned), options);
        life = std::make_unique<DesktopLife>(*controller, dataDir, &events, lifeTimings);
        life->setNotifier([this](const QString &title, const QString &body) { told.append({title, body}); });
        life->setWindowShowsNews([this] { return windowActive; });
        QObject::connect(life.get(), &DesktopLife::connectRefused, &receiver,
                         [this](ConnectOutcome outcome) { refused.append(outcome); });
        runTask(controller->start());
        ASSERT_TRUE(controller->ready());
    }

    void connect()
    {
        runTask(controller->connectSavedChoice());
        ASSERT_TRUE(waitFor(TunnelStatus::connected)) << controller->state().message.value_or(u"-"_s).toStdString();
    }

    bool waitFor(TunnelStatus status, std::chrono::milliseconds limit = 5s)
    {
        return spinUntil([this, status] { return controller->state().status == status; }, limit);
    }

    int starts() const
    {
        return int(std::count_if(states.cbegin(), states.cend(),
                                 [](const TunnelState &s) { return s.status == TunnelStatus::connecting; }));
    }

    QStringList titles() const
    {
        QStringList all;
        for (const Told &one : told)
            all.append(one.title);
        return all;
    }
};

// ---- the settings file ----

TEST(DesktopSettingsFile, UnreadableFilesGiveDefaultsAndWritesKeepUnknownKeys)
{
    QTemporaryDir dir;
    const DesktopSettings defaults;
    for (const QByteArray &text : {QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"notifications":"no"})")}) {
        QFile file(DesktopSettings::filePath(dir.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        EXPECT_EQ(DesktopSettings::read(dir.path()), defaults) << text.constData();
    }
    EXPECT_EQ(DesktopSettings::read(dir.filePath(u"nowhere"_s)), defaults);

    QFile file(DesktopSettings::filePath(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"window":{"x":3},"notifications":true})");
    file.close();
    const DesktopSettings changed{.startAtLogin = true, .connectOnStart = true, .notifications = false};
    ASSERT_TRUE(changed.write(dir.path()));
    EXPECT_EQ(DesktopSettings::read(dir.path()), changed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains(R"("window": {)")) << written.constData();
    EXPECT_LT(written.indexOf("window"), written.indexOf("notifications")) << "keys keep their places";
}

// ---- start at login ----

TEST_F(DesktopLifeTest, TheAutostartEntryAppearsAndDisappearsWithTheSwitch)
{
    start({});
    // A space and a percent sign, which the entry must quote and escape.
    const QString program = root.filePath(u"my programs/100% dorvika"_s);
    life->setAutostart([program](bool on) { return platform::setStartAtLogin(on, program); });
    const QString entry = platform::autostartEntryPath();
    ASSERT_FALSE(QFile::exists(entry));

    EXPECT_TRUE(runTask(life->setStartAtLogin(true)));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    EXPECT_TRUE(text.contains(u"\nExec=\""_s + QString(program).replace(u"%"_s, u"%%"_s) + u"\"\n"_s)) << qPrintable(text);
    EXPECT_TRUE(DesktopSettings::read(dataDir).startAtLogin);

    EXPECT_TRUE(runTask(life->setStartAtLogin(false)));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(DesktopSettings::read(dataDir).startAtLogin);
}

TEST_F(DesktopLifeTest, ASwitchTheSystemRefusedStaysOff)
{
    start({});
    life->setAutostart([](bool) -> QCoro::Task<bool> { co_return false; });
    EXPECT_FALSE(runTask(life->setStartAtLogin(true)));
    EXPECT_FALSE(life->settings().startAtLogin);
    EXPECT_FALSE(DesktopSettings::read(dataDir).startAtLogin);
}

// ---- connect on start ----

TEST_F(DesktopLifeTest, ConnectsOnStartOnlyWhenSwitchedOn)
{
    start({reachable(u"东京 1"_s)}, {.connectOnStart = true});
    EXPECT_TRUE(waitFor(TunnelStatus::connected));
    EXPECT_EQ(starts(), 1);

    runTask(vpn->shutdown());
    vpn = nullptr;
    life.reset();
    controller.reset();
    states.clear();
    start({reachable(u"东京 1"_s)}, {.connectOnStart = false});
    EXPECT_FALSE(spinUntil([this] { return starts() > 0; }, 300ms));
}

TEST_F(DesktopLifeTest, ConnectOnStartWithoutLinesSaysWhyAsTheButtonWould)
{
    start({}, {.connectOnStart = true});
    ASSERT_TRUE(spinUntil([this] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QList<ConnectOutcome>{ConnectOutcome::noLine});
}

// ---- a core that dies ----

TEST_F(DesktopLifeTest, ACoreThatDiesTwiceWithinAMinuteIsRestartedOnce)
{
    start({reachable(u"东京 1"_s)});
    qputenv("STANDIN_DIE_AFTER", "300");
    connect();
    // Dies, is started again, dies again and stays down with its message.
    ASSERT_TRUE(spinUntil([this] { return told.size() == 2; }, 10s)) << titles().join(u", "_s).toStdString();
    ASSERT_TRUE(waitFor(TunnelStatus::disconnected));
    EXPECT_FALSE(spinUntil([this] { return starts() > 2; }, 500ms));
    EXPECT_EQ(starts(), 2);
    EXPECT_EQ(titles(), (QStringList{u"连接中断，正在重新连接"_s, u"连接已断开"_s}));
    const QString why = u"连接内核停了：Failed: the stand-in core was told to die"_s;
    EXPECT_EQ(told[0].body, why);
    EXPECT_EQ(told[1].body, why);
    EXPECT_EQ(controller->state().message, why) << "the panel keeps the failure";
}

TEST_F(DesktopLifeTest, ACoreThatDiesAgainAfterTheSpacingIsRestartedAgain)
{
    lifeTimings.reconnectSpacing = 0ms;
    start({reachable(u"东京 1"_s)});
    qputenv("STANDIN_DIE_AFTER", "200");
    connect();
    EXPECT_TRUE(spinUntil([this] { return starts() >= 3; }, 10s));
    runTask(controller->disconnect());
}

TEST_F(DesktopLifeTest, StoppingByHandIsNoDeath)
{
    start({reachable(u"东京 1"_s)});
    connect();
    runTask(controller->pause(5));
    runTask(controller->disconnect());
    ASSERT_TRUE(waitFor(TunnelStatus::disconnected));
    EXPECT_FALSE(spinUntil([this] { return starts() > 1 || !told.isEmpty(); }, 300ms));
}

// ---- wakes and network changes ----

TEST_F(DesktopLifeTest, AWakeWhileConnectedRestartsOnceAndMeasures)
{
    start({reachable(u"东京 1"_s)});
    connect();
    const int heard = probesHeard;
    // A wake and the network change it brings are one event.
    Q_EMIT events.woke();
    Q_EMIT events.networkChanged();
    Q_EMIT events.networkChanged();
    ASSERT_TRUE(spinUntil([this] { return starts() == 2; }));
    ASSERT_TRUE(waitFor(TunnelStatus::connected));
    EXPECT_TRUE(spinUntil([&] { return probesHeard > heard && !controller->measuring(); }));
    EXPECT_FALSE(spinUntil([this] { return starts() > 2; }, 300ms));
    EXPECT_TRUE(told.isEmpty()) << "a restart on wake tells nothing";

    // The next wake is another event.
    Q_EMIT events.woke();
    EXPECT_TRUE(spinUntil([this] { return starts() == 3; }));
}

TEST_F(DesktopLifeTest, AWakeWhileDisconnectedOrPausedOnlyMeasures)
{
    start({reachable(u"东京 1"_s)});
    for (const bool paused : {false, true}) {
        if (paused) {
            connect();
            runTask(controller->pause(5));
            ASSERT_TRUE(waitFor(TunnelStatus::paused));
        }
        const int startsBefore = starts();
        const int heard = probesHeard;
        Q_EMIT events.networkChanged();
        EXPECT_TRUE(spinUntil([&] { return probesHeard > heard && !controller->measuring(); })) << paused;
        EXPECT_EQ(starts(), startsBefore) << paused;
    }
}

TEST_F(DesktopLifeTest, APauseThatEndedDuringASleepEndsAtTheWake)
{
    auto clock = std::make_shared<SetClock>();
    vpnTimings.clock = clock;
    vpnTimings.minute = 1min;
    vpnTimings.pauseCheck = 1h; // only the wake looks at the clock
    start({reachable(u"东京 1"_s)});
    connect();
    runTask(controller->pause(15));
    ASSERT_TRUE(waitFor(TunnelStatus::paused));
    clock->wall = clock->wall.addSecs(60 * 60); // an hour asleep: the steady clock stood still
    Q_EMIT events.woke();
    EXPECT_TRUE(waitFor(TunnelStatus::connected));
}

// ---- notifications ----

TEST_F(DesktopLifeTest, APauseThatEndsByItselfIsToldUnlessTheWindowShowsItOrTheSwitchIsOff)
{
    vpnTimings.minute = 300ms;
    struct Case
    {
        const char *name;
        bool windowActive;
        bool notifications;
        bool told;
    };
    for (const Case &c : {Case{"told", false, true, true}, Case{"window in front", true, true, false},
                          Case{"switched off", false, false, false}}) {
        SCOPED_TRACE(c.name);
        start({reachable(u"东京 1"_s)}, {.notifications = c.notifications});
        windowActive = c.windowActive;
        connect();
        runTask(controller->pause(1));
        ASSERT_TRUE(spinUntil([this] { return controller->state().status == TunnelStatus::connected; }, 5s));
        spinUntil([this] { return !told.isEmpty(); }, c.told ? 2s : 100ms);
        if (c.told) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told[0].title, u"暂停结束，已恢复连接"_s);
            EXPECT_EQ(told[0].body, u"东京, 日本"_s);
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
        runTask(vpn->shutdown());
        vpn = nullptr;
        life.reset();
        controller.reset();
        told.clear();
        states.clear();
    }
}

TEST_F(DesktopLifeTest, AResumeByHandIsNotToldAsThePauseEnding)
{
    start({reachable(u"东京 1"_s)});
    connect();
    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(TunnelStatus::paused));
    runTask(controller->toggle());
    ASSERT_TRUE(waitFor(TunnelStatus::connected));
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(DesktopLifeTest, AnExpiredSignInIsTold)
{
    panel.setReply(CannedReply{401, {{"Content-Type", "application/json"}}, "{}"});
    start({}, {}, Account{u"a@example.com"_s, u"token-a"_s});
    ASSERT_TRUE(spinUntil([this] { return !told.isEmpty(); }));
    EXPECT_FALSE(controller->book().account);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].title, u"登录已过期"_s);
    EXPECT_EQ(told[0].body, AccountError::loginExpiredError().message());
}

// The recipient of the desktop's notifications on a private session bus.
class NotificationRecipient : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Told> heard;

public Q_SLOTS:
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        if (app == u"Brassvane"_s)
            heard.append({summary, body});
        return uint(heard.size());
    }
};

TEST_F(DesktopLifeTest, ACoreDeathReachesTheDesktopsNotificationService)
{
    QProcess daemon;
    const QString address = startPrivateSessionBus(daemon);
    ASSERT_FALSE(address.isEmpty());
    NotificationRecipient recipient;
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"recipient"_s);
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/Notifications"_s, &recipient, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.Notifications"_s));

    start({reachable(u"东京 1"_s)});
    life->setNotifier(platform::sendNotification);
    qputenv("STANDIN_DIE_AFTER", "300");
    connect();
    ASSERT_TRUE(spinUntil([&] { return recipient.heard.size() == 2; }, 10s));
    EXPECT_EQ(recipient.heard[0].title, u"连接中断，正在重新连接"_s);
    EXPECT_EQ(recipient.heard[1].title, u"连接已断开"_s);
    EXPECT_EQ(recipient.heard[1].body, u"连接内核停了：Failed: the stand-in core was told to die"_s);

    runTask(vpn->shutdown());
    QDBusConnection::disconnectFromBus(u"recipient"_s);
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "desktop_life_test.moc"
