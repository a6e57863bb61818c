// The desktop life over a real controller, DesktopVpn and stand-in core: connecting on start, a core
// that dies, wakes and network changes from a stand-in event source, notifications, start at login
// and the settings file.
#include "core/desktop_life.h"
#include "core/desktop_vpn.h"
#include "core/kill_switch.h"
#include "core/lines_file.h"
#include "platform/desktop_session.h"

#include "black_hole.h"
#include "fast_timings.h"
#include "https_test_server.h"
#include "private_bus.h"
#include "run_task.h"
#include "small_disk.h"
#include "stand_in.h"
#include "test_certificates.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The marker text keeps a missing file from comparing equal to an empty one, and lets a test poll
// for a file that does not exist yet.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT here leaves put alone, not the test that called it; the failure is still
// recorded.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Everything in a folder, hidden files too.
QStringList entriesOf(const QString &folder)
{
    // Listing hidden files lets a test prove that a failed write left no temporary file behind,
    // and sorting by name gives a fixed order to compare with.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets XDG_CONFIG_HOME for a scope (the autostart entry and the launcher live under it).
class ConfigHome
{
public:
    // The old value is read in the initializer list, before the body overwrites it.
    explicit ConfigHome(const QString &path)
        : _before(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path));
    }
    // qgetenv gives empty bytes for an unset variable, so such a variable comes back set but
    // empty, which the XDG base directory rules treat like unset.
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", _before); }

private:
    QByteArray _before;
};

// The kill switch's guard as the program sees it, for the switches' logic where the real helper (tested
// as root in guard_tests) cannot run: records what it was asked, and answers as told.
class RecordingGuard : public platform::TrafficGuard
{
public:
    // One request to the guard, with what was true at the moment it was made. block is empty for a
    // lift.
    struct Call
    {
        QString what;                               // "apply" or "lift"
        std::optional<platform::killswitch::Block> block;
        bool coreRan = false;                       // a core was running when it was asked
        QString corePath;
    };
    // Mutable because apply and lift are const in the interface yet have to record their calls.
    mutable QList<Call> calls;
    QString refusal; // empty: done
    // Answers that no core runs until start() replaces it with a look at the process named in the
    // data folder.
    std::function<bool()> coreRuns = [] { return false; };
    // Left empty, it stands for a guard that cannot tell at once whether it is blocking.
    std::optional<bool> now; // what blockingNow says

    QCoro::Task<platform::GuardOutcome> apply(platform::killswitch::Block block, QString corePath) const override
    {
        // Recorded before the answer is given, so refused requests show up too. coreRuns is asked
        // here and not later, which is what lets a test prove that the block came before the core.
        calls.append({u"apply"_s, block, coreRuns(), corePath});
        co_return platform::GuardOutcome{refusal.isEmpty(), refusal};
    }
    QCoro::Task<platform::GuardOutcome> lift() const override
    {
        calls.append({u"lift"_s, std::nullopt, coreRuns(), {}});
        co_return platform::GuardOutcome{refusal.isEmpty(), refusal};
    }
    QCoro::Task<std::optional<bool>> blocking() const override { co_return std::nullopt; }
    std::optional<bool> blockingNow() const override { return now; }
    QCoro::Task<platform::GuardOutcome> grantCore(QString) const override { co_return platform::GuardOutcome{}; }

    // The bare sequence of requests, for tests that care about their order and number rather than
    // their contents.
    QStringList asked() const
    {
        QStringList all;
        for (const Call &call : calls)
            all.append(call.what);
        return all;
    }
};

// A notification as it was handed over, either to the notifier set in start() or over D-Bus to
// NotificationRecipient.
struct Told
{
    QString title;
    QString body;
};

// Holds a whole desktop life for one test. Folders, timings and guard are taken up by start(), so
// a test that wants others sets them before calling it. Some tests call start() several times;
// before each repeat they must shut the tunnel down, clear vpn, and reset life and then
// controller.
class DesktopLifeTest : public testing::Test
{
protected:
    QTemporaryDir root;
    // Members are initialized in the order they are declared, so root has to stay above the paths
    // made from it.
    QString coreDir = root.filePath(u"core"_s);
    QString dataDir = root.filePath(u"data"_s);
    VpnTimings vpnTimings = fastTimings();
    // With a spacing of 60 s, a second core death within a test counts as coming too soon. The
    // short settle time keeps the wake tests quick.
    LifeTimings lifeTimings{.reconnectSpacing = 60s, .settle = 50ms};
    platform::SystemEvents events; // the stand-in source: tests send its signals
    // Keeps the servers listening for as long as the fixture lives. The list's size also numbers
    // the tags in the loopback links.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    int probesHeard = 0;
    // Points into the object that the controller owns once start() has moved it there. It must be
    // set to null before the controller is reset, or TearDown would use a dead object.
    DesktopVpn *vpn = nullptr;
    std::unique_ptr<AppController> controller;
    // Built from a reference to the controller, hence declared after it and reset before it.
    std::unique_ptr<DesktopLife> life;
    // Context object for the signal connections, so they are bound to the fixture.
    QObject receiver;
    QList<TunnelState> states;
    QList<Told> told;
    // Read by the callback at the time of the question, so a test may change it after start().
    bool windowActive = false;
    QStringList refused;
    HttpsTestServer panel{TestCertificates::get().signedByAuthority};
    std::shared_ptr<RecordingGuard> guard; // none: no kill switch

    void SetUp() override { ASSERT_TRUE(installStandInCore(coreDir)); }

    // The shutdown comes first because the tunnel lives inside the controller. The environment
    // variable is removed because tests in one process share it, and a later test's core would
    // otherwise die as well.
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
        // Port 0 lets the system pick a free port, so tests do not collide over a fixed one.
        auto server = std::make_unique<QTcpServer>();
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QTcpServer *raw = server.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw, [this, raw] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied to count them properly.
            while (QTcpSocket *socket = raw->nextPendingConnection()) {
                ++probesHeard;
                socket->deleteLater();
            }
        });
        const quint16 port = raw->serverPort();
        // The server joins the list before the link is made, so the first line gets the tag t1,
        // the second t2.
        listeners.push_back(std::move(server));
        return Line{name, loopbackLink(port, u"t%1"_s.arg(listeners.size())), std::nullopt, false};
    }

    // Runs the start sequence with `lines` saved and `settings` in settings.json.
    void start(const QList<Line> &lines, const DesktopSettings &settings = {},
               const std::optional<Account> &account = std::nullopt)
    {
        // The saved files are written before the controller is built and started. A failed ASSERT
        // in this function returns to the test, which then goes on.
        const LineBook book = LineBook::empty().copyWith({.lines = lines, .onboarded = true})._member(account);
        ASSERT_TRUE(writeLinesFile(dataDir, encodeStoredBook(book)));
        // write returns the failure if there is one, so an empty result means saved.
        ASSERT_FALSE(settings.write(dataDir));
        auto owned = std::make_unique<DesktopVpn>(coreDir, dataDir, vpnTimings);
        // The raw pointer is taken now because owned is empty after the move into the controller.
        vpn = owned.get();
        if (guard) {
            owned->setGuard(guard);
            // Follows the core through its process number in the data folder, which stays right
            // when the core is restarted under a new number.
            guard->coreRuns = [this] { return processRunning(corePidIn(dataDir)); };
        }
        // Subscribed before the controller starts, so that a connect made during the start is
        // counted by starts() as well.
        vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
        ControllerOptions options;
        // The panel is the local TLS server, whose certificate is signed by the test authority, so
        // that authority has to be handed over too.
        options.panel = PanelApi{panel.url().toString()};
        options.panel.authorities = QList<QSslCertificate>{TestCertificates::get().authority};
        options.feedConfig = std::nullopt;
        options.memberCentreUrl = QString();
        options.probeTimeout = 300ms;
        controller = std::make_unique<AppController>(std::move(owned), options);
        // The life and its callbacks are in place before controller->start() runs below, so what
        // happens during the start, such as a refused connect or an expired sign-in, reaches told
        // and refused.
        life = std::make_unique<DesktopLife>(*controller, dataDir, &events, lifeTimings);
        life->setNotifier([this](const QString &title, const QString &body) { told.append({title, body}); });
        life->setWindowShowsNews([this] { return windowActive; });
        QObject::connect(life.get(), &DesktopLife::connectRefused, &receiver,
                         [this](const QString &message) { refused.append(message); });
        runTask(controller->start());
        ASSERT_TRUE(controller->ready());
    }

    // Connects as a user would, with the saved choice, and waits until the tunnel is up. On
    // failure the controller's own message is printed.
    void connect()
    {
        runTask(controller->connectSavedChoice());
        ASSERT_TRUE(waitFor(TunnelStatus::connected)) << controller->state().message.value_or(u"-"_s).toStdString();
    }

    // Looks at the present state, not at the history, so it returns at once if the status already
    // holds. After an event that should restart the tunnel, wait for starts() to grow first, or
    // the old connection is mistaken for the new one.
    bool waitFor(TunnelStatus status, std::chrono::milliseconds limit = 5s)
    {
        return spinUntil([this, status] { return controller->state().status == status; }, limit);
    }

    int starts() const
    {
        // Each pass through connecting counts: a connect, a resume after a pause and a restart
        // alike. The count runs from the last time states was cleared.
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
    // The last text is valid JSON with a value of the wrong type; it gives the defaults just like
    // text that does not parse.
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
    // window is a key the settings do not know. It stands first so that its place can be checked
    // after the write.
    file.write(R"({"window":{"x":3},"notifications":true})");
    file.close();
    // killSwitch and allowLan are set to the opposite of their defaults, so finding them in the
    // file proves that they were written and not merely assumed.
    const DesktopSettings changed{.startAtLogin = true, .connectOnStart = true, .notifications = false,
                                  .killSwitch = true, .allowLan = false};
    ASSERT_FALSE(changed.write(dir.path()));
    EXPECT_EQ(DesktopSettings::read(dir.path()), changed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains(R"("window": {)")) << written.constData();
    // indexOf gives -1 for a missing key, which would pass this comparison, so the check for
    // window just above has to stay.
    EXPECT_LT(written.indexOf("window"), written.indexOf("notifications")) << "keys keep their places";
    EXPECT_TRUE(written.contains(R"("killSwitch": true)")) << written.constData();
    EXPECT_TRUE(written.contains(R"("allowLan": false)")) << written.constData();
    // Missing keys: the kill switch off, the local network allowed.
    EXPECT_FALSE(defaults.killSwitch);
    EXPECT_TRUE(defaults.allowLan);
}

// Runs `work` on a thread of its own and waits for it at most five seconds; work that hangs on the
// FIFO at `path` is let go by opening the FIFO's other end, so that the test fails instead of hanging.
template<typename Work>
auto bounded(const QString &path, Work work)
{
    // The work needs a thread of its own because a blocked open cannot be interrupted from here.
    // The future of std::async also waits in its destructor, so hung work has to be released
    // before this function can end.
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "settings.json was waited on for five seconds";
        // Up to 100 rounds of 50 ms, about five seconds, in case the work opens the FIFO more than
        // once.
        for (int i = 0; i < 100 && result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
            // With O_NONBLOCK, opening the write end fails at once when nobody is reading, instead
            // of blocking this thread too. When it succeeds, the reader's open returns, and the
            // close then gives it an end of file.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
    }
    return result.get();
}

// A file that cannot be used is never waited on (a FIFO), never read whole (a large file), and
// gives the defaults; before the first write it is copied aside with its bytes, or, a folder, stays
// and the write says why.
TEST(DesktopSettingsFile, AFileThatCannotBeUsedGivesTheDefaultsAtOnceAndIsCopiedAsideBeforeTheFirstWrite)
{
    // Valid JSON with values that differ from the defaults, so a read that took the whole file in
    // would be noticed.
    const QByteArray big = R"({"connectOnStart":true,"notifications":false,"pad":")" + QByteArray(2 * 1024 * 1024, 'p') + "\"}";
    // Cut off inside false. The key before the damage is complete, so a reader that kept what it
    // had parsed so far would return connectOnStart as true.
    const QByteArray corrupt = R"({"connectOnStart":true,"notifications":fals)";
    // What the first write does with the old file: put a new one in its place without a copy, copy
    // it aside and then write, or leave it and report a failure.
    enum class Kept { replaced, copied, refused };
    const struct
    {
        const char *name;
        std::function<void(const QString &path)> make;
        Kept kept;
        QByteArray original; // what the copy aside holds
    } table[] = {
        {"fifo", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         Kept::replaced, {}},
        {"2 MB", [&](const QString &path) { put(path, big); }, Kept::copied, big},
        {"corrupt JSON", [&](const QString &path) { put(path, corrupt); }, Kept::copied, corrupt},
        {"folder", [](const QString &path) { ASSERT_TRUE(QDir().mkpath(path)); }, Kept::refused, {}},
    };
    const DesktopSettings defaults;
    const DesktopSettings changed{.startAtLogin = true, .connectOnStart = false, .notifications = true};
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString path = DesktopSettings::filePath(dir.path());
        row.make(path);

        EXPECT_EQ(bounded(path, [&] { return DesktopSettings::read(dir.path()); }), defaults);

        // Writing is bounded like reading, since it too meets the FIFO lying at the path.
        const std::optional<platform::WriteFailure> failure = bounded(path, [&] { return changed.write(dir.path()); });
        const QStringList copies = QDir(dir.path()).entryList({u"settings.json.unreadable-*"_s}, QDir::Files);
        switch (row.kept) {
        case Kept::replaced:
            ASSERT_FALSE(failure) << failure->reason().toStdString();
            EXPECT_TRUE(copies.isEmpty()) << "a FIFO holds nothing to keep";
            EXPECT_TRUE(QFileInfo(path).isFile());
            EXPECT_EQ(DesktopSettings::read(dir.path()), changed);
            break;
        case Kept::copied:
            ASSERT_FALSE(failure) << failure->reason().toStdString();
            // Has to be an ASSERT: the next line takes the first copy and would read past an empty
            // list.
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(contents(QDir(dir.path()).filePath(copies[0])), row.original);
            EXPECT_EQ(DesktopSettings::read(dir.path()), changed);
            // Written once, the file is used: no second copy.
            ASSERT_FALSE(defaults.write(dir.path()));
            EXPECT_EQ(QDir(dir.path()).entryList({u"settings.json.unreadable-*"_s}, QDir::Files), copies);
            break;
        case Kept::refused:
            // A folder cannot be replaced by a file, so the write returns its reason and later
            // reads keep giving the defaults.
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->notSavedMessage(), u"没有保存：那里是一个文件夹（Is a directory）"_s);
            EXPECT_TRUE(QFileInfo(path).isDir());
            EXPECT_TRUE(copies.isEmpty());
            EXPECT_EQ(DesktopSettings::read(dir.path()), defaults);
            break;
        }
    }
}

TEST(DesktopSettingsFile, OnAFullDiskTheFileStaysByteForByteAndTheWriteSaysWhy)
{
    // Filling a disk needs one of its own, and mounting that takes root, so without it the test is
    // skipped and not failed.
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    const QString path = DesktopSettings::filePath(disk.path());
    const QByteArray before = R"({"window":{"x":3},"notifications":true})" "\n";
    put(path, before);
    disk.fill();
    const auto failure = DesktopSettings{.connectOnStart = true}.write(disk.path());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->notSavedMessage(), u"没有保存：磁盘满了（No space left on device）"_s);
    EXPECT_EQ(contents(path), before);
    // The listing is exact: apart from the file that fills the disk there is only the old
    // settings.json, so the failed write left no half-written file.
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{u".filler"_s, u"settings.json"_s}));

    // A corrupt file on a full disk: neither copied aside nor written over.
    disk.release();
    // The disk has to be released before the corrupt text can be put there, then filled again.
    // With no room for the copy aside, the write must give up, or the user's bytes would be lost.
    put(path, "{corrupt");
    disk.fill();
    ASSERT_TRUE(DesktopSettings{.connectOnStart = true}.write(disk.path()));
    EXPECT_EQ(contents(path), "{corrupt");
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{u".filler"_s, u"settings.json"_s}));
}

// ---- a switch that cannot be saved ----

TEST_F(DesktopLifeTest, OnAFullDiskASwitchGoesBackToTheFileAndSaysWhy)
{
    SmallDisk disk(512 * 1024);
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    // Only the data folder moves to the small disk. The core was already installed under root by
    // SetUp, and start() needs the new path to write its files there.
    dataDir = disk.filePath(u"data"_s);
    start({});
    const QString path = DesktopSettings::filePath(dataDir);
    const QByteArray before = contents(path);
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver,
                     [&](const QString &message) { refusals.append(message); });
    int changes = 0;
    QObject::connect(life.get(), &DesktopLife::changed, &receiver, [&] { ++changes; });
    QList<bool> asked; // what the system was asked to do about start at login
    // Stands in for the system and agrees to everything; an empty result means done.
    life->setAutostart([&asked](bool on) -> QCoro::Task<std::optional<QString>> {
        asked.append(on);
        co_return std::nullopt;
    });
    disk.fill();

    const QString full = u"没有保存：磁盘满了（No space left on device）"_s;
    life->setConnectOnStart(true);
    life->setNotifications(false);
    // The system is asked before the settings are saved. When saving fails, it is asked again with
    // false, which gives the pair true, false checked below.
    EXPECT_FALSE(runTask(life->setStartAtLogin(true)));
    EXPECT_EQ(refusals, (QStringList{full, full, full}));
    EXPECT_EQ(changes, 3) << "each switch that moved is told to go back";
    EXPECT_EQ(life->settings(), DesktopSettings{});
    EXPECT_EQ(asked, (QList<bool>{true, false})) << "start at login is undone with its switch";
    EXPECT_EQ(contents(path), before);
    // The file that fills the disk lies in the disk's top folder, so this list holds the two real
    // files and would show a stray temporary one.
    EXPECT_EQ(entriesOf(dataDir), (QStringList{u"lines.json"_s, u"settings.json"_s}));

    disk.release();
    // With room again the same switch goes through, and the count of refusals stays at three.
    life->setConnectOnStart(true);
    EXPECT_TRUE(life->settings().connectOnStart);
    EXPECT_TRUE(DesktopSettings::read(dataDir).connectOnStart);
    EXPECT_EQ(refusals.size(), 3);
}

TEST_F(DesktopLifeTest, AFolderInThePlaceOfSettingsJsonKeepsEverySwitchAndSaysWhy)
{
    start({});
    const QString path = DesktopSettings::filePath(dataDir);
    // start() has written a real settings.json, which must go before a folder can take its name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver,
                     [&](const QString &message) { refusals.append(message); });
    const QString program = root.filePath(u"dorvika"_s);
    // Uses the platform's real function, so the check for the entry below looks at the file system
    // and not at a recorded call.
    life->setAutostart([program](bool on) { return platform::setStartAtLogin(on, program); });

    EXPECT_FALSE(runTask(life->setStartAtLogin(true)));
    life->setNotifications(false);
    const QString folder = u"没有保存：那里是一个文件夹（Is a directory）"_s;
    EXPECT_EQ(refusals, (QStringList{folder, folder}));
    EXPECT_EQ(life->settings(), DesktopSettings{});
    EXPECT_FALSE(QFile::exists(platform::autostartEntryPath())) << "the system is not left starting the program";
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// ---- start at login ----

TEST_F(DesktopLifeTest, TheAutostartEntryAppearsAndDisappearsWithTheSwitch)
{
    start({});
    // A space and a percent sign, which the entry must not carry as they are.
    const QString program = root.filePath(u"my programs/100% dorvika"_s);
    life->setAutostart([program](bool on) { return platform::setStartAtLogin(on, program); });
    const QString entry = platform::autostartEntryPath();
    const QString launcher = platform::autostartLauncherPath();
    ASSERT_FALSE(QFile::exists(entry));

    EXPECT_TRUE(runTask(life->setStartAtLogin(true)));
    const QString text = QString::fromUtf8(contents(entry));
    EXPECT_TRUE(text.startsWith(u"[Desktop Entry]\n"_s));
    // The entry names the launcher, not the program. The program's path stands in the launcher
    // script, so its odd characters do not have to survive the quoting rules of desktop entries.
    EXPECT_TRUE(text.contains(u"\nExec=\""_s + launcher + u"\"\n"_s)) << qPrintable(text);
    EXPECT_EQ(QFileInfo(launcher).path(), platform::configFolder());
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    // Single quotes keep the shell from expanding anything in the path.
    EXPECT_TRUE(contents(launcher).contains("exec '" + QFile::encodeName(program) + "'"));
    EXPECT_TRUE(DesktopSettings::read(dataDir).startAtLogin);

    // Switching off removes the launcher along with the entry, and the setting follows.
    EXPECT_TRUE(runTask(life->setStartAtLogin(false)));
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(QFile::exists(launcher));
    EXPECT_FALSE(DesktopSettings::read(dataDir).startAtLogin);
}

// For program folders whose names broke the entry (a newline, a tab, a percent sign) and more, the
// entry passes desktop-file-validate and GLib's own launcher starts the program.
TEST(StartAtLogin, TheEntryIsValidAndGLibStartsTheProgramWhereverItLies)
{
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    const QString gio = QStandardPaths::findExecutable(u"gio"_s);
    // A missing tool fails the test rather than skipping it, so the check cannot silently drop
    // out.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils, scripts/setup) is missing";
    ASSERT_FALSE(gio.isEmpty()) << "gio (libglib2.0-bin, scripts/setup) is missing";
    QTemporaryDir root;
    const QString marker = root.filePath(u"started"_s);
    // The first five rows vary the program's folder, whose name ends up in the launcher script.
    // The last one varies the configuration folder, whose name ends up in the entry itself because
    // the launcher lies there.
    const struct
    {
        QString programFolder;
        QString configFolder;
    } table[] = {
        {u"new\nline"_s, u"config"_s},
        {u"tab\there"_s, u"config"_s},
        {u"100% sure"_s, u"config"_s},
        {u"plain"_s, u"config"_s},
        {uR"(spaces 'single' "double" back\slash $HOME `tick` 程序)"_s, u"config"_s},
        {u"plain"_s, u"50% config with\ttab"_s},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(QString(row.programFolder + u" | "_s + row.configFolder).toStdString());
        // Lives for one row, so the variable goes back before the next row sets it.
        const ConfigHome home(root.filePath(row.configFolder));
        const QString folder = root.filePath(row.programFolder);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The stand-in program: says where it was started from, and with which arguments.
        const QString program = QDir(folder).filePath(u"dorvika"_s);
        // Writes its own path and its number of arguments, for example /x/dorvika|0, to the marker
        // file.
        put(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > '" + QFile::encodeName(marker) + "'\n");
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Removes the marker of the row before, which could otherwise pass for a start in this
        // row.
        QFile::remove(marker);

        ASSERT_EQ(runTask(platform::setStartAtLogin(true, program)), std::nullopt);
        const QString entry = platform::autostartEntryPath();
        // Makes sure the entry lies in the test's own folder before anything is launched or
        // removed.
        ASSERT_TRUE(entry.startsWith(root.filePath(row.configFolder)));

        QProcess validate;
        validate.start(validator, {entry});
        ASSERT_TRUE(validate.waitForFinished(10000));
        const QString said = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
        EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
        EXPECT_FALSE(said.contains(u"error"_s)) << said.toStdString();

        QProcess launch;
        launch.start(gio, {u"launch"_s, entry});
        ASSERT_TRUE(launch.waitForFinished(10000));
        EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
        // gio may return before the program has run, so the marker is polled. The wait is for the
        // closing |0 because the shell creates the file empty before printf fills it.
        EXPECT_TRUE(spinUntil([&] { return contents(marker).endsWith("|0"); }, 10s)) << "the program never started";
        EXPECT_EQ(contents(marker), QFile::encodeName(program) + "|0");

        ASSERT_EQ(runTask(platform::setStartAtLogin(false, program)), std::nullopt);
        EXPECT_FALSE(QFile::exists(entry));
    }
}

TEST_F(DesktopLifeTest, OnAFullDiskStartAtLoginStaysOffSaysWhyAndTheOldEntryStaysByteForByte)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    // Here the configuration folder is on the small disk and the data folder is not, the reverse
    // of the earlier full-disk test. Settings could still be saved, so the refusal comes from
    // writing the autostart files.
    const ConfigHome home(disk.path());
    start({});
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver,
                     [&](const QString &message) { refusals.append(message); });
    const QString program = root.filePath(u"dorvika"_s);
    life->setAutostart([program](bool on) { return platform::setStartAtLogin(on, program); });
    const QString entry = platform::autostartEntryPath();
    const QString launcher = platform::autostartLauncherPath();
    // Folders and old files are made while there is still room; the test is about replacing them
    // on a full disk.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(launcher).path()));
    const QByteArray oldEntry = "[Desktop Entry]\nType=Application\nName=Brassvane\nExec=/old/dorvika\n";
    put(entry, oldEntry);
    put(launcher, "#!/bin/sh\nexec /old/dorvika\n");
    disk.fill();

    EXPECT_FALSE(runTask(life->setStartAtLogin(true)));
    EXPECT_EQ(refusals, QStringList{u"开机启动没有打开：磁盘满了（No space left on device）"_s});
    EXPECT_FALSE(life->settings().startAtLogin);
    EXPECT_EQ(contents(entry), oldEntry);
    EXPECT_EQ(contents(launcher), "#!/bin/sh\nexec /old/dorvika\n");
    // Exact listings of both folders show that no partial file was left beside the old ones.
    EXPECT_EQ(entriesOf(QFileInfo(entry).path()), QStringList{u"dorvika.desktop"_s});
    EXPECT_EQ(entriesOf(QFileInfo(launcher).path()), QStringList{u"start-at-login"_s});

    disk.release();
    // The same call succeeds once there is room, and the launcher now names the new program
    // instead of the old path.
    EXPECT_TRUE(runTask(life->setStartAtLogin(true)));
    EXPECT_TRUE(contents(launcher).contains(QFile::encodeName(program)));
}

TEST_F(DesktopLifeTest, ASwitchTheSystemRefusedStaysOffAndSaysWhy)
{
    start({});
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver,
                     [&](const QString &message) { refusals.append(message); });
    // A text instead of an empty result means the system refused, and that text has to reach
    // switchRefused unchanged.
    life->setAutostart([](bool) -> QCoro::Task<std::optional<QString>> { co_return u"开机启动没有打开：不行"_s; });
    EXPECT_FALSE(runTask(life->setStartAtLogin(true)));
    EXPECT_FALSE(life->settings().startAtLogin);
    EXPECT_FALSE(DesktopSettings::read(dataDir).startAtLogin);
    EXPECT_EQ(refusals, QStringList{u"开机启动没有打开：不行"_s});
}

// ---- the kill switch ----

TEST_F(DesktopLifeTest, TheKillSwitchBlocksFromConnectToDisconnectAndLiftsForAPause)
{
    // Must be set before start(), which passes it to the tunnel only if it is there.
    guard = std::make_shared<RecordingGuard>();
    const Line line = reachable(u"东京 1"_s);
    start({line});
    EXPECT_FALSE(life->settings().killSwitch);
    EXPECT_TRUE(life->settings().allowLan);
    connect();
    EXPECT_TRUE(guard->calls.isEmpty()) << "off: nothing is blocked";

    // Switched on while connected: blocked at once, with the running line's server.
    ASSERT_TRUE(runTask(life->setKillSwitch(true)));
    EXPECT_TRUE(DesktopSettings::read(dataDir).killSwitch);
    ASSERT_EQ(guard->asked(), QStringList{u"apply"_s});
    const platform::killswitch::Block expected{"Brassvane", true, "172.19.0.2",
                                               {{"127.0.0.1", int(*line.port()), platform::killswitch::Protocol::Tcp}}};
    EXPECT_EQ(guard->calls[0].block, expected);
    EXPECT_EQ(guard->calls[0].corePath, QFileInfo(vpn->coreExecutable()).absoluteFilePath())
        << "the core is the program that may reach the servers";
    EXPECT_TRUE(life->blocking());
    // Changing the local network setting while blocked sends a fresh block without a lift in
    // between, so there is no gap: two calls, the second with allowLan false.
    ASSERT_TRUE(runTask(life->setAllowLan(false)));
    EXPECT_FALSE(DesktopSettings::read(dataDir).allowLan);
    ASSERT_EQ(guard->calls.size(), 2);
    EXPECT_FALSE(guard->calls[1].block->allowLan);

    // A disconnect by the user ends the block, unlike the core's death further down.
    runTask(controller->disconnect());
    EXPECT_EQ(guard->calls.last().what, u"lift"_s);
    EXPECT_FALSE(life->blocking());

    // A connect blocks before its core runs; a pause lifts the block, its resume puts it back.
    guard->calls.clear();
    connect();
    ASSERT_EQ(guard->asked(), QStringList{u"apply"_s});
    // The order matters: if the core ran first, traffic could leave before the block was in place.
    EXPECT_FALSE(guard->calls[0].coreRan);
    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(TunnelStatus::paused));
    EXPECT_EQ(guard->asked(), (QStringList{u"apply"_s, u"lift"_s}));
    EXPECT_FALSE(life->blocking());
    runTask(controller->toggle());
    ASSERT_TRUE(waitFor(TunnelStatus::connected));
    EXPECT_EQ(guard->asked(), (QStringList{u"apply"_s, u"lift"_s, u"apply"_s}));
    EXPECT_TRUE(life->blocking());

    // The core dies for good: the block holds; switching the kill switch off lifts it at once.
    ASSERT_EQ(::kill(pid_t(corePidIn(dataDir)), SIGKILL), 0);
    // The fourth start is the restart: two connects and one resume came before it. The count is
    // checked along with the status because the state may still say connected right after the
    // kill.
    ASSERT_TRUE(spinUntil([this] { return starts() >= 4 && controller->state().status == TunnelStatus::connected; }, 10s));
    EXPECT_EQ(guard->asked(), (QStringList{u"apply"_s, u"lift"_s, u"apply"_s})) << "the restart runs behind the same block";
    EXPECT_TRUE(life->blocking());
    // Lifts at once although the tunnel stays connected.
    ASSERT_TRUE(runTask(life->setKillSwitch(false)));
    EXPECT_EQ(guard->calls.last().what, u"lift"_s);
    EXPECT_FALSE(life->blocking());
    EXPECT_FALSE(DesktopSettings::read(dataDir).killSwitch);
}

TEST_F(DesktopLifeTest, WhenTheBlockCannotBeAppliedTheSwitchStaysOffAndNoConnectGoesOnWithoutIt)
{
    guard = std::make_shared<RecordingGuard>();
    // From here on the guard answers each apply and lift with this refusal.
    guard->refusal = u"没有得到管理员授权（Request dismissed）"_s;
    start({reachable(u"东京 1"_s)});
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver, [&](const QString &m) { refusals.append(m); });
    connect();
    // While connected, switching on means blocking right away, so the guard's refusal keeps the
    // switch off, both in memory and in the file.
    EXPECT_FALSE(runTask(life->setKillSwitch(true)));
    EXPECT_FALSE(life->settings().killSwitch);
    EXPECT_FALSE(DesktopSettings::read(dataDir).killSwitch);
    EXPECT_EQ(refusals, QStringList{guard->refusal});
    EXPECT_FALSE(life->blocking());

    // Switched on while disconnected (nothing to block yet), the connect that cannot block does not start.
    runTask(controller->disconnect());
    // While disconnected the switch can be saved without asking the guard, so the refusal shows up
    // only at the next connect.
    ASSERT_TRUE(runTask(life->setKillSwitch(true)));
    // The controller is disconnected already. Clearing the history makes the wait below look for
    // the end of this attempt and not at the state from before.
    states.clear();
    runTask(controller->connectSavedChoice());
    ASSERT_TRUE(spinUntil([this] { return !states.isEmpty() && states.last().status == TunnelStatus::disconnected; }));
    EXPECT_EQ(controller->state().message, u"没能打开断网保护，所以没有连接：没有得到管理员授权（Request dismissed）"_s);
    // The guard was asked while no core ran, and after its refusal none was started, so nothing
    // went out unblocked.
    EXPECT_FALSE(guard->calls.last().coreRan);
    EXPECT_EQ(corePidIn(dataDir), 0) << "no core was started";
}

TEST_F(DesktopLifeTest, WithoutAGuardTheKillSwitchCannotBeSwitchedOn)
{
    // guard is left empty, so start() sets none, and the switch is refused with a message of its
    // own.
    start({reachable(u"东京 1"_s)});
    QStringList refusals;
    QObject::connect(life.get(), &DesktopLife::switchRefused, &receiver, [&](const QString &m) { refusals.append(m); });
    EXPECT_FALSE(runTask(life->setKillSwitch(true)));
    EXPECT_FALSE(DesktopSettings::read(dataDir).killSwitch);
    EXPECT_EQ(refusals, QStringList{u"这台电脑上还不能用断网保护"_s});
}

// A block left by a crash shows at the next start. Where the guard can tell at once (Windows, whose
// filters also outlive a restart of the computer) it decides; elsewhere the record of this boot does.
TEST_F(DesktopLifeTest, AtStartTheGuardOrElseTheRecordSaysWhetherABlockWasLeft)
{
    // recorded says whether the data folder holds a record, now is the guard's answer, and
    // leftOver is whether the life should report a block.
    struct Case
    {
        const char *name;
        bool recorded;
        std::optional<bool> now;
        bool leftOver;
    };
    const Case cases[] = {
        {"the guard finds its block though nothing was recorded", false, true, true},
        {"the guard finds none: the record is stale", true, false, false},
        {"the guard cannot tell: the record", true, std::nullopt, true},
        {"neither", false, std::nullopt, false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        guard = std::make_shared<RecordingGuard>();
        guard->now = each.now;
        // All rows share one data folder, so a record left by the row before has to go first.
        forgetBlock(dataDir);
        if (each.recorded) {
            ASSERT_TRUE(recordBlock(dataDir));
        }
        start({reachable(u"东京 1"_s)});
        EXPECT_EQ(life->blocking(), each.leftOver);
        // A stale record is removed, but none is added: in the first row the guard finds a block
        // without a record, and false && true leaves the folder without one.
        EXPECT_EQ(blockRecorded(dataDir), each.recorded && each.leftOver);
        // Starting only reports the block that was left. It neither lifts nor renews it.
        EXPECT_TRUE(guard->calls.isEmpty());
        // Takes this row down by hand so that start() can run again. Clearing vpn keeps TearDown
        // away from the tunnel that goes with the controller.
        runTask(vpn->shutdown());
        vpn = nullptr;
        life.reset();
        controller.reset();
    }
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
    // Nothing should happen here, so the test can only watch for a while: no start within 300 ms.
    EXPECT_FALSE(spinUntil([this] { return starts() > 0; }, 300ms));
}

TEST_F(DesktopLifeTest, ConnectOnStartWithoutLinesSaysWhyAsTheButtonWould)
{
    start({}, {.connectOnStart = true});
    // The reason arrives through connectRefused, since nobody pressed a button that could show it.
    // The text is the controller's own for a missing line.
    ASSERT_TRUE(spinUntil([this] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{controller->outcomeMessage(ConnectOutcome::noLine)});
}

// ---- a core that dies ----

TEST_F(DesktopLifeTest, ACoreThatDiesTwiceWithinAMinuteIsRestartedOnce)
{
    start({reachable(u"东京 1"_s)});
    // Set before the connect because a process takes over its environment when it is launched. The
    // restarted core gets it too and so dies as well.
    qputenv("STANDIN_DIE_AFTER", "300");
    connect();
    // Dies, is started again, dies again and stays down with its message.
    ASSERT_TRUE(spinUntil([this] { return told.size() == 2; }, 10s)) << titles().join(u", "_s).toStdString();
    ASSERT_TRUE(waitFor(TunnelStatus::disconnected));
    // The second death falls within the 60 s spacing, so no third start may follow. The pause in
    // the test gives a wrong one time to show.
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
    // With no spacing a later death is never too soon, so the restarts go on: a connect and two
    // restarts make the three starts awaited below.
    lifeTimings.reconnectSpacing = 0ms;
    start({reachable(u"东京 1"_s)});
    qputenv("STANDIN_DIE_AFTER", "200");
    connect();
    EXPECT_TRUE(spinUntil([this] { return starts() >= 3; }, 10s));
    // Ends the cycle of deaths and restarts before the fixture is taken down.
    runTask(controller->disconnect());
}

TEST_F(DesktopLifeTest, StoppingByHandIsNoDeath)
{
    start({reachable(u"东京 1"_s)});
    connect();
    // Both a pause and a disconnect stop the core on purpose, which must lead neither to a restart
    // nor to a notification.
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
    // The connect was the first start, so exactly one restart makes two. The three signals came in
    // one go and are taken together.
    ASSERT_TRUE(spinUntil([this] { return starts() == 2; }));
    ASSERT_TRUE(waitFor(TunnelStatus::connected));
    // Waits for new probes and for the measuring to end, so the later wake does not fall into work
    // still going on.
    EXPECT_TRUE(spinUntil([&] { return probesHeard > heard && !controller->measuring(); }));
    EXPECT_FALSE(spinUntil([this] { return starts() > 2; }, 300ms));
    EXPECT_TRUE(told.isEmpty()) << "a restart on wake tells nothing";

    // The next wake is another event.
    Q_EMIT events.woke();
    EXPECT_TRUE(spinUntil([this] { return starts() == 3; }));
}

TEST_F(DesktopLifeTest, AReconnectOnWakeThatCannotSaveSaysWhy)
{
    SmallDisk disk(512 * 1024);
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    // The disk is filled after the connect, so the first connection is saved normally and the
    // reconnect is what meets the full disk.
    dataDir = disk.filePath(u"data"_s);
    start({reachable(u"东京 1"_s)});
    connect();
    disk.fill();
    Q_EMIT events.woke();
    // The failure is told as a notification, because a wake has no button or panel waiting for an
    // answer.
    ASSERT_TRUE(spinUntil([this] { return !told.isEmpty(); }));
    EXPECT_EQ(told.first().title, u"重新连接失败"_s);
    EXPECT_EQ(told.first().body, u"没有保存：磁盘满了（No space left on device）"_s);
}

TEST_F(DesktopLifeTest, AWakeWhileDisconnectedOrPausedOnlyMeasures)
{
    start({reachable(u"东京 1"_s)});
    // The second round connects and pauses on top of the first, so starts and probes are compared
    // with values taken in the same round.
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
    // Real minutes make the 15-minute pause far longer than the test, so it cannot run out by
    // itself.
    vpnTimings.minute = 1min;
    vpnTimings.pauseCheck = 1h; // only the wake looks at the clock
    start({reachable(u"东京 1"_s)});
    connect();
    runTask(controller->pause(15));
    ASSERT_TRUE(waitFor(TunnelStatus::paused));
    // 3600 seconds pass on the wall clock, more than the 900 of the pause, so the wake finds the
    // pause over and must resume.
    clock->wall = clock->wall.addSecs(60 * 60); // an hour asleep: the steady clock stood still
    Q_EMIT events.woke();
    EXPECT_TRUE(waitFor(TunnelStatus::connected));
}

// ---- notifications ----

TEST_F(DesktopLifeTest, APauseThatEndsByItselfIsToldUnlessTheWindowShowsItOrTheSwitchIsOff)
{
    // A minute of 300 ms lets pause(1) end by itself while the test waits.
    vpnTimings.minute = 300ms;
    struct Case
    {
        const char *name;
        bool windowActive;
        bool notifications;
        bool told;
    };
    // The pause ends in all three rows; they differ in whether it is told. An active window or a
    // switch that is off is enough to keep it quiet.
    for (const Case &c : {Case{"told", false, true, true}, Case{"window in front", true, true, false},
                          Case{"switched off", false, false, false}}) {
        SCOPED_TRACE(c.name);
        start({reachable(u"东京 1"_s)}, {.notifications = c.notifications});
        windowActive = c.windowActive;
        connect();
        runTask(controller->pause(1));
        ASSERT_TRUE(spinUntil([this] { return controller->state().status == TunnelStatus::connected; }, 5s));
        // Waits up to 2 s where a notification is due and 100 ms where none is. The result is
        // ignored because the checks below judge it.
        spinUntil([this] { return !told.isEmpty(); }, c.told ? 2s : 100ms);
        if (c.told) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told[0].title, u"暂停结束，已恢复连接"_s);
            // The body gives the place and country for the line named 东京 1, not the line's name.
            EXPECT_EQ(told[0].body, u"东京，日本"_s);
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
    // The tunnel comes back as after a pause that ran out, but the user did it, so there is
    // nothing to tell.
    runTask(controller->toggle());
    ASSERT_TRUE(waitFor(TunnelStatus::connected));
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(DesktopLifeTest, AnExpiredSignInIsTold)
{
    // Set before start(), so that the saved account's first request to the panel is already
    // answered with 401.
    panel.setReply(CannedReply{401, {{"Content-Type", "application/json"}}, "{}"});
    start({}, {}, Account{u"a@example.com"_s, u"token-a"_s});
    ASSERT_TRUE(spinUntil([this] { return !told.isEmpty(); }));
    // The expired account is dropped from the book, and the user is told once.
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
    // The parameters follow the order of the freedesktop Notify call: application, replaced id,
    // icon, summary, body, actions, hints, timeout. Their types form the D-Bus signature, so
    // unused ones have to stay.
    uint Notify(const QString &app, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        // Ignores notifications from other programs, so the expected count is exact.
        if (app == u"Brassvane"_s)
            heard.append({summary, body});
        return uint(heard.size());
    }
};

TEST_F(DesktopLifeTest, ACoreDeathReachesTheDesktopsNotificationService)
{
    QProcess daemon;
    // A private bus keeps the test away from the notification service of the desktop it runs on.
    // An empty address means that the bus did not start.
    const QString address = startPrivateSessionBus(daemon);
    ASSERT_FALSE(address.isEmpty());
    NotificationRecipient recipient;
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"recipient"_s);
    // The object is registered before the service name, so that a caller who finds the name also
    // finds something to answer it.
    ASSERT_TRUE(bus.registerObject(u"/org/freedesktop/Notifications"_s, &recipient, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.Notifications"_s));

    start({reachable(u"东京 1"_s)});
    // Replaces the notifier that start() had set, so these notifications go over D-Bus and told
    // stays empty.
    life->setNotifier(platform::sendNotification);
    qputenv("STANDIN_DIE_AFTER", "300");
    connect();
    // Two are expected, as in the test of a core dying twice: one for the restart and one for the
    // final stop.
    ASSERT_TRUE(spinUntil([&] { return recipient.heard.size() == 2; }, 10s));
    EXPECT_EQ(recipient.heard[0].title, u"连接中断，正在重新连接"_s);
    EXPECT_EQ(recipient.heard[1].title, u"连接已断开"_s);
    EXPECT_EQ(recipient.heard[1].body, u"连接内核停了：Failed: the stand-in core was told to die"_s);

    // The tunnel is shut down while the bus is still there, so a late notification does not go to
    // a bus that is gone. vpn stays set, so TearDown calls shutdown once more.
    runTask(vpn->shutdown());
    QDBusConnection::disconnectFromBus(u"recipient"_s);
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "desktop_life_test.moc"
