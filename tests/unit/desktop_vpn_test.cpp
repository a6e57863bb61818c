// DesktopVpn against the stand-in core, a real child process placed under the core's file name.
#include "core/data_folder.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "platform/desktop_session.h"
#include "platform/folders.h"
#include "platform/processes.h"
#include "fast_timings.h"
#include "run_task.h"
#include "small_disk.h"
#include "stand_in.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <dorvika/settings.h>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives a DesktopVpn through its public calls while a child process plays the core, and checks
// the states it reports, the files it leaves and the processes it ends. The fixture installs that
// child in a temporary folder, steers it through STANDIN_ environment variables and collects
// reported states in one list that the tests compare in order. The variables must be set before
// connect, because a child takes its environment when it starts. The child writes what it was
// given to a record file, which recorded() reads back. A test that replaces the controller has to
// subscribe again if it reads the list.
const QString kLink = loopbackLink(443, u"Tokyo"_s);

// Gives each link an outbound tagged p0, p1 and so on, with the link under "__link", a key the
// first test expects to be gone from what the core receives. Each entry ends in a comma that the
// fixed "direct" outbound completes, so an empty list still gives valid JSON.
QString configFor(const QStringList &links)
{
    QString outbounds;
    // The link goes in through the last arg() call, so a percent escape inside it is not taken for
    // a place marker. The finished list is put into the frame below in a single call for the same
    // reason.
    for (qsizetype i = 0; i < links.size(); ++i)
        outbounds += uR"({"tag":"p%1","__link":"%2"},)"_s.arg(i).arg(links[i]);
    return uR"({"log":{"loglevel":"warning"},"inbounds":[{"tag":"tun-in","protocol":"tun","settings":{"name":"dorvika0","MTU":1500}}],"outbounds":[%1{"tag":"direct","protocol":"freedom"}]})"_s
        .arg(outbounds);
}

// Must stay below kLink: constants of one source file are initialised in the order they are
// written, and this one reads kLink.
const QString kConfig = configFor({kLink});

class DesktopVpnTest : public ::testing::Test
{
protected:
    // Declared first because the three paths below are built from it, and destroyed last, so the
    // folder is still there when the controller goes.
    QTemporaryDir root;
    QString coreDir = root.filePath(u"core"_s);
    QString dataDir = root.filePath(u"data"_s);
    QString recordFile = root.filePath(u"record.json"_s);
    // The context object for the subscription; like the list below, it is declared before the
    // controller and so outlives it.
    QObject receiver;
    // The states in order of arrival. SetUp empties it after the first delivery, so index 0 is the
    // first state the test itself causes.
    QList<TunnelState> states;
    std::unique_ptr<DesktopVpn> vpn;

    // Pause minutes of 40 ms: a pause ends within a test.
    static VpnTimings fast()
    {
        // Only the pause minute differs from the shared test timings: pause(15) lasts 15 * 40 =
        // 600 ms.
        VpnTimings timings = fastTimings();
        timings.minute = 40ms;
        return timings;
    }

    void SetUp() override
    {
        ASSERT_TRUE(installStandInCore(coreDir));
        // Set before any core starts, since the child inherits the variable and writes its record
        // there.
        qputenv("STANDIN_RECORD", recordFile.toUtf8());
        vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, fast());
        vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
        // A new subscriber is told the current state in a later turn of the event loop. Waiting
        // for that delivery before clearing keeps it from turning up later as states[0].
        ASSERT_TRUE(QTest::qWaitFor([this] { return !states.isEmpty(); }, 2000));
        states.clear();
    }

    void TearDown() override
    {
        // The core is ended before the temporary folder goes. The variables are then unset because
        // they belong to the whole test process and would otherwise steer the cores of later
        // tests.
        runTask(vpn->shutdown());
        for (const char *name : {"STANDIN_MODE", "STANDIN_LINES", "STANDIN_STDERR", "STANDIN_METRICS", "STANDIN_RECORD",
                             "STANDIN_RUN_ON"})
            qunsetenv(name);
    }

    // Drops links, times and messages, so a run of states can be compared with a plain list of
    // statuses.
    QList<TunnelStatus> statuses() const
    {
        QList<TunnelStatus> result;
        for (const TunnelState &state : states)
            result << state.status;
        return result;
    }

    // Runs the event loop until at least `count` states have come since the last clear. More than
    // `count` also passes, which is why the tests compare the whole list afterwards.
    bool waitForStates(qsizetype count, int ms = 5000)
    {
        return QTest::qWaitFor([this, count] { return states.size() >= count; }, ms);
    }

    // Gives an empty object while the file is absent or does not yet hold complete JSON. Tests use
    // that both for "not yet" and for "the core never got its configuration".
    QJsonObject recorded() const
    {
        QFile file(recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

using Status = TunnelStatus;

TEST_F(DesktopVpnTest, ConnectsStartsTheCoreAsContractedAndDisconnects)
{
    // Taken before the connect, so a correct connectedAt cannot lie before it.
    const QDateTime before = QDateTime::currentDateTime();
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::connected}));
    EXPECT_EQ(states[0].link, kLink);
    EXPECT_EQ(states[1].link, kLink);
    ASSERT_TRUE(states[1].connectedAt);
    EXPECT_GE(*states[1].connectedAt, before);
    EXPECT_EQ(vpn->lastState(), states[1]);

    const QJsonObject record = recorded();
    EXPECT_EQ(record[u"args"_s].toVariant().toStringList(), (QStringList{u"run"_s, u"-c"_s, u"stdin:"_s}));
    // Compared as canonical paths, since the working folder a process reports has its links
    // resolved while the temporary path may go through one.
    EXPECT_EQ(QDir(record[u"cwd"_s].toString()).canonicalPath(), QDir(coreDir).canonicalPath());
    EXPECT_EQ(record[u"asset"_s].toString(), coreDir);
    const QString config = record[u"config"_s].toString();
    // kConfig has no metrics section: the controller adds it, listening on loopback at the port
    // metricsPort() reports.
    EXPECT_TRUE(config.contains(uR"("metrics":{"tag":"metrics","listen":"127.0.0.1:%1"})"_s.arg(vpn->metricsPort())));
    EXPECT_FALSE(config.contains(u"__link"_s));

    EXPECT_GT(corePidIn(dataDir), 0);

    const auto first = runTask(vpn->traffic());
    ASSERT_TRUE(first);
    // The stand-in's counters grow with time: sample until both have moved on.
    std::optional<Traffic> second;
    // The null check comes first in the condition, so a sample that fails only leads to another
    // try.
    EXPECT_TRUE(spinUntil([&] {
        second = runTask(vpn->traffic());
        return second && second->rx > first->rx && second->tx > first->tx;
    }));

    runTask(vpn->disconnect());
    ASSERT_TRUE(waitForStates(3));
    EXPECT_EQ(states[2], TunnelState::disconnected());
    // A disconnect that was asked for removes core.pid, in contrast to a core that dies while
    // connected, whose file stays for prepare.
    EXPECT_FALSE(QFile::exists(vpn->pidFile()));
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_FALSE(runTask(vpn->traffic()));
}

TEST_F(DesktopVpnTest, FailureTextComesFromTheCoresLastLines)
{
    // None of its letters form a failure word, so it is reported as the last line, cut to its
    // first 120 characters.
    const QString letters300(300, u'x');
    struct Case
    {
        const char *name;
        QString lines;
        bool onStderr;
        QString message;
    };
    QStringList many;
    for (int i = 1; i <= 25; ++i)
        many << u"line %1"_s.arg(i);
    // The cases show the order of choice. A line that speaks of a failure wins over later ones,
    // and its text from the first brace on is dropped: of "starting", "Failed to start: ... config
    // {"a":1}" and "bye", the middle line is shown without its JSON. Refused rights get a message
    // of their own, and with nothing left to show only the fixed sentence remains.
    const std::vector<Case> cases{
        {"failed with json", u"starting\nFailed to start: main: failed to load config {\"a\":1}\nbye"_s, false,
         u"连接内核停了：Failed to start: main: failed to load config"_s},
        {"error on stderr", u"an error occurred\nlast"_s, true, u"连接内核停了：an error occurred"_s},
        {"access denied", u"failed: Access Is Denied."_s, false, u"需要以管理员身份运行"_s},
        {"access denied chinese", u"拒绝访问。"_s, true, u"需要以管理员身份运行"_s},
        {"tun not permitted", u"Failed to start: create tun: operation not permitted"_s, false, u"需要以管理员身份运行"_s},
        {"no output", u""_s, false, u"连接内核停了"_s},
        {"only a brace", u"{\"x\":1}"_s, false, u"连接内核停了"_s},
        {"many lines", many.join(u'\n'), false, u"连接内核停了：line 25"_s},
        {"long line", letters300, false, u"连接内核停了："_s + letters300.first(120)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that waiting for two states means the two of this start.
        states.clear();
        qputenv("STANDIN_MODE", "exit");
        qputenv("STANDIN_LINES", c.lines.toUtf8());
        qputenv("STANDIN_STDERR", c.onStderr ? "1" : "0");
        runTask(vpn->connect(kConfig, kLink));
        ASSERT_TRUE(waitForStates(2));
        EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
        EXPECT_EQ(states.last().message, c.message);
        // A state that ends a failed start carries a message but no link.
        EXPECT_FALSE(states.last().link);
    }
    // Each start begins with an empty output list; otherwise the lines of the earlier cases would
    // still be counted here.
    EXPECT_EQ(vpn->recentOutput().size(), 1); // the last case's single line
}

TEST_F(DesktopVpnTest, KeepsTheLastTwentyLines)
{
    QStringList many;
    for (int i = 1; i <= 25; ++i)
        many << u"line %1"_s.arg(i);
    qputenv("STANDIN_MODE", "exit");
    qputenv("STANDIN_LINES", many.join(u'\n').toUtf8());
    runTask(vpn->connect(kConfig, kLink));
    EXPECT_EQ(vpn->recentOutput(), many.mid(5));
}

// A core that prints a line without end: a line is kept up to 64 KiB, and that much still counts.
TEST_F(DesktopVpnTest, AnEndlessLineIsCutAndStillCounts)
{
    // 65536 characters, the bound for a finished line and for the part of a line still being read.
    constexpr qsizetype kCap = 64 * 1024;
    VpnTimings timings = fast();
    timings.startTimeout = 60s; // the start is decided by the output, not by the time it takes
    // The fixture's controller is replaced to use the longer time-out, so the subscription has to
    // be made again.
    vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, timings);
    vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
    struct Case
    {
        const char *name;
        const char *mode;
        QString lines; // the last one runs on for 16 MiB
        Status status;
    };
    // In "silent" mode the core adds no start line of its own. The third case puts the start text
    // at the head of the endless line, so the start must be recognised although that line's
    // newline never comes in time.
    const std::vector<Case> cases{
        {"never ends, no start", "silent", u"Failed: endless"_s, Status::connecting},
        {"start line after it", "run", u"noise"_s, Status::connected},
        {"start line that never ends", "silent", u"Xray 1.8.24 started"_s, Status::connected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        states.clear();
        qputenv("STANDIN_MODE", c.mode);
        qputenv("STANDIN_LINES", c.lines.toUtf8());
        qputenv("STANDIN_RUN_ON", QByteArray::number(16 << 20));
        // Kept and not awaited: in the first case the start is still undecided when the checks
        // below run.
        auto connecting = vpn->connect(kConfig, kLink);
        // "ran on" comes once the core has written it all, so all but a pipe's worth has been read.
        ASSERT_TRUE(spinUntil([this] { return vpn->recentOutput().contains(u"ran on"_s); }, 30s));
        EXPECT_LE(vpn->unfinishedOutput(), kCap);
        for (const QString &line : vpn->recentOutput())
            EXPECT_LE(line.size(), kCap);
        // Stops here on an empty list, since first() below needs an element.
        ASSERT_FALSE(vpn->recentOutput().isEmpty());
        const QString kept = vpn->recentOutput().first();
        // The kept line is the given text filled with x up to the cap: "noise" has 5 characters,
        // so 65531 x follow.
        EXPECT_TRUE(kept == c.lines + QString(kCap - c.lines.size(), u'x'))
            << kept.size() << " units: " << kept.first(std::min<qsizetype>(kept.size(), 40)).toStdString();
        if (c.status == Status::connected) {
            // The start line may be read a little after "ran on", so the status is waited for and
            // not just looked at.
            ASSERT_TRUE(spinUntil([this] { return vpn->lastState().status == Status::connected; }, 30s));
        }
        EXPECT_EQ(vpn->lastState().status, c.status);
        // The disconnect comes first because it is what ends an undecided start; awaiting the
        // connect first would sit out its 60 seconds.
        runTask(vpn->disconnect());
        runTask(std::move(connecting));
    }
}

TEST_F(DesktopVpnTest, NoStartLineInTimeStopsTheCore)
{
    qputenv("STANDIN_MODE", "silent");
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states.last().message, u"连接内核没有按时启动"_s); // ended here, not by itself
    // A core the controller ends itself leaves neither a process nor a core.pid behind.
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_FALSE(QFile::exists(vpn->pidFile()));
}

TEST_F(DesktopVpnTest, DisconnectDuringConnectingSilencesTheStart)
{
    qputenv("STANDIN_MODE", "silent");
    auto connecting = vpn->connect(kConfig, kLink);
    // Waits until the core has its configuration, so the disconnect lands in the middle of a start
    // and not before it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return vpn->coreRunning() && !recorded().isEmpty(); }, 5000));
    runTask(vpn->disconnect());
    runTask(std::move(connecting));
    QTest::qWait(int(fast().startTimeout.count()) + 200); // past the old start's time-out
    // Exactly one disconnected state: the time-out of the abandoned start must not add a second.
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    // A disconnect the user asked for is no failure, so it carries no reason.
    EXPECT_FALSE(states.last().message);
}

TEST_F(DesktopVpnTest, RefusedLinkEndsTheStartWithoutACore)
{
    // The chosen link is a good one; a single unsupported link elsewhere in the configuration is
    // enough to refuse the start.
    runTask(vpn->connect(configFor({kLink, u"tuic://pw@127.0.0.1:443#t"_s}), kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states.last().message, u"电脑版还不支持 tuic 线路"_s);
    // The link is refused before any core gets a configuration, so there is no record.
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_FALSE(vpn->coreRunning());
}

TEST_F(DesktopVpnTest, MissingCoreSaysReinstall)
{
    EXPECT_EQ(vpn->missingCoreFolder(), QString()) << "the core is in place";
    QFile::remove(vpn->coreExecutable());
    EXPECT_EQ(vpn->missingCoreFolder(), coreDir) << "said before any connect";
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states.last().message, u"找不到连接内核，请重新安装"_s);
    // prepare() fails as well, and its reason names the folder to fill, while the message of a
    // connect asks for a reinstall. The version is an empty string, not an error.
    EXPECT_FALSE(runTask(vpn->prepare()));
    EXPECT_EQ(vpn->notPreparedReason(), u"没有找到连接内核：请把 xray 放到 %1"_s.arg(coreDir));
    EXPECT_EQ(runTask(vpn->coreVersion()), QString());
}

TEST_F(DesktopVpnTest, CoreThatIgnoresTerminationIsKilled)
{
    qputenv("STANDIN_MODE", "stubborn");
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_EQ(vpn->lastState().status, Status::connected);
    // Read before the disconnect, which removes the file the id comes from.
    const QString pid = QString::number(corePidIn(dataDir));
    runTask(vpn->disconnect());
    // A child that has ended but has not been waited for still has its /proc entry, so this checks
    // that the core was both killed and reaped.
    EXPECT_FALSE(QFile::exists(u"/proc/"_s + pid));
    EXPECT_EQ(vpn->lastState(), TunnelState::disconnected());
}

TEST_F(DesktopVpnTest, CoreThatDiesWhileConnectedReportsIt)
{
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    // Killed from outside, so the controller meets an end it did not ask for.
    QProcess::execute(u"kill"_s, {u"-KILL"_s, QString::number(corePidIn(dataDir))});
    ASSERT_TRUE(waitForStates(3));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::connected, Status::disconnected}));
    EXPECT_TRUE(states.last().message);
    EXPECT_TRUE(QFile::exists(vpn->pidFile())); // left for the next prepare
    // The recorded process is gone, so prepare() has nothing to end and just clears the file.
    EXPECT_TRUE(runTask(vpn->prepare()));
    EXPECT_FALSE(QFile::exists(vpn->pidFile()));
}

TEST_F(DesktopVpnTest, TheMarkerRecordsTheCoresIdStartAndFile)
{
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_EQ(vpn->lastState().status, Status::connected);
    QFile marker(vpn->pidFile());
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    const QStringList parts = QString::fromUtf8(marker.readAll()).split(u'\n');
    // Three lines without a newline at the end, which would make a fourth, empty part.
    ASSERT_EQ(parts.size(), 3);
    const auto identity = platform::identifyProcess(parts[0].toLongLong());
    ASSERT_TRUE(identity);
    EXPECT_EQ(parts[1], identity->started);
    // Without this, two empty start times would pass as equal.
    EXPECT_FALSE(parts[1].isEmpty());
    EXPECT_EQ(parts[2], QFileInfo(vpn->coreExecutable()).canonicalFilePath());
}

// Processes that run the file at `program` now.
QList<qint64> processesRunning(const QString &program)
{
    QList<qint64> found;
    // The file must exist, since a missing one has an empty canonical path. The links in /proc
    // hold resolved paths, hence the canonical form.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    for (const QString &entry : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        // Entries without a number are not processes. If the file of a running program is
        // replaced, its link target changes, so this finds only processes of the file that is
        // there now.
        if (isNumber && QFileInfo(u"/proc/%1/exe"_s.arg(pid)).symLinkTarget() == wanted && processRunning(pid))
            found.append(pid);
    }
    return found;
}

// A core that cannot be recorded in core.pid is ended before it is given its configuration, and the
// connect ends with why; an earlier core.pid stays byte for byte.
TEST_F(DesktopVpnTest, ACoreThatCannotBeRecordedIsEndedAndTheConnectSaysWhy)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "a small disk needs root";
    const QString smallData = disk.filePath(u"data"_s);
    vpn = std::make_unique<DesktopVpn>(coreDir, smallData, fast());
    vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
    // The new controller also delivers its current state first; it is waited for and dropped as in
    // SetUp.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !states.isEmpty(); }, 2000));
    states.clear();
    ASSERT_TRUE(QDir().mkpath(smallData));
    const QByteArray earlier = "123456\n2026-12-15T07:00:00\n/old/xray";
    {
        // The inner block closes the file, and so writes it out, before the disk is filled.
        QFile file(vpn->pidFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    disk.fill(4096); // room for the core's lock, none for core.pid

    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states.last().message, u"记不下连接内核（core.pid）：磁盘满了（No space left on device）"_s);
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_TRUE(recorded().isEmpty()) << "the core was never given its configuration";
    EXPECT_TRUE(spinUntil([&] { return processesRunning(vpn->coreExecutable()).isEmpty(); }));
    QFile file(vpn->pidFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), earlier);
    // Neither a half-written file nor a lock is left beside the earlier core.pid.
    EXPECT_EQ(QDir(smallData).entryList(QDir::Files | QDir::Hidden), QStringList{u"core.pid"_s});

    // With room again the same controller connects, so the failed try kept nothing that blocks the
    // next one.
    disk.release();
    QFile::remove(vpn->pidFile());
    states.clear();
    runTask(vpn->connect(kConfig, kLink));
    EXPECT_EQ(vpn->lastState().status, Status::connected);
}

TEST_F(DesktopVpnTest, AFolderInThePlaceOfCorePidEndsTheConnectWithWhy)
{
    // Makes a folder at the very path of core.pid, so no file can be written there. prepare()
    // accepts it and leaves it in place.
    ASSERT_TRUE(QDir().mkpath(vpn->pidFile()));
    EXPECT_TRUE(runTask(vpn->prepare()));
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states.last().message, u"记不下连接内核（core.pid）：那里是一个文件夹（Is a directory）"_s);
    EXPECT_FALSE(vpn->coreRunning());
    EXPECT_TRUE(spinUntil([&] { return processesRunning(vpn->coreExecutable()).isEmpty(); }));
    EXPECT_TRUE(QFileInfo(vpn->pidFile()).isDir());
}

TEST_F(DesktopVpnTest, ALeftoverIsEndedOnlyWhenIdStartAndFileAllMatch)
{
    // idAlone writes just the process id; recorded adds the true start time and the core's path;
    // otherStart adds a start time with an extra "1", which can never match the process.
    enum class Marker { idAlone, recorded, otherStart };
    const struct
    {
        const char *name;
        QString program;      // what runs under the recorded id
        bool replaceCoreFile; // the core's file is replaced after it started (an update)
        Marker marker;
        bool ended;
    } cases[] = {
        {"the core, earlier marker form", vpn->coreExecutable(), false, Marker::idAlone, true},
        {"the core, its file replaced since", vpn->coreExecutable(), true, Marker::recorded, true},
        {"the core, file replaced, earlier marker form", vpn->coreExecutable(), true, Marker::idAlone, true},
        {"a later process of the same file", vpn->coreExecutable(), false, Marker::otherStart, false},
        {"a foreign program named like the core", root.filePath(u"elsewhere/"_s + platform::coreFileName()), false,
         Marker::idAlone, false},
        {"a program that has since taken the id", u"/bin/sleep"_s, false, Marker::idAlone, false},
    };
    QDir().mkpath(root.filePath(u"elsewhere"_s));
    // Fills the program of the fifth row, so the index must follow the table when rows are moved.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(STAND_IN_CORE), cases[4].program));
    qputenv("STANDIN_MODE", "silent");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess process;
        process.start(c.program, c.program == u"/bin/sleep"_s ? QStringList{u"30"_s}
                                                               : QStringList{u"run"_s, u"-c"_s, u"stdin:"_s});
        ASSERT_TRUE(process.waitForStarted());
        const auto identity = platform::identifyProcess(process.processId());
        ASSERT_TRUE(identity);
        if (c.replaceCoreFile) {
            // Removing and installing again puts a new file at the same path while the process
            // goes on running the old one.
            ASSERT_TRUE(QFile::remove(vpn->coreExecutable()));
            ASSERT_TRUE(installStandInCore(coreDir));
        }
        QByteArray marker = QByteArray::number(process.processId());
        if (c.marker != Marker::idAlone)
            marker += '\n' + identity->started.toUtf8() + (c.marker == Marker::otherStart ? "1" : "") + '\n'
                + QFileInfo(vpn->coreExecutable()).canonicalFilePath().toUtf8();
        QDir().mkpath(dataDir);
        QFile file(vpn->pidFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marker);
        file.close();

        EXPECT_TRUE(runTask(vpn->prepare()));
        // The file is cleared in every case, also when the process is spared, as it then describes
        // no leftover.
        EXPECT_FALSE(QFile::exists(vpn->pidFile()));
        // An ended process gets up to 5 seconds to go; a spared one must still be running after
        // 200 ms, when the wait gives false.
        EXPECT_EQ(process.waitForFinished(c.ended ? 5000 : 200), c.ended);
        process.kill();
        process.waitForFinished();
    }

    // A file whose content is no process id is cleared like the others, and prepare() still
    // succeeds.
    QFile file(vpn->pidFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a number");
    file.close();
    EXPECT_TRUE(runTask(vpn->prepare()));
    EXPECT_FALSE(QFile::exists(vpn->pidFile()));
}

TEST_F(DesktopVpnTest, ACoreThatAnotherProgramRunsIsNoLeftover)
{
    // Another controller on the same data folder stands for another program: it holds the core.
    DesktopVpn other(coreDir, dataDir, fast());
    runTask(other.connect(kConfig, kLink));
    ASSERT_EQ(other.lastState().status, Status::connected);
    const qint64 core = corePidIn(dataDir);

    EXPECT_TRUE(runTask(vpn->prepare()));
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_TRUE(waitForStates(2));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::disconnected}));
    EXPECT_EQ(states[1].message, coreInUseMessage());
    // The running core and its record must survive both the prepare and the refused connect.
    EXPECT_TRUE(QFile::exists(u"/proc/%1"_s.arg(core)));
    EXPECT_EQ(corePidIn(dataDir), core);

    // Once the other controller lets go of the core, the same connect succeeds.
    runTask(other.shutdown());
    states.clear();
    runTask(vpn->connect(kConfig, kLink));
    EXPECT_EQ(vpn->lastState().status, Status::connected);
}

TEST_F(DesktopVpnTest, PauseReconnectsByItselfAfterItsMinutes)
{
    runTask(vpn->connect(kConfig, kLink));
    const QDateTime before = QDateTime::currentDateTime();
    runTask(vpn->pause(15)); // 15 "minutes" of 40 ms
    ASSERT_TRUE(waitForStates(3));
    EXPECT_EQ(states[2].status, Status::paused);
    EXPECT_EQ(states[2].link, kLink);
    ASSERT_TRUE(states[2].resumeAt);
    // The end lies at least 600 ms after a time taken before the pause began.
    EXPECT_GE(before.msecsTo(*states[2].resumeAt), 15 * 40);
    EXPECT_FALSE(vpn->coreRunning());
    // States four and five come without a further call from the test.
    ASSERT_TRUE(waitForStates(5, 5000));
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::connected, Status::paused, Status::connecting,
                                 Status::connected}));
}

TEST_F(DesktopVpnTest, ResumeAndDisconnectCancelThePause)
{
    runTask(vpn->pause(1));
    QTest::qWait(100);
    EXPECT_TRUE(states.isEmpty()); // no connection yet: nothing to pause

    runTask(vpn->connect(kConfig, kLink));
    runTask(vpn->pause(5));
    runTask(vpn->resume());
    // The pause would have ended after 200 ms; a timer still alive would show as an extra
    // connecting state.
    QTest::qWait(5 * 40 + 300); // past the pause's end
    EXPECT_EQ(statuses(), (QList{Status::connecting, Status::connected, Status::paused, Status::connecting,
                                 Status::connected}));

    states.clear();
    runTask(vpn->pause(5));
    runTask(vpn->disconnect());
    QTest::qWait(5 * 40 + 300);
    EXPECT_EQ(statuses(), (QList{Status::paused, Status::disconnected}));
    EXPECT_FALSE(vpn->coreRunning());
}

// A 15-minute pause ends at its wall-clock end after a sleep (the steady clock stood still) or a
// clock set forward; a clock set back does not stretch it.
TEST_F(DesktopVpnTest, APauseEndsOnTheWallClockAfterSleepOrAClockJump)
{
    struct Case
    {
        const char *name;
        // How far the test moves each clock during the pause. After an hour's sleep the wall clock
        // is 60 minutes on and the steady one has not moved.
        std::chrono::minutes wallMoves;
        std::chrono::minutes steadyMoves;
        std::chrono::milliseconds pauseCheck; // 1 h: only the wake looks
        bool wake;
    };
    const std::vector<Case> cases{
        {"slept an hour, told by the wake", 60min, 0min, 1h, true},
        {"slept an hour, found by the check", 60min, 0min, 20ms, false},
        {"clock set forward past the end", 20min, 1min, 20ms, false},
        {"clock set back an hour", -60min, 1min, 20ms, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<SetClock>();
        VpnTimings timings = fast();
        // A full minute, because the clocks here are set by hand and pause(15) should mean 15
        // minutes on them.
        timings.minute = 1min;
        timings.pauseCheck = c.pauseCheck;
        timings.clock = clock;
        // The previous controller lets go of its core before another takes over the same folders.
        runTask(vpn->shutdown());
        vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, timings);
        platform::SystemEvents events;
        vpn->listenTo(&events);

        runTask(vpn->connect(kConfig, kLink));
        runTask(vpn->pause(15));
        ASSERT_EQ(vpn->lastState().status, Status::paused);
        const auto told = vpn->lastState().resumeAt;
        EXPECT_EQ(told, clock->wall.addSecs(15 * 60));
        clock->wall = clock->wall.addSecs(std::chrono::seconds(c.wallMoves).count());
        clock->still += c.steadyMoves;
        if (c.wake)
            Q_EMIT events.woke();
        if (c.wallMoves < 0min) {
            // Told again with the end that holds now, and ended once the pause's length has run.
            ASSERT_TRUE(spinUntil([&] { return vpn->lastState().resumeAt != told; }));
            EXPECT_EQ(vpn->lastState().status, Status::paused);
            // One of the 15 minutes has run on the steady clock, so the new end is 14 minutes from
            // the wall time that holds now, not from the old one.
            EXPECT_EQ(vpn->lastState().resumeAt, clock->wall.addSecs(14 * 60));
            clock->still += 14min;
        }
        ASSERT_TRUE(spinUntil([this] { return vpn->lastState().status == Status::connected; }));
        EXPECT_TRUE(vpn->coreRunning());
    }
}

TEST_F(DesktopVpnTest, TrafficGivesNoneUnlessConnectedWithGoodCounters)
{
    qputenv("STANDIN_MODE", "silent");
    auto connecting = vpn->connect(kConfig, kLink);
    ASSERT_TRUE(QTest::qWaitFor([this] { return vpn->coreRunning(); }, 5000));
    auto sample = vpn->traffic();
    EXPECT_TRUE(sample.isReady()); // answered at once, without a request
    EXPECT_FALSE(QCoro::waitFor(sample));
    runTask(vpn->disconnect());
    runTask(std::move(connecting));

    qputenv("STANDIN_MODE", "run");
    // The counters in it are good; the padding alone already reaches the bound, so the body is
    // refused for its length.
    const QByteArray tooLong = R"({"pad":")" + QByteArray(settings::maxMetricsBytes, 'x')
        + R"(","stats":{"inbound":{"tun-in":{"downlink":5,"uplink":7}}}})";
    // A counter that is absent, a body that is not JSON, a fraction in place of a whole number,
    // and a body over the bound: each gives no traffic although the tunnel is up.
    for (const QByteArray &body : {QByteArray(R"({"stats":{"inbound":{"tun-in":{"downlink":5}}}})"), QByteArray("not json"),
                                   QByteArray(R"({"stats":{"inbound":{"tun-in":{"downlink":5,"uplink":1.5}}}})"), tooLong}) {
        qputenv("STANDIN_METRICS", body);
        // Connecting while connected starts a new core, which is how each body set in the
        // environment takes effect.
        runTask(vpn->connect(kConfig, kLink));
        ASSERT_EQ(vpn->lastState().status, Status::connected);
        EXPECT_FALSE(runTask(vpn->traffic())) << body.left(40).toStdString();
    }
    qputenv("STANDIN_METRICS", R"({"stats":{"inbound":{"tun-in":{"downlink":5,"uplink":7}}}})");
    runTask(vpn->connect(kConfig, kLink));
    EXPECT_EQ(runTask(vpn->traffic()), (Traffic{5, 7}));

    qunsetenv("STANDIN_METRICS");
    qputenv("STANDIN_MODE", "nometrics");
    runTask(vpn->connect(kConfig, kLink));
    ASSERT_EQ(vpn->lastState().status, Status::connected);
    EXPECT_FALSE(runTask(vpn->traffic()));
}

TEST_F(DesktopVpnTest, VersionUrlsAndHandoff)
{
    EXPECT_EQ(runTask(vpn->coreVersion()), u"1.8.24"_s);
    EXPECT_FALSE(runTask(vpn->openUrl(u"http://example.com"_s)));
    EXPECT_FALSE(runTask(vpn->openUrl(u"file:///etc/passwd"_s)));
    const DebugHandoff handoff = runTask(vpn->takeDebugHandoff());
    EXPECT_TRUE(handoff.connect.isEmpty() && handoff.feed.isEmpty() && handoff.lines.isEmpty());
}

TEST_F(DesktopVpnTest, SubscribersGetTheCurrentStateFirstThenEveryStateInOrder)
{
    runTask(vpn->connect(kConfig, kLink));
    QObject late;
    QList<TunnelState> seen;
    vpn->states(&late, [&seen](const TunnelState &state) { seen.append(state); });
    EXPECT_TRUE(seen.isEmpty()); // delivered in a later turn
    runTask(vpn->disconnect());
    ASSERT_TRUE(QTest::qWaitFor([&seen] { return seen.size() >= 2; }, 2000));
    EXPECT_EQ(seen[0].status, Status::connected);
    EXPECT_TRUE(seen[0].connectedAt);
    EXPECT_EQ(seen[1], TunnelState::disconnected());
    // The early subscriber has connecting, connected, disconnected and the late one connected,
    // disconnected; from the disconnect on both lists must agree.
    EXPECT_EQ(states.mid(2), seen.mid(1));
}

TEST_F(DesktopVpnTest, LineBookFile)
{
    // Without a file the book reads as an empty object, not as an error.
    EXPECT_EQ(runTask(vpn->loadLines()), u"{}"_s);
    runTask(vpn->saveLines(u"{\"a\":\"东京\"}"_s));
    // The second text is shorter than the first, so remains of the earlier one would show. Its
    // trailing spaces prove that the text is stored as given, without being parsed.
    runTask(vpn->saveLines(u"{}"_s + QString(3, u' ')));
    EXPECT_EQ(runTask(vpn->loadLines()), u"{}   "_s);
    EXPECT_TRUE(QFile::exists(QDir(dataDir).filePath(u"lines.json"_s)));

    // The data folder would lie below a path that the next line makes a plain file, so it cannot
    // be created and the save throws.
    DesktopVpn blocked(coreDir, QDir(recordFile).filePath(u"below-a-file"_s), fast());
    QFile(recordFile).open(QIODevice::WriteOnly);
    EXPECT_THROW(runTask(blocked.saveLines(u"{}"_s)), std::runtime_error);
}

TEST_F(DesktopVpnTest, TheAppReadsTheBookOnlyAfterACommandsWriteAndThenHoldsTheFolder)
{
    // The folder has to exist before a lock file can be made in it.
    ASSERT_TRUE(ensureDataFolder(dataDir));
    QLockFile command(bookLockFile(dataDir)); // a dorvika-cli command in its read-modify-write
    ASSERT_TRUE(command.tryLock(0));
    vpn->holdDataFolder();
    auto loading = vpn->loadLines();
    // The load must stay pending for as long as the lock is held; the folder already counts as in
    // use by the app during that wait.
    EXPECT_FALSE(spinUntil([&] { return loading.isReady(); }, 100ms));
    EXPECT_TRUE(appRunsOn(dataDir));
    // Written while the lock is held. The pending load has to return this text, which proves that
    // it read only after the unlock.
    ASSERT_TRUE(writeLinesFile(dataDir, u"{\"onboarded\":true}"_s));
    command.unlock();
    EXPECT_EQ(runTask(std::move(loading)), u"{\"onboarded\":true}"_s);

    vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, fast()); // the app has ended
    EXPECT_FALSE(appRunsOn(dataDir));
}

TEST_F(DesktopVpnTest, AnAppClosedWhileACommandHoldsTheBookEndsCleanlyAndAFolderInItsPlaceIsNoCommand)
{
    ASSERT_TRUE(ensureDataFolder(dataDir));
    QLockFile command(bookLockFile(dataDir));
    ASSERT_TRUE(command.tryLock(0));
    vpn->holdDataFolder();
    auto loading = vpn->loadLines();
    ASSERT_TRUE(spinUntil([&] { return appRunsOn(dataDir); }, 2s));
    // Destroys the old controller while its load is still waiting; the task itself lives on in
    // `loading` and must still come to an end.
    vpn = std::make_unique<DesktopVpn>(coreDir, dataDir, fast()); // the window was closed meanwhile
    EXPECT_FALSE(appRunsOn(dataDir));
    command.unlock();
    EXPECT_EQ(runTask(std::move(loading)), QString()); // nothing was read
    ASSERT_TRUE(writeLinesFile(dataDir, u"{\"onboarded\":true}"_s));

    // A folder where lines.lock belongs holds nothing: the app reads the book without waiting for it.
    ASSERT_TRUE(QDir().mkpath(bookLockFile(dataDir)));
    vpn->holdDataFolder();
    // Bounded to 5 seconds, so a wait for the folder as if it were a held lock fails the test.
    EXPECT_EQ(runTask(vpn->loadLines(), 5s), u"{\"onboarded\":true}"_s);
    EXPECT_TRUE(appRunsOn(dataDir));
}

TEST(DesktopVpnFolders, ForThisComputer)
{
    qputenv("LOCALAPPDATA", "/tmp/local-app-data");
    auto vpn = DesktopVpn::forThisComputer();
    // Unset at once, so the last check runs without the variable and covers the other way of
    // finding the data folder.
    qunsetenv("LOCALAPPDATA");
    EXPECT_EQ(vpn->dataDir, u"/tmp/local-app-data/Dorvika"_s);
    EXPECT_EQ(vpn->coreDir, QDir(QCoreApplication::applicationDirPath()).filePath(u"core"_s));
    EXPECT_EQ(vpn->productName, u"Brassvane"_s);
    EXPECT_EQ(vpn->lastState(), TunnelState::disconnected());
    EXPECT_TRUE(DesktopVpn::forThisComputer()->dataDir.endsWith(u"/Dorvika"_s));
}

} // namespace
