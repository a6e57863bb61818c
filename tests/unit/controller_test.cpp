// AppController over a real DesktopVpn running the stand-in core, with loopback listeners for the
// probes and a loopback HTTPS panel and feed.
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "platform/folders.h"

#include "black_hole.h"
#include "fast_timings.h"
#include "https_test_server.h"
#include "qt_printers.h"
#include "run_task.h"
#include "small_disk.h"
#include "stand_in.h"
#include "test_certificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A platform controller whose saves write the file in two halves with a pause between, as a slow
// disk would: two writes that overlap would leave the halves of two books mixed.
class SlowSaveVpn : public DesktopVpn
{
public:
    using DesktopVpn::DesktopVpn;
    // Counts the saveLines calls between their start and their end. The increment comes before the
    // first suspension, so a second call that starts during the pause of another sees 2.
    // mostWritesAtOnce keeps the highest value reached, which a test can still read once the
    // writes are over.
    int writesRunning = 0;
    int mostWritesAtOnce = 0;

    // The text is cut by UTF-8 bytes, not characters: 7 bytes go out as 3 and then 4. The cut may
    // fall inside a character, which does no harm because the append puts the same bytes back
    // together.
    QCoro::Task<> saveLines(QString text) override
    {
        // A test that starts from an empty book has no data folder yet, and QFile does not create
        // one.
        QDir().mkpath(dataDir);
        ++writesRunning;
        mostWritesAtOnce = std::max(mostWritesAtOnce, writesRunning);
        {
            // The inner block closes the file before the pause, so the first half has left the
            // program when another write gets its chance. A second write at that point would
            // truncate the file, and both second halves would then be appended to it.
            QFile file(linesFilePath(dataDir));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(text.toUtf8().first(text.toUtf8().size() / 2));
        }
        // Awaiting a timer gives control back to the event loop, which is what lets another save
        // start here. A blocking sleep would hold the loop, and an overlap could not show.
        QTimer pause;
        pause.start(20ms);
        co_await pause;
        {
            QFile file(linesFilePath(dataDir));
            file.open(QIODevice::WriteOnly | QIODevice::Append);
            file.write(text.toUtf8().mid(text.toUtf8().size() / 2));
        }
        --writesRunning;
    }
};

// A platform controller that delivers a debug hand-off, as a debug build on a phone would.
class HandoffVpn : public DesktopVpn
{
public:
    using DesktopVpn::DesktopVpn;
    // Filled in by the test after make() and before start(), since make() builds the object itself
    // and hands back a pointer to it.
    DebugHandoff handoff;
    QCoro::Task<DebugHandoff> takeDebugHandoff() override { co_return handoff; }
};

// Runs a real AppController against local servers and a core process. A test first describes its
// lines with reachable() and unreachable() and sets the panel's answers, then starts through
// startWith(), or through make() when it needs to act before start(). The receiver and the
// recorded states are declared after the controller and would be destroyed before it, so TearDown
// resets the controller while both still exist.
class ControllerTest : public testing::Test
{
protected:
    // Declared first because the paths below are built from it. Being first also makes it the last
    // to be destroyed, so the folder outlives the controller and the servers.
    QTemporaryDir root;
    QString coreDir = root.filePath(u"core"_s);
    // SetUp does not create this folder: a missing one is the first-run case. A test may point it
    // elsewhere, but before make(), which passes the path on.
    QString dataDir = root.filePath(u"data"_s);
    QString recordFile = root.filePath(u"record.json"_s);
    HttpsTestServer panel{TestCertificates::get().signedByAuthority};
    // Keeps the ports of reachable() open until the test ends. The order is that of the calls, so
    // a test can close the listener of a given line by its index.
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    // Not owned: the object belongs to the controller. Whoever resets the controller must set this
    // to null as well, or TearDown would call shutdown() on a destroyed object.
    DesktopVpn *vpn = nullptr;
    std::unique_ptr<AppController> controller;
    QObject receiver;
    QList<TunnelState> states; // every state the platform controller sent, in order
    // Counts the changed signals across restarts, since restartWith() does not clear it. Tests
    // therefore compare it with a value they took earlier.
    int notifications = 0;

    // The panel and the subscription servers use certificates signed by the test authority, so
    // that authority has to be named for both. Feed and member centre are left out here; a test
    // that needs the feed passes its own configuration to refreshFeed().
    ControllerOptions options() const
    {
        ControllerOptions o;
        o.panel = PanelApi{panel.url().toString()};
        o.panel.authorities = QList<QSslCertificate>{TestCertificates::get().authority};
        o.panel.timeout = 2s;
        o.feedConfig = std::nullopt;
        o.memberCentreUrl = QString();
        // Bounds how long a probe into a BlackHole can last. Several tests act while such a probe
        // is still open, so a much shorter limit would close the window they need, and a longer
        // one slows each of them.
        o.probeTimeout = 300ms;
        o.feedTimeout = 2s;
        o.subscriptionAuthorities = QList<QSslCertificate>{TestCertificates::get().authority};
        o.subscriptionTimeout = 2s;
        return o;
    }

    void SetUp() override
    {
        ASSERT_TRUE(installStandInCore(coreDir));
        // The core is a child process and takes this from the environment it inherits, so it has
        // to be set before a core starts.
        qputenv("STANDIN_RECORD", recordFile.toUtf8());
    }

    void TearDown() override
    {
        // The shutdown has to run to its end before the reset below, which destroys the object
        // that is being shut down.
        if (vpn)
            runTask(vpn->shutdown());
        controller.reset();
        // The environment belongs to the whole process: a mode left set here would change how the
        // core behaves in the tests that follow.
        for (const char *name : {"STANDIN_MODE", "STANDIN_RECORD", "STANDIN_VERSION"})
            qunsetenv(name);
    }

    // Builds the platform controller and the AppController over it, but starts nothing, so a test
    // can still connect to signals or fill in a hand-off. The raw pointer is taken before the
    // move, because the unique_ptr is empty afterwards.
    template<typename V = DesktopVpn>
    V *make(ControllerOptions o)
    {
        auto owned = std::make_unique<V>(coreDir, dataDir, fastTimings());
        V *raw = owned.get();
        vpn = raw;
        // Subscribed before the AppController exists, so states sent while it is built or started
        // are recorded too.
        vpn->states(&receiver, [this](const TunnelState &state) { states.append(state); });
        controller = std::make_unique<AppController>(std::move(owned), std::move(o));
        QObject::connect(controller.get(), &AppController::changed, &receiver, [this] { ++notifications; });
        return raw;
    }
    template<typename V = DesktopVpn>
    V *make()
    {
        return make<V>(options());
    }

    // Starts with `book` as the saved file (none: no file).
    void startWith(const std::optional<LineBook> &book)
    {
        // A controller the test has already made is kept, which leaves the test free to choose its
        // options or its platform class first.
        if (!controller)
            make();
        if (book) {
            // Must be on disk before start(), which reads it. Without a book an existing file is
            // left alone, so that case counts on an empty data folder.
            ASSERT_TRUE(writeLinesFile(dataDir, book->encode()));
        }
        // This returns after the first measurement and the refresh of a signed-in account, so
        // tests may look at latencies and at the member's lines right after startWith().
        runTask(controller->start());
        ASSERT_TRUE(controller->ready());
        // The first state arrives through the event loop. Waiting for it here keeps it from
        // turning up in the middle of a test that looks at the states.
        spinUntil([this] { return !states.isEmpty(); });
    }

    // A line to a loopback listener that accepts: its probe succeeds.
    Line reachable(const QString &name)
    {
        auto server = std::make_unique<QTcpServer>();
        // Port 0 lets the system pick a free port, so the real number can be read only after
        // listen() has succeeded.
        EXPECT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QTcpServer *raw = server.get();
        // The connection is established before it is handed over here, so dropping it at once does
        // not spoil the probe. Taking the sockets out also keeps them from piling up in the
        // server's queue over repeated measurements.
        QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
            while (QTcpSocket *socket = raw->nextPendingConnection())
                socket->deleteLater();
        });
        const quint16 port = raw->serverPort();
        listeners.push_back(std::move(server));
        // The size is read after the push, so the tags run r1, r2 and so on, and two reachable
        // lines never share a link.
        return Line{name, loopbackLink(port, u"r%1"_s.arg(listeners.size())), std::nullopt, false};
    }

    // A line to a closed loopback port: its probe fails at once.
    static Line unreachable(const QString &name)
    {
        return Line{name, loopbackLink(closedPort(), u"u"_s + name), std::nullopt, false};
    }

    // Routing flags, choice and account stay as in the empty book; a test that needs others adds
    // them with copyWith() or _member(). Marking the book as onboarded lets it stand for one that
    // has been in use.
    static LineBook bookOf(const QList<Line> &lines)
    {
        LineBook book = LineBook::empty().copyWith({.lines = lines, .onboarded = true});
        return book;
    }

    // Reads the file anew at each call, so comparing it with controller->book() shows whether
    // memory and disk agree.
    LineBook onDisk() const { return decodeStoredBook(readLinesFile(dataDir)); }

    // A new run of the program over the same data folder, with `book` saved.
    void restartWith(const LineBook &book)
    {
        // The order matters: shut down while the controller still owns the object, then reset,
        // then clear the pointer. startWith() makes a new controller only when it finds none.
        if (vpn)
            runTask(vpn->shutdown());
        controller.reset();
        vpn = nullptr;
        // startWith() waits until this list is not empty. States left from the previous run would
        // end that wait before the new run has sent one.
        states.clear();
        startWith(book);
    }

    // Looks at the present status, so it returns at once if that status already holds. A test that
    // expects a second connect has to count the recorded states instead, as the one for a switch
    // while connected does.
    bool waitFor(TunnelStatus status, std::chrono::milliseconds limit = 5s)
    {
        return spinUntil([this, status] { return controller->state().status == status; }, limit);
    }

    // Counts deliveries since make() or the last clear, not changes: a status sent twice counts
    // twice. Counting `connecting` tells how many times a connect was begun.
    int countOf(TunnelStatus status) const
    {
        return int(std::count_if(states.cbegin(), states.cend(), [status](const TunnelState &s) { return s.status == status; }));
    }

    // Gives an empty string when there is no record yet, so a check that some text is absent also
    // passes without a connect. Tests therefore connect first.
    QString recordedConfig() const
    {
        QFile file(recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object()[u"config"_s].toString();
    }

    // The assertions end this helper and not the test that called it; the caller goes on to its
    // own checks after a failure.
    void connectThrough(const Choice &choice)
    {
        ASSERT_EQ(runTask(controller->choose(choice)), ConnectOutcome::started);
        ASSERT_TRUE(waitFor(TunnelStatus::connected));
    }

    // A later call for the same target replaces the earlier answer, which is how a test lets the
    // panel refuse first and accept afterwards.
    void answerPanel(const QByteArray &target, int status, const QByteArray &body)
    {
        panel.setReplyFor(target, CannedReply{status, {{"Content-Type", "application/json"}}, body});
    }

    // A panel whose member has `links` in the subscription.
    void memberWith(const QStringList &links)
    {
        // The member's lines take two requests: getSubscribe answers with an address, and that
        // address answers with the links, one to a line. Both are on the same server, whose port
        // is known only at run time, so the address is built here rather than written into the
        // text.
        const QByteArray subscribe = panel.url(u"/sub"_s).toString().toUtf8();
        answerPanel("/api/v1/user/getSubscribe", 200,
                    R"({"data":{"plan":{"name":"Gold"},"u":1,"d":2,"transfer_enable":100,"subscribe_url":")" + subscribe
                        + R"("}})");
        panel.setReplyFor("/sub", CannedReply{200, {{"Content-Type", "text/plain"}}, links.join(u'\n').toUtf8()});
    }

    // The token is the one the login answers in these tests hand out, so a book made with it looks
    // like one left by a real sign-in.
    static Account accountA() { return Account{u"a@example.com"_s, u"token-a"_s}; }
};

using Status = TunnelStatus;

// ---- start-up ----

TEST_F(ControllerTest, StartsWithTheBookOnDiskOrTheEmptyBook)
{
    // Three files that should give the empty book and one real book. The last one matters as a
    // contrast: without it, a controller that ignored the file would pass too.
    struct Case
    {
        const char *what;
        std::optional<QByteArray> file;
        bool onboarded;
    };
    const std::vector<Case> cases{
        {"no file", std::nullopt, false},
        {"an array", "[]", false},
        {"not JSON", "{lines", false},
        {"an onboarded book", R"({"lines":[],"onboarded":true})", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the file of the case before, and the folder with it, so "no file" also covers
        // a data folder that does not exist.
        QDir(dataDir).removeRecursively();
        if (c.file) {
            QDir().mkpath(dataDir);
            QFile file(linesFilePath(dataDir));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        }
        // Set before start(), during which the controller asks the core for its version.
        qputenv("STANDIN_VERSION", "25.3.6");
        make();
        EXPECT_FALSE(controller->ready());
        runTask(controller->start());
        EXPECT_TRUE(controller->ready());
        EXPECT_TRUE(controller->book().lines.isEmpty());
        EXPECT_EQ(controller->book().onboarded, c.onboarded);
        EXPECT_EQ(controller->coreVersion(), u"25.3.6"_s);
        EXPECT_FALSE(controller->measuring());
        EXPECT_GT(notifications, 0);
        // Ended by hand rather than through restartWith(), which would write a valid book over the
        // file the next case is about.
        runTask(vpn->shutdown());
        controller.reset();
        vpn = nullptr;
        // Otherwise the signals of this case would satisfy the check for notifications in the next
        // one.
        notifications = 0;
    }
}

TEST_F(ControllerTest, AnUnreadableBookIsReportedNeverWrittenAndReadOnRetry)
{
    const QString path = linesFilePath(dataDir);
    // Reading a folder fails in a different way from a missing file. A missing file means a first
    // run and gives the empty book; this must not be taken for one, or the next save would replace
    // a book that is merely out of reach.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where lines.json should be
    make();
    runTask(controller->start());
    EXPECT_FALSE(controller->ready());
    ASSERT_TRUE(controller->loadFailure());
    EXPECT_EQ(controller->loadFailure()->file, path);
    EXPECT_FALSE(controller->loadFailure()->reason.isEmpty());
    EXPECT_GT(notifications, 0);
    EXPECT_TRUE(QFileInfo(path).isDir()); // nothing written over it

    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(writeLinesFile(dataDir, bookOf({unreachable(u"Tokyo"_s)}).encode()));
    // The same controller is started a second time, which is what a retry does. A success must
    // also clear the failure the first attempt left.
    runTask(controller->start());
    EXPECT_TRUE(controller->ready());
    EXPECT_FALSE(controller->loadFailure());
    EXPECT_EQ(controller->book().lines.size(), 1);
}

TEST_F(ControllerTest, ABookThatHoldsNoBookIsCopiedAsideAndTheUserToldOnce)
{
    // The front part is valid JSON with a line in it, but the text after the closing brace makes
    // the document as a whole invalid. The controller must not keep part of it: the book is empty,
    // and the bytes survive in the copy.
    const QByteArray junk = R"({"lines":[{"link":"vless://a@h:1"}]}garbage)";
    QDir().mkpath(dataDir);
    QFile file(linesFilePath(dataDir));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(junk);
    // QFile buffers, so the bytes are certain to be in the file only once it is closed.
    file.close();

    make();
    runTask(controller->load());
    ASSERT_TRUE(controller->ready());
    EXPECT_EQ(controller->book(), LineBook::empty());
    // The end of the copy's name differs from run to run, so it is found by pattern. Exactly one
    // is expected for one load.
    const QStringList copies = QDir(dataDir).entryList({u"lines.json.unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(dataDir).filePath(copies[0]);
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    ASSERT_TRUE(controller->notice());
    EXPECT_EQ(*controller->notice(), unreadableBookNotice(copy));
    EXPECT_TRUE(controller->notice()->contains(copy));

    runTask(controller->finishOnboarding()); // the first write over it
    EXPECT_TRUE(onDisk().onboarded);
    // The dismissal is expected to send exactly one signal, so the count is taken after the save
    // above, which may have sent its own.
    const int before = notifications;
    controller->dismissNotice();
    EXPECT_FALSE(controller->notice());
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(QDir(dataDir).entryList({u"lines.json.unreadable-*"_s}, QDir::Files), copies);
}

TEST_F(ControllerTest, ASignInThatCannotBeOpenedIsNoSignInAndTheUserIsAskedToSignInAgain)
{
    QTemporaryDir config;
    // Set before the book is encoded, because the key that protects the stored token is kept under
    // this folder. Encoding and loading must look in the same place for the replaced key to have
    // an effect.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const LineBook signedIn = bookOf({})._member(Account{u"me@example.com"_s, u"token"_s});
    ASSERT_TRUE(writeLinesFile(dataDir, encodeStoredBook(signedIn)));
    QFile key(config.filePath(u"Dorvika/token.key"_s)); // the key was lost and made anew
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    // A key of the right length but with other contents, so the key file itself loads and it is
    // the opening of the token that fails.
    key.write(QByteArray(32, 'n'));
    key.close();

    make();
    runTask(controller->load());
    // The temporary folder goes away at the end of this test, and the variable would go on naming
    // it in those that follow.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_FALSE(controller->book().account);
    EXPECT_EQ(controller->notice(), AccountError::loginExpiredError().message());
}

TEST_F(ControllerTest, WithoutACoreTheVersionIsEmpty)
{
    QFile::remove(QDir(coreDir).filePath(platform::coreFileName()));
    startWith(std::nullopt);
    EXPECT_EQ(controller->coreVersion(), QString());
}

TEST_F(ControllerTest, HandoffAddsSavesBeforeReadyThenConnectsTheLine)
{
    const Line first = reachable(u"Tokyo"_s);
    const Line second = reachable(u"Seoul"_s);
    const Line existing = reachable(u"Taipei"_s);
    // Saved without the onboarded flag, so finding it set later proves that the hand-off set it.
    ASSERT_TRUE(writeLinesFile(dataDir, LineBook::empty().copyWith({.lines = QList{existing}}).encode()));
    auto *handoff = make<HandoffVpn>();
    // The first field is the link to connect, the last the text to import. The link to connect is
    // the second one in that text, so choosing simply the first imported line would not pass.
    handoff->handoff = DebugHandoff{second.link, QString(), first.link + u"\n"_s + second.link};

    // Holds what the file contained at the first signal that found the controller ready. Were
    // readiness announced before the save, this would still be the book with one line and not
    // three.
    std::optional<LineBook> savedWhenReady;
    QObject::connect(controller.get(), &AppController::changed, &receiver, [&] {
        if (controller->ready() && !savedWhenReady)
            savedWhenReady = onDisk();
    });
    runTask(controller->start());

    ASSERT_TRUE(savedWhenReady);
    EXPECT_EQ(savedWhenReady->lines.size(), 3);
    EXPECT_TRUE(savedWhenReady->onboarded);
    const LineBook &book = controller->book();
    ASSERT_EQ(book.lines.size(), 3);
    EXPECT_EQ(book.lines[1].link, first.link);
    EXPECT_EQ(book.lines[2].link, second.link);
    EXPECT_EQ(book.choice, Choice(LineChoice{second.link}));
    ASSERT_TRUE(waitFor(Status::connected));
    EXPECT_EQ(controller->state().link, second.link);
    EXPECT_EQ(controller->latency().size(), 3); // measured after connecting
}

TEST_F(ControllerTest, HandoffWithAnUnusableLinkStillOnboardsAndConnectsThroughTheBook)
{
    for (const bool withLine : {true, false}) {
        SCOPED_TRACE(withLine);
        // The case before has saved a book in this folder; both rounds begin without it.
        QDir(dataDir).removeRecursively();
        const Line existing = reachable(u"Taipei"_s);
        ASSERT_TRUE(writeLinesFile(dataDir, LineBook::empty().copyWith({.lines = withLine ? QList{existing} : QList<Line>{}}).encode()));
        auto *handoff = make<HandoffVpn>();
        // The choice becomes the text without its surrounding blanks although it is no usable
        // link. As no line in the book has that link, the connect falls back to the lines there
        // are.
        handoff->handoff = DebugHandoff{u"  not-a-link "_s, QString(), QString()};
        // The first round connects, so its `connecting` state would otherwise be counted by the
        // check at the end of the second.
        states.clear();
        runTask(controller->start());

        EXPECT_TRUE(onDisk().onboarded);
        EXPECT_EQ(onDisk().lines.size(), withLine ? 1 : 0);
        EXPECT_EQ(controller->book().choice, Choice(LineChoice{u"not-a-link"_s}));
        if (withLine) {
            ASSERT_TRUE(waitFor(Status::connected));
            EXPECT_EQ(controller->state().link, existing.link);
        } else {
            // Gives a state that is still queued the chance to arrive before the check that none
            // did.
            QCoreApplication::processEvents();
            EXPECT_EQ(countOf(Status::connecting), 0); // noLine
        }
        runTask(vpn->shutdown());
        controller.reset();
        vpn = nullptr;
    }
}

TEST_F(ControllerTest, DisposedDuringAMeasurementFillsTheTableAndNotifiesNobody)
{
    BlackHole hole;
    const Line slow{u"Tokyo"_s, loopbackLink(hole.port(), u"slow"_s)};
    ASSERT_TRUE(writeLinesFile(dataDir, bookOf({slow}).encode()));
    make();
    // The task is kept and not run to its end: the probe into the black hole holds it open, which
    // leaves time to dispose of the controller in the middle of the measurement.
    auto starting = controller->start();
    ASSERT_TRUE(spinUntil([this] { return controller->measuring(); }));
    controller->dispose();
    const int before = notifications;
    // The run that was under way must still finish after dispose(). Its probe timed out, so the
    // line counts as measured, but without a latency.
    runTask(std::move(starting));
    EXPECT_FALSE(controller->measuring());
    EXPECT_TRUE(controller->measured(slow));
    EXPECT_EQ(controller->latencyOf(slow), std::nullopt);
    // A call made after dispose() must keep silent as well, not just the run that was already
    // going.
    runTask(controller->choose(AutoChoice{}));
    EXPECT_EQ(notifications, before);
}

// ---- saving ----

TEST_F(ControllerTest, OverlappingSavesWriteOneAtATimeEachOnTheBookTheOneBeforeLeft)
{
    auto *slowVpn = make<SlowSaveVpn>();
    const LineBook last = LineBook::empty().copyWith({.chinaDirect = false, .adBlock = true});
    // Both changes are asked for before either is written. If the second were worked out from the
    // book as it stood at the call, it would still have chinaDirect on and would undo the first;
    // `last` has both changes.
    auto a = controller->setChinaDirect(false);
    auto b = controller->setAdBlock(true);
    EXPECT_EQ(controller->book(), LineBook::empty()); // kept only once written
    runTask(std::move(a));
    runTask(std::move(b));
    EXPECT_EQ(slowVpn->mostWritesAtOnce, 1);
    EXPECT_EQ(controller->book(), last);
    // Compared as text: halves of two different books in one file would show here.
    EXPECT_EQ(readLinesFile(dataDir), last.encode());
}

TEST_F(ControllerTest, AFailedWriteReachesTheCallerKeepsNothingAndLaterSavesStillWrite)
{
    make();
    {
        // A file in the folder's place stops the write for any user, root included, which file
        // permissions would not do.
        QFile blocker(dataDir); // a file where the data folder should be: nothing can be written
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(runTask(controller->setChinaDirect(false)), platform::NotSaved);
    EXPECT_TRUE(controller->book().chinaDirect);

    QFile::remove(dataDir);
    runTask(controller->setAdBlock(true));
    // The expected book has adBlock alone. The chinaDirect change that failed must not slip into
    // the file with a later save.
    EXPECT_EQ(onDisk(), LineBook::empty().copyWith({.adBlock = true}));
}

// Every change of the book on a full disk: it fails with the reason, the book in memory stays as the
// file has it, the file stays byte for byte; with room again the same change goes through.
TEST_F(ControllerTest, OnAFullDiskEveryChangeFailsAndKeepsTheBookAsOnDisk)
{
    SmallDisk disk;
    if (!disk.available())
        GTEST_SKIP() << "no small disk here: it needs root";
    // Changed before the first restartWith(), so each controller in this test keeps its data on
    // the small disk.
    dataDir = disk.filePath(u"data"_s);
    answerPanel("/api/v1/passport/auth/login", 200, R"({"data":{"auth_data":"token-a"}})");
    memberWith({});
    const Line tokyo = reachable(u"东京 01"_s);
    const Line osaka = reachable(u"大阪 01"_s);
    // The change is a function because it runs twice per case, first on the full disk and then
    // with room. It looks up `controller` when it is called, so it acts on the one restartWith()
    // has just made.
    struct Case
    {
        const char *what;
        LineBook book;
        std::function<void()> change;
    };
    // Each book is chosen so that its change really alters it, as the check at the end of the loop
    // demands: "remove" needs the line to be there, and "sign-out" needs an account. "connect"
    // counts as a change too.
    const Case cases[] = {
        {"import", bookOf({tokyo}), [&] { runTask(controller->importText(osaka.link)); }},
        {"rename", bookOf({tokyo}), [&] { runTask(controller->rename(tokyo, u"新名字"_s)); }},
        {"place", bookOf({tokyo}), [&] { runTask(controller->place(tokyo, u"jp-osaka"_s)); }},
        {"remove", bookOf({tokyo}), [&] { runTask(controller->remove(tokyo)); }},
        {"routing switch", bookOf({tokyo}), [&] { runTask(controller->setAdBlock(true)); }},
        {"choose", bookOf({tokyo, osaka}), [&] { runTask(controller->choose(LineChoice{osaka.link})); }},
        {"connect", bookOf({tokyo}), [&] { runTask(controller->toggle()); }},
        {"sign-in", bookOf({tokyo}), [&] { runTask(controller->signIn(u"a@example.com"_s, u"pw"_s, false)); }},
        {"sign-out", bookOf({tokyo})._member(accountA()), [&] { runTask(controller->signOut()); }},
        {"finish onboarding", LineBook::empty(), [&] { runTask(controller->finishOnboarding()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left the disk in either condition, and restartWith() has to be
        // able to write its book.
        disk.release();
        restartWith(c.book);
        // The measurement is run to its end before the copies below are taken; one still going
        // would add latencies and signals that have nothing to do with the failed change.
        runTask(controller->measure());
        const LineBook before = controller->book();
        const QString saved = readLinesFile(dataDir);
        const auto latency = controller->latency();
        const int notified = notifications;

        disk.fill();
        // Caught by hand and not with EXPECT_THROW because the text of the message is checked as
        // well.
        try {
            c.change();
            ADD_FAILURE() << "no failure";
        } catch (const platform::NotSaved &error) {
            EXPECT_EQ(error.message(), u"没有保存：磁盘满了（No space left on device）"_s);
        }
        EXPECT_EQ(controller->book(), before);
        EXPECT_EQ(controller->latency(), latency);
        EXPECT_EQ(notifications, notified);
        EXPECT_EQ(readLinesFile(dataDir), saved);
        // This matters for "choose" and "connect": when the book cannot be saved, no tunnel may be
        // started either.
        EXPECT_EQ(controller->state().status, Status::disconnected);

        disk.release();
        // The same call on the same controller, which shows that the failure has left nothing
        // behind that blocks a later save.
        c.change();
        EXPECT_NE(controller->book(), before);
        EXPECT_EQ(onDisk(), controller->book());
    }
    // The disk is a local of this test and is gone before TearDown runs, so what still works on it
    // has to be stopped here.
    runTask(vpn->shutdown());
}

// ---- connect flow ----

TEST_F(ControllerTest, EmptyBookAnswersNoLineAndStillSavesTheChoice)
{
    startWith(std::nullopt);
    // The choice is kept although there is nothing to connect to, so it can take effect once lines
    // arrive.
    EXPECT_EQ(runTask(controller->choose(CountryChoice{u"JP"_s})), ConnectOutcome::noLine);
    EXPECT_EQ(onDisk().choice, Choice(CountryChoice{u"JP"_s}));
    EXPECT_EQ(runTask(controller->toggle()), ConnectOutcome::noLine);
    EXPECT_EQ(countOf(Status::connecting), 0);
}

TEST_F(ControllerTest, WithoutTheCoreExecutableTheRequestIsDenied)
{
    startWith(bookOf({unreachable(u"Tokyo"_s)}));
    // Removed after the start, so it is the connect request that finds the core missing. The
    // choice is still saved, but no country is added to the recent ones, as nothing was connected.
    QFile::remove(QDir(coreDir).filePath(platform::coreFileName()));
    EXPECT_EQ(runTask(controller->choose(CityChoice{u"jp-tokyo"_s})), ConnectOutcome::denied);
    EXPECT_EQ(onDisk().choice, Choice(CityChoice{u"jp-tokyo"_s}));
    EXPECT_TRUE(controller->book().recent.isEmpty());
    EXPECT_EQ(countOf(Status::connecting), 0);
}

TEST_F(ControllerTest, CountryWithoutLinesConnectsThroughTheFastestLineAndRecordsItsCountry)
{
    const Line failing = unreachable(u"Tokyo"_s);
    const Line fast = reachable(u"Hong Kong"_s);
    startWith(bookOf({failing, fast}));
    // There is no US line, so the plan falls back to the whole book, where the line with a latency
    // goes before the one whose probe failed. The recent list gets HK, where the tunnel really
    // leaves, while the choice stays US.
    connectThrough(CountryChoice{u"US"_s});
    EXPECT_EQ(controller->state().link, fast.link);
    EXPECT_EQ(controller->book().recent, QStringList{u"HK"_s});
    EXPECT_EQ(onDisk().recent, QStringList{u"HK"_s});
    EXPECT_EQ(controller->book().choice, Choice(CountryChoice{u"US"_s}));
}

TEST_F(ControllerTest, FirstLineWithoutAPlaceConnectsAndRecordsNothing)
{
    startWith(bookOf({reachable(u"Atlantis"_s)}));
    connectThrough(AutoChoice{});
    EXPECT_TRUE(controller->book().recent.isEmpty());
}

TEST_F(ControllerTest, SameChoiceWhileConnectedDoesNotReconnectWhilePausedItDoes)
{
    startWith(bookOf({reachable(u"Tokyo"_s)}));
    connectThrough(CityChoice{u"jp-tokyo"_s});
    ASSERT_EQ(countOf(Status::connecting), 1);

    // The answer is `started` although nothing is started: the tunnel asked for is already up. The
    // unchanged count of `connecting` states is what tells the two apart.
    EXPECT_EQ(runTask(controller->choose(CityChoice{u"jp-tokyo"_s})), ConnectOutcome::started);
    QCoreApplication::processEvents();
    EXPECT_EQ(countOf(Status::connecting), 1);
    EXPECT_TRUE(controller->live());

    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(Status::paused));
    // While paused, the same choice begins a fresh connect, hence the second `connecting` state.
    EXPECT_EQ(runTask(controller->choose(CityChoice{u"jp-tokyo"_s})), ConnectOutcome::started);
    ASSERT_TRUE(waitFor(Status::connected));
    EXPECT_EQ(countOf(Status::connecting), 2);
}

TEST_F(ControllerTest, ADifferentChoiceWhileConnectedReconnects)
{
    const Line tokyo = reachable(u"Tokyo"_s);
    const Line seoul = reachable(u"Seoul"_s);
    startWith(bookOf({tokyo, seoul}));
    connectThrough(CityChoice{u"jp-tokyo"_s});
    connectThrough(CountryChoice{u"KR"_s});
    EXPECT_EQ(controller->state().link, seoul.link);
    // The newest country comes first: KR from the second connect, then JP from the first.
    EXPECT_EQ(controller->book().recent, (QStringList{u"KR"_s, u"JP"_s}));
}

TEST_F(ControllerTest, ToggleByStatus)
{
    startWith(bookOf({reachable(u"Tokyo"_s)}));

    // disconnected: connects
    EXPECT_EQ(runTask(controller->toggle()), ConnectOutcome::started);
    ASSERT_TRUE(waitFor(Status::connected));

    // paused: resumes instead of disconnecting
    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(Status::paused));
    // An outcome is returned just when toggle() asks for a connect. Resuming and disconnecting
    // give nullopt.
    EXPECT_EQ(runTask(controller->toggle()), std::nullopt);
    ASSERT_TRUE(waitFor(Status::connected));

    // connected: disconnects
    EXPECT_EQ(runTask(controller->toggle()), std::nullopt);
    ASSERT_TRUE(waitFor(Status::disconnected));
    EXPECT_FALSE(vpn->coreRunning());

    // connecting (a core that never reports its start): disconnects
    qputenv("STANDIN_MODE", "silent");
    // Kept unfinished, because the core does not report its start in this mode. The second
    // toggle() must come while the first is still waiting, and the first is then run to its end to
    // show that the stop releases it.
    auto connecting = controller->toggle();
    ASSERT_TRUE(waitFor(Status::connecting));
    EXPECT_EQ(runTask(controller->toggle()), std::nullopt);
    runTask(std::move(connecting));
    ASSERT_TRUE(waitFor(Status::disconnected));
    EXPECT_EQ(controller->state(), TunnelState::disconnected()); // stopped by the user: no failure message
    EXPECT_FALSE(vpn->coreRunning());
}

TEST_F(ControllerTest, PlanRanksMeasuredThenUnmeasuredThenFailed)
{
    BlackHole hole; // its probe is still running when the plan is made
    // The name has no blank in it because the link goes through importText(), where blanks
    // separate links. The imported line takes its name from the link, and that name is what places
    // it in Tokyo.
    const Line unmeasured{u"Tokyo-A"_s, loopbackLink(hole.port(), u"Tokyo-A"_s)};
    const Line failed = unreachable(u"Tokyo B"_s);
    const Line fast = reachable(u"Tokyo C"_s);
    // The book ends up as failed, fast, unmeasured, while the plan should be fast, unmeasured,
    // failed. Keeping the order of the book would therefore not pass.
    startWith(bookOf({failed, fast}));
    ASSERT_EQ(runTask(controller->importText(unmeasured.link)), 1);
    ASSERT_FALSE(controller->measured(unmeasured));
    const auto plan = controller->planFor(CityChoice{u"jp-tokyo"_s});
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->lines.size(), 3);
    EXPECT_EQ(plan->lines[0].link, fast.link);
    EXPECT_EQ(plan->lines[1].link, unmeasured.link);
    EXPECT_EQ(plan->lines[2].link, failed.link);
    EXPECT_TRUE(plan->chinaDirect);
    EXPECT_TRUE(plan->threatBlock);
    EXPECT_FALSE(plan->adBlock);
}

TEST_F(ControllerTest, MeasureTwiceQuicklyGivesOneRun)
{
    BlackHole hole;
    const Line slow{u"Tokyo"_s, loopbackLink(hole.port(), u"slow"_s)};
    const Line fast = reachable(u"Seoul"_s);
    // Port 70000 lies above 65535, so no connection can even be tried. The line must still get its
    // entry as a failed one and not stop the run.
    const Line badPort{u"Taipei"_s, u"vless://%1@127.0.0.1:70000?type=ws#bad"_s.arg(kTestUserId)};
    ASSERT_TRUE(writeLinesFile(dataDir, bookOf({slow, fast, badPort}).encode()));
    make();
    runTask(controller->load()); // loaded, not yet measured

    int measuringChanges = 0;
    bool wasMeasuring = false;
    QObject::connect(controller.get(), &AppController::changed, &receiver, [&] {
        // Counts the turns of measuring() and not the signals, of which there may be more. One run
        // turns it on and off again, which makes 2; a second run would make 4.
        if (controller->measuring() != wasMeasuring) {
            wasMeasuring = controller->measuring();
            ++measuringChanges;
        }
    });
    auto first = controller->measure();
    EXPECT_TRUE(controller->measuring());
    auto second = controller->measure();
    EXPECT_TRUE(second.isReady()); // returned at once
    EXPECT_TRUE(controller->latency().isEmpty());
    const LoopTicker ticker;
    runTask(std::move(first));
    EXPECT_GT(ticker.ticks(), 10); // the loop kept turning while the black hole held the probe
    EXPECT_FALSE(controller->measuring());
    EXPECT_EQ(measuringChanges, 2); // one run: set once, cleared once
    // An entry without a latency stands for a failed probe, so there are three entries although
    // one line alone has a number.
    EXPECT_EQ(controller->latency().size(), 3);
    EXPECT_TRUE(controller->latencyOf(fast));
    EXPECT_TRUE(controller->measured(slow));
    EXPECT_FALSE(controller->latencyOf(slow));
    EXPECT_TRUE(controller->measured(badPort));
    EXPECT_FALSE(controller->latencyOf(badPort));
    // Lines without a latency are passed over in the comparison, and a list with none at all gives
    // nullopt.
    EXPECT_EQ(controller->bestLatencyOf({slow, fast}), controller->latencyOf(fast));
    EXPECT_EQ(controller->bestLatencyOf({slow, badPort}), std::nullopt);
}

TEST_F(ControllerTest, HysteriaLinesAreLeftUnmeasured)
{
    // A TCP listener on its port would answer a handshake, which says nothing of a QUIC server.
    const Line fast = reachable(u"Seoul"_s);
    // Given the port of the TCP listener above on purpose: if this line were probed like the
    // others, the probe would succeed and the line would count as measured.
    const Line quic{u"Tokyo"_s, u"hy2://pw@127.0.0.1:%1#Tokyo"_s.arg(*fast.port())};
    startWith(bookOf({fast, quic}));
    runTask(controller->measure());
    EXPECT_TRUE(controller->latencyOf(fast));
    EXPECT_FALSE(controller->measured(quic));
}

TEST_F(ControllerTest, MeasurementResultsGoToTheLinesTaken)
{
    const Line fast = reachable(u"Seoul"_s);
    startWith(bookOf({fast}));
    auto running = controller->measure();
    // The run works on the lines it took when it began, so it still records a result for this one
    // after the book has let it go.
    runTask(controller->remove(fast)); // the book changes during the run
    runTask(std::move(running));
    EXPECT_TRUE(controller->measured(fast));
    EXPECT_TRUE(controller->book().lines.isEmpty());
}

// ---- lines ----

TEST_F(ControllerTest, ImportCountsNewLinesAndNumbersAfterTheExisting)
{
    const Line existing = unreachable(u"Tokyo"_s);
    startWith(bookOf({existing}));
    const QString a = u"vless://%1@127.0.0.1:1"_s.arg(kTestUserId);
    const QString b = u"vless://%1@127.0.0.1:2"_s.arg(kTestUserId);
    // Mixes a line break and a blank as separators, with a link the book already has in the
    // middle. Three links are found, and two are counted as new.
    const QString text = a + u"\n"_s + existing.link + u" "_s + b;
    EXPECT_EQ(runTask(controller->importText(text)), 2);
    const LineBook book = controller->book();
    ASSERT_EQ(book.lines.size(), 3);
    EXPECT_EQ(book.lines[1].link, a);
    EXPECT_EQ(book.lines[2].link, b);
    EXPECT_EQ(onDisk().lines.size(), 3);
    EXPECT_TRUE(spinUntil([this] { return controller->latency().size() == 3; })); // measured afterwards

    // With the file deleted, a second import that saved an unchanged book would be seen to bring
    // it back.
    QFile::remove(linesFilePath(dataDir));
    EXPECT_EQ(runTask(controller->importText(text)), 0);
    EXPECT_FALSE(QFile::exists(linesFilePath(dataDir))); // nothing written
}

TEST_F(ControllerTest, RemovingTheChosenLineResetsTheChoiceAndItsLatency)
{
    const Line chosen = reachable(u"Tokyo"_s);
    const Line other = reachable(u"Seoul"_s);
    startWith(bookOf({chosen, other}).copyWith({.choice = LineChoice{chosen.link}}));
    ASSERT_TRUE(controller->measured(chosen));

    runTask(controller->remove(chosen));
    EXPECT_EQ(controller->book().choice, Choice(AutoChoice{}));
    // The latency goes with the line, while that of the other line is untouched.
    EXPECT_FALSE(controller->measured(chosen));
    EXPECT_TRUE(controller->measured(other));
    EXPECT_EQ(onDisk().lines, QList{other});
    connectThrough(AutoChoice{});
    EXPECT_EQ(controller->state().link, other.link);
}

TEST_F(ControllerTest, RenameAndPlaceKeepTheLatency)
{
    const Line line = reachable(u"Somewhere"_s);
    startWith(bookOf({line}));
    runTask(controller->rename(line, u"Tokyo"_s));
    // The new name is enough to place the line, as no city has been set by hand.
    EXPECT_EQ(controller->book().lines[0].city()->id, u"jp-tokyo"_s);
    // A city set by hand takes precedence over the name; clearing it with nullopt further down
    // brings back the city the name gives.
    runTask(controller->place(controller->book().lines[0], u"kr-seoul"_s));
    EXPECT_EQ(onDisk().lines[0].cityId, u"kr-seoul"_s);
    runTask(controller->place(controller->book().lines[0], std::nullopt));
    EXPECT_EQ(controller->book().lines[0].city()->id, u"jp-tokyo"_s);
    // The line asked about has another name than the one measured, so the latency is not tied to
    // the name.
    EXPECT_TRUE(controller->latencyOf(controller->book().lines[0]));
}

// ---- routing switches ----

TEST_F(ControllerTest, SwitchWhileConnectedReconnectsWithTheNewFlag)
{
    startWith(bookOf({reachable(u"Tokyo"_s)}));
    connectThrough(AutoChoice{});
    // The starting point for the check below: the address is absent without ad blocking, so
    // finding it later is the effect of the switch.
    ASSERT_FALSE(recordedConfig().contains(u"94.140.14.14"_s));
    runTask(controller->setAdBlock(true));
    // Waits for the second `connected` state; the status alone might still be the one from before
    // the reconnect.
    ASSERT_TRUE(spinUntil([this] { return countOf(Status::connected) == 2; }));
    EXPECT_TRUE(recordedConfig().contains(u"94.140.14.14"_s));
    EXPECT_TRUE(onDisk().adBlock);
}

TEST_F(ControllerTest, SwitchWhilePausedSavesAndDoesNotReconnect)
{
    startWith(bookOf({reachable(u"Tokyo"_s)}));
    connectThrough(AutoChoice{});
    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(Status::paused));

    runTask(controller->setAdBlock(true));
    EXPECT_TRUE(onDisk().adBlock);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->state().status, Status::paused);
    EXPECT_EQ(countOf(Status::connecting), 1);

    // the resumed tunnel runs the configuration of its last connect; the next connect the new flag
    runTask(controller->toggle());
    ASSERT_TRUE(waitFor(Status::connected));
    // A resume keeps the configuration of the earlier connect, so the flag saved during the pause
    // is not in it yet.
    EXPECT_FALSE(recordedConfig().contains(u"94.140.14.14"_s));
    connectThrough(CountryChoice{u"JP"_s});
    EXPECT_TRUE(recordedConfig().contains(u"94.140.14.14"_s));

    runTask(controller->disconnect());
    ASSERT_TRUE(waitFor(Status::disconnected));
    runTask(controller->setThreatBlock(false));
    runTask(controller->setChinaDirect(false));
    // One from the first connect, one from the resume and one from the connect to JP. The two
    // switches made while disconnected add none.
    EXPECT_EQ(countOf(Status::connecting), 3);
    EXPECT_FALSE(onDisk().threatBlock);
    EXPECT_FALSE(onDisk().chinaDirect);
}

TEST_F(ControllerTest, FinishingOnboardingSavesTheFlag)
{
    startWith(std::nullopt);
    runTask(controller->finishOnboarding());
    EXPECT_TRUE(controller->book().onboarded);
    EXPECT_TRUE(onDisk().onboarded);
    EXPECT_FALSE(runTask(controller->openMemberCentre())); // no address in this build
}

// ---- subscriptions ----

TEST_F(ControllerTest, ASubscriptionBringsItsLinesAndUpdatesKeepWhatTheUserChanged)
{
    HttpsTestServer provider{TestCertificates::get().signedByAuthority};
    const QString address = provider.url(u"/s/abc"_s).toString();
    // Answers in the form of a subscription: links one to a line, the whole encoded as base64,
    // with name and usage in the headers. The usage of 1073741824 out of 2147483648 bytes is 1 and
    // 2 times 1024³, shown as 1 GB / 2 GB.
    const auto serve = [&provider](const QList<Line> &lines) {
        QByteArray body;
        for (const Line &line : lines)
            body += line.link.toUtf8() + '\n';
        provider.setReply(CannedReply{200, {{"profile-title", "机场"}, {"subscription-userinfo", "download=1073741824; total=2147483648"}},
                                      body.toBase64()});
    };
    const Line own = unreachable(u"Seoul"_s);
    const Line a = unreachable(u"A"_s), b = unreachable(u"B"_s), c = unreachable(u"C"_s);
    startWith(bookOf({own}));

    serve({a, b, own});
    // The blanks around the address are dropped, and the later calls find the subscription by the
    // bare address.
    EXPECT_EQ(runTask(controller->subscribe(u"  "_s + address + u" "_s)), 2) << "the own line is not taken twice";
    ASSERT_EQ(controller->book().subscriptions.size(), 1);
    EXPECT_EQ(controller->book().subscriptions[0].name, u"机场"_s);
    EXPECT_EQ(controller->book().subscriptions[0].usage->text(), u"已用 1 GB / 2 GB"_s);
    EXPECT_EQ(onDisk(), controller->book());
    runTask(controller->rename(controller->book().lines[1], u"我的 A"_s));
    runTask(controller->renameSubscription(address, u"工作用"_s));

    // Due only once its interval has passed; by hand, always.
    serve({a, c});
    EXPECT_TRUE(runTask(controller->updateSubscriptions(false)).isEmpty());
    // Still the one request of subscribe(): an update that is not due does not reach the provider.
    EXPECT_EQ(provider.requests().size(), 1);
    EXPECT_TRUE(runTask(controller->updateSubscriptions(true)).isEmpty());
    QStringList names;
    for (const Line &line : controller->book().lines)
        names << line.name;
    // B is gone because the provider no longer lists it, A keeps the name the user gave it, and C
    // comes in as new. The user's own line stays first.
    EXPECT_EQ(names, (QStringList{u"Seoul"_s, u"我的 A"_s, u"uC"_s})); // C named by its link
    EXPECT_EQ(controller->book().subscriptions[0].name, u"工作用"_s);

    // A failed update says why and keeps the lines; removing takes them.
    provider.setReply(CannedReply{503, {}, {}});
    // Updating them together returns the failures by address, so one bad provider need not hide
    // the results of others. Updating a single one throws instead.
    const auto failures = runTask(controller->updateSubscriptions(true));
    EXPECT_EQ(failures.value(address), u"订阅服务器没有给出线路（HTTP 503）"_s);
    EXPECT_EQ(controller->book().lines.size(), 3);
    EXPECT_EQ(controller->subscriptionFailure(address), failures.value(address)) << "kept to show";
    EXPECT_THROW(runTask(controller->updateSubscription(address)), SubscriptionError);
    serve({a, c});
    runTask(controller->updateSubscription(address)); // by hand, one
    EXPECT_EQ(controller->subscriptionFailure(address), std::nullopt);
    // Makes it fail once more after the success above, so that removing the subscription has a
    // kept failure to clear.
    provider.setReply(CannedReply{503, {}, {}});
    EXPECT_THROW(runTask(controller->updateSubscription(address)), SubscriptionError);
    runTask(controller->removeSubscription(address));
    EXPECT_EQ(controller->book().lines, QList<Line>{own});
    EXPECT_TRUE(onDisk().subscriptions.isEmpty());
    EXPECT_EQ(controller->subscriptionFailure(address), std::nullopt);
}

// ---- feed and account ----

TEST_F(ControllerTest, FeedRefreshStoresTheFeedOrKeepsTheBook)
{
    // The feed is checked against one given certificate and not the authority: the server presents
    // it, and the configuration carries the same one as base64 of its DER form.
    HttpsTestServer feed{TestCertificates::get().pinned};
    const QByteArray der = TestCertificates::get().pinned.certificate.toDer();
    const FeedConfig config{feed.url(u"/v1/lines"_s).toString(), u"key"_s, QString::fromLatin1(der.toBase64())};
    const QString feedLink = u"vless://%1@127.0.0.1:3#Tokyo"_s.arg(kTestUserId);
    feed.setReply(CannedReply{200, {{"Content-Type", "application/json"}},
                              (uR"({"lines":[{"link":"%1","name":"Tokyo"}]})"_s.arg(feedLink)).toUtf8()});
    const Line own = unreachable(u"Seoul"_s);
    startWith(bookOf({own}));

    // An empty key switches the feed off. The connection count then shows that the refusal came
    // before any network use and was not a failed request.
    EXPECT_FALSE(runTask(controller->refreshFeed(FeedConfig{config.url, QString(), config.cert})));
    EXPECT_EQ(feed.connectionsAccepted(), 0); // disabled: no network access
    EXPECT_FALSE(runTask(controller->refreshFeed())); // the controller's own feed: none here

    EXPECT_TRUE(runTask(controller->refreshFeed(config)));
    ASSERT_EQ(controller->book().lines.size(), 2);
    EXPECT_EQ(controller->book().lines[0].link, feedLink); // delivered lines come first
    EXPECT_TRUE(controller->book().lines[0].feed);
    EXPECT_EQ(onDisk().lines.size(), 2);

    feed.setReply(CannedReply{500, {}, "down"});
    // A server error is reported by the false result alone, and the lines of the last good answer
    // stay.
    EXPECT_FALSE(runTask(controller->refreshFeed(config)));
    EXPECT_EQ(controller->book().lines.size(), 2);

    // a sign-in while the public feed is on its way: the member's book is not given public lines
    feed.setReply(CannedReply{200, {{"Content-Type", "application/json"}},
                              (uR"({"lines":[{"link":"%1","name":"Tokyo"}]})"_s.arg(feedLink + u"2"_s)).toUtf8()});
    answerPanel("/api/v1/passport/auth/login", 200, R"({"data":{"auth_data":"token-a"}})");
    memberWith({});
    feed.hold();
    const qsizetype asked = feed.requests().size();
    auto fetching = controller->refreshFeed(config);
    // The sign-in must happen after the request has gone out and before its answer comes. Waiting
    // for the request count to rise makes sure of the first, and hold() of the second.
    ASSERT_TRUE(spinUntil([&] { return feed.requests().size() > asked; }));
    runTask(controller->signIn(u"a@example.com"_s, u"secret"_s, false));
    feed.release();
    EXPECT_FALSE(runTask(std::move(fetching)));
    // The feed line stored earlier leaves with the sign-in, as this member has no lines, and the
    // late answer is dropped. The line the user added stays.
    EXPECT_EQ(controller->book().lines, QList{own});
}

TEST_F(ControllerTest, SignInTrimsStoresTheAccountAndFetchesTheMembersLines)
{
    const QString memberLink = u"vless://%1@127.0.0.1:4#Tokyo"_s.arg(kTestUserId);
    answerPanel("/api/v1/passport/auth/login", 200, R"({"data":{"auth_data":"token-a"}})");
    memberWith({memberLink});
    startWith(bookOf({unreachable(u"Seoul"_s)}));

    // The blanks around the address include U+3000, the wide space of Chinese and Japanese input.
    // The password is sent with its blanks, since they may belong to it.
    runTask(controller->signIn(u" \u3000a@example.com \n"_s, u" secret "_s, false));
    ASSERT_TRUE(controller->book().account);
    EXPECT_EQ(controller->book().account->email, u"a@example.com"_s);
    EXPECT_EQ(controller->book().account->auth, u"token-a"_s);
    // Searched for by target, because the sign-in also makes the panel answer the requests for the
    // member's lines.
    const auto login = std::find_if(panel.requests().cbegin(), panel.requests().cend(), [](const RecordedRequest &r) {
        return r.target == "/api/v1/passport/auth/login";
    });
    ASSERT_NE(login, panel.requests().cend());
    EXPECT_EQ(QJsonDocument::fromJson(login->body).object()[u"password"_s].toString(), u" secret "_s);
    EXPECT_EQ(QJsonDocument::fromJson(login->body).object()[u"email"_s].toString(), u"a@example.com"_s);
    ASSERT_TRUE(controller->membership());
    EXPECT_EQ(controller->membership()->planName, u"Gold"_s);
    ASSERT_EQ(controller->book().lines.size(), 2);
    EXPECT_EQ(controller->book().lines[0].link, memberLink);
    EXPECT_EQ(onDisk().account, controller->book().account);
}

TEST_F(ControllerTest, SignInRefusedChangesNothingAndAFailedRefreshIsSwallowed)
{
    startWith(bookOf({}));
    answerPanel("/api/v1/passport/auth/register", 422, R"({"message":"邮箱已被注册"})");
    try {
        // The last argument chooses between registering and logging in, so the answers for this
        // test are set on the register target.
        runTask(controller->signIn(u"a@example.com"_s, u"pw"_s, true));
        ADD_FAILURE() << "no AccountError";
    } catch (const AccountError &error) {
        EXPECT_EQ(error.message(), u"邮箱已被注册"_s);
    }
    EXPECT_FALSE(controller->book().account);

    answerPanel("/api/v1/passport/auth/register", 200, R"({"data":{"auth_data":"token-a"}})");
    // The account is good but the request for its lines fails. The sign-in stands, and the
    // membership stays empty until a refresh succeeds.
    answerPanel("/api/v1/user/getSubscribe", 500, "{}");
    runTask(controller->signIn(u"a@example.com"_s, u"pw"_s, true));
    EXPECT_TRUE(controller->book().account);
    EXPECT_FALSE(controller->membership());
}

TEST_F(ControllerTest, ExpiredSignInSignsOutAndReportsIt)
{
    const Line own = unreachable(u"Seoul"_s);
    LineBook book = bookOf({own, Line{u"Tokyo"_s, u"vless://%1@127.0.0.1:5#m"_s.arg(kTestUserId), std::nullopt, true}});
    startWith(book._member(accountA()));
    ASSERT_TRUE(controller->book().account); // the start's refresh failed quietly (no panel answer)
    // Unlike the 500 in the test above, a 401 means that the token is no longer accepted, so the
    // refresh gives up the account and takes the feed lines with it.
    answerPanel("/api/v1/user/getSubscribe", 401, "{}");
    try {
        runTask(controller->refreshAccount());
        ADD_FAILURE() << "no AccountError";
    } catch (const AccountError &error) {
        EXPECT_TRUE(error.loginExpired());
    }
    EXPECT_FALSE(controller->book().account);
    EXPECT_EQ(controller->book().lines, QList{own});
    EXPECT_FALSE(onDisk().account);
}

TEST_F(ControllerTest, ARefreshForAnAccountThatSignedOutMeanwhileStoresNothing)
{
    memberWith({u"vless://%1@127.0.0.1:6#Tokyo"_s.arg(kTestUserId)});
    startWith(bookOf({})._member(accountA()));
    ASSERT_EQ(controller->book().lines.size(), 1); // the start's refresh

    // Both are started before either has finished, so the panel's answer comes back to a book
    // without that account. The refresh must notice this and return false instead of putting the
    // member's lines back.
    auto refreshing = controller->refreshAccount();
    auto signingOut = controller->signOut();
    EXPECT_FALSE(runTask(std::move(refreshing)));
    runTask(std::move(signingOut));
    EXPECT_FALSE(controller->membership());
    EXPECT_FALSE(controller->book().account);
    EXPECT_TRUE(controller->book().lines.isEmpty());
    EXPECT_FALSE(runTask(controller->refreshAccount())); // no account
}

TEST_F(ControllerTest, SignOutDisconnectsOnlyATunnelOverAFeedLine)
{
    const Line own = reachable(u"Seoul"_s);
    Line member = reachable(u"Tokyo"_s);
    // Marks the line as one that came with the account. The panel has no answer set in this test,
    // so the refresh at the start fails and leaves the line in the book.
    member.feed = true;
    startWith(bookOf({own, member})._member(accountA()));

    // over an own line the tunnel stays up
    connectThrough(LineChoice{own.link});
    runTask(controller->signOut());
    EXPECT_EQ(controller->book().lines, QList{own});
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->state().status, Status::connected);
    EXPECT_TRUE(vpn->coreRunning());

    // over a feed line it goes down before the line leaves the book
    restartWith(bookOf({own, member})._member(accountA()));
    connectThrough(LineChoice{member.link});
    bool linesGoneWhileRunning = false;
    QObject::connect(controller.get(), &AppController::changed, &receiver, [&] {
        // The book starts with two lines, so a size of 1 means that the feed line has gone. If the
        // core still runs at such a signal, the tunnel is using a line the book no longer has.
        if (controller->book().lines.size() == 1 && vpn->coreRunning())
            linesGoneWhileRunning = true;
    });
    runTask(controller->signOut());
    EXPECT_FALSE(linesGoneWhileRunning);
    EXPECT_FALSE(vpn->coreRunning());
    ASSERT_TRUE(waitFor(Status::disconnected));
    EXPECT_EQ(controller->book().lines, QList{own});
}

// ---- derived views ----

TEST_F(ControllerTest, PlacesWithLinesFollowTheCatalogueAndRecentOrder)
{
    const Line taipei = unreachable(u"Taipei"_s);
    const Line hongKong = unreachable(u"Hong Kong"_s);
    const Line tokyo = unreachable(u"Tokyo"_s);
    const Line osaka = unreachable(u"Osaka"_s);
    const Line singapore = unreachable(u"Singapore"_s);
    const Line nowhere = unreachable(u"Atlantis"_s);
    startWith(bookOf({taipei, hongKong}));

    const auto codes = [](const QList<const Country *> &countries) {
        QStringList result;
        for (const Country *country : countries)
            result << country->code;
        return result;
    };
    // The book has Taipei first, yet HK comes before TW: the order is that of the catalogue.
    EXPECT_EQ(codes(controller->countries()), (QStringList{u"HK"_s, u"TW"_s}));

    LineBook book = bookOf({osaka, singapore, hongKong, nowhere, tokyo});
    book.recent = {u"US"_s, u"SG"_s, u"JP"_s};
    restartWith(book);
    // US is dropped because it has no lines. SG and JP keep their recent order, and HK, which has
    // lines but is not among the recent ones, fills up the end.
    EXPECT_EQ(codes(controller->recentCountries()), (QStringList{u"SG"_s, u"JP"_s, u"HK"_s}));
    const Country &japan = *controller->countries()[1];
    ASSERT_EQ(japan.code, u"JP"_s);
    const auto cities = controller->citiesIn(japan);
    ASSERT_EQ(cities.size(), 2);
    EXPECT_EQ(cities[0]->id, u"jp-tokyo"_s);
    EXPECT_EQ(cities[1]->id, u"jp-osaka"_s);
    // The lines keep the order of the book, Osaka first, while the cities above follow the
    // catalogue, Tokyo first.
    EXPECT_EQ(controller->linesInCountry(japan), (QList{osaka, tokyo}));
    EXPECT_EQ(controller->linesInCity(*cities[0]), QList{tokyo});
    EXPECT_EQ(controller->unplacedLines(), QList{nowhere});

    restartWith(bookOf({nowhere}));
    EXPECT_TRUE(controller->countries().isEmpty());
    EXPECT_TRUE(controller->recentCountries().isEmpty());
    EXPECT_EQ(controller->target(), nowhere);
}

// The places are worked out once per book: every change of the book shows in them at once.
TEST_F(ControllerTest, PlacesFollowEveryChangeOfTheBook)
{
    const Line somewhere = unreachable(u"Somewhere"_s);
    const Line tokyo = unreachable(u"Tokyo"_s);
    startWith(bookOf({somewhere, tokyo}));
    // Flattens the places into one list, by country, city and line, with the unplaced lines last
    // behind a question mark. A view left over from the book before a change would show up as a
    // difference in it.
    const auto seen = [this] {
        QStringList places;
        for (const Country *country : controller->countries()) {
            for (const City *city : controller->citiesIn(*country)) {
                for (const Line &line : controller->linesInCity(*city))
                    places << city->id + u' ' + line.name;
            }
        }
        for (const Line &line : controller->unplacedLines())
            places << u"? "_s + line.name;
        return places;
    };
    EXPECT_EQ(seen(), (QStringList{u"jp-tokyo Tokyo"_s, u"? Somewhere"_s}));

    runTask(controller->place(somewhere, u"kr-seoul"_s));
    EXPECT_EQ(seen(), (QStringList{u"jp-tokyo Tokyo"_s, u"kr-seoul Somewhere"_s}));
    runTask(controller->rename(tokyo, u"Atlantis"_s));
    EXPECT_EQ(seen(), (QStringList{u"kr-seoul Somewhere"_s, u"? Atlantis"_s}));
    runTask(controller->importText(u"vless://id@127.0.0.1:9#Osaka"_s));
    // Osaka goes ahead of Seoul although it was added last, because Japan precedes Korea in the
    // catalogue.
    EXPECT_EQ(seen(), (QStringList{u"jp-osaka Osaka"_s, u"kr-seoul Somewhere"_s, u"? Atlantis"_s}));
}

// The line a connect would use is worked out once per book and measurement: each new measurement
// shows in it at once.
TEST_F(ControllerTest, TheTargetFollowsEveryMeasurement)
{
    const Line seoul = reachable(u"Seoul"_s);
    const Line tokyo = reachable(u"Tokyo"_s);
    startWith(bookOf({seoul, tokyo})); // measured as it starts
    const std::optional<Line> fastest = controller->target();
    // Either line may win on loopback, so the test finds out which one did instead of expecting
    // one of them.
    ASSERT_TRUE(fastest == seoul || fastest == tokyo);
    const bool seoulWasFaster = fastest == seoul;
    // Seoul was made first, so its listener has index 0. Closing the winner's makes its next probe
    // fail, and the target has to move to the other line.
    listeners[seoulWasFaster ? 0 : 1]->close(); // its probe fails from now on

    runTask(controller->measure());
    EXPECT_EQ(controller->target(), seoulWasFaster ? tokyo : seoul);
}

TEST_F(ControllerTest, ActiveTargetAndFocusLines)
{
    const Line tokyo = reachable(u"Tokyo"_s);
    const Line seoul = unreachable(u"Seoul"_s);
    startWith(std::nullopt);
    EXPECT_EQ(controller->target(), std::nullopt);
    EXPECT_EQ(controller->focusLine(), std::nullopt);

    restartWith(bookOf({seoul, tokyo}));
    EXPECT_EQ(controller->activeLine(), std::nullopt);
    // Seoul is first in the book but its probe failed, so the order of the book does not decide
    // here.
    EXPECT_EQ(controller->target(), tokyo); // the fastest
    restartWith(bookOf({seoul, tokyo}).copyWith({.choice = CountryChoice{u"US"_s}}));
    EXPECT_EQ(controller->target(), tokyo); // no US line: the automatic choice

    // A line chosen by its link is used although its probe failed: the measurement ranks lines but
    // does not rule out an explicit choice.
    connectThrough(LineChoice{seoul.link});
    EXPECT_EQ(controller->activeLine(), seoul);
    EXPECT_EQ(controller->target(), seoul);
    EXPECT_TRUE(controller->live());

    runTask(controller->pause(5));
    ASSERT_TRUE(waitFor(Status::paused));
    EXPECT_EQ(controller->activeLine(), seoul);
    EXPECT_FALSE(controller->live());

    runTask(controller->remove(seoul));
    EXPECT_EQ(controller->activeLine(), std::nullopt);
    // With no active line left, the focus moves to the line a connect would now use.
    EXPECT_EQ(controller->focusLine(), tokyo);
}

TEST_F(ControllerTest, AiElsewhereNamesTheExitCountryWhenItDiffers)
{
    const Line tokyo = unreachable(u"Tokyo"_s);
    const Line hongKong = unreachable(u"Hong Kong"_s);
    startWith(bookOf({tokyo, hongKong}).copyWith({.choice = CityChoice{u"jp-tokyo"_s}}));
    EXPECT_EQ(controller->aiExitLine(), tokyo);
    EXPECT_EQ(controller->aiElsewhere(), std::nullopt);

    // The choice now leads to Hong Kong while the exit line stays Tokyo. The two countries differ,
    // so the name of the exit line's country is returned.
    restartWith(bookOf({tokyo, hongKong}).copyWith({.choice = CountryChoice{u"HK"_s}}));
    EXPECT_EQ(controller->focusLine(), hongKong);
    EXPECT_EQ(controller->aiExitLine(), tokyo);
    EXPECT_EQ(controller->aiElsewhere(), u"日本"_s);

    restartWith(bookOf({hongKong}));
    // With Hong Kong as the sole line there is no exit line at all, and so no country to name.
    EXPECT_EQ(controller->aiExitLine(), std::nullopt);
    EXPECT_EQ(controller->aiElsewhere(), std::nullopt);
}

} // namespace
