// The in-memory log: what it hides, how much it keeps, and the program's warnings from any thread.
#include "core/log_store.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Reduces the entries to their texts, oldest first, so a test can check content, order and number
// in one comparison.
QStringList texts(const LogStore &store)
{
    QStringList result;
    for (const LogStore::Entry &entry : store.entries())
        result << entry.text;
    return result;
}

// All cases go through one store, and the last entry is read after each append, so the text is
// checked in the form in which it is kept.
TEST(LogStore, HidesSecretsBeforeTheyAreKept)
{
    struct Case
    {
        const char *name;
        QString line;
        QString kept;
    };
    // Host, port and harmless parameters stay, since they help to find a fault. A vmess link is
    // hidden whole because its server and id share one base64 block. A web address loses
    // everything after the host, and one without a path stays as it is. The word bearer comes out
    // capitalised, as the replacement writes it anew.
    const std::vector<Case> cases{
        {"vless id", u"dial vless://0b1c2d3e-aaaa-bbbb-cccc-111122223333@1.2.3.4:443?type=ws#东京"_s,
         u"dial vless://***@1.2.3.4:443?type=ws#东京"_s},
        {"trojan password", u"trojan://hunter2@example.com:443 refused"_s, u"trojan://***@example.com:443 refused"_s},
        {"hysteria2 auth and obfs password", u"hy2://letmein@h.example:8443?obfs=salamander&obfs-password=pw9#x"_s,
         u"hy2://***@h.example:8443?obfs=salamander&obfs-password=***#x"_s},
        {"shadowsocks method and password", u"ss://YWVzLTI1Ni1nY206c2VjcmV0@5.6.7.8:8388#a"_s,
         u"ss://***@5.6.7.8:8388#a"_s},
        {"vmess base64", u"bad link vmess://eyJhZGQiOiIxLjIuMy40IiwiaWQiOiJ4In0= here"_s,
         u"bad link vmess://*** here"_s},
        {"subscription address", u"fetch https://panel.example/api/v1/client/subscribe?token=abc123 failed"_s,
         u"fetch https://panel.example/*** failed"_s},
        {"bare host stays", u"probe https://www.example.com timed out"_s, u"probe https://www.example.com timed out"_s},
        {"token and password pairs", u"token=abc123 password: hunter2, user=me"_s,
         u"token=*** password: ***, user=me"_s},
        {"authorization header", u"Authorization: Bearer eyJ0b2tlbiI6MX0"_s, u"Authorization: ***"_s},
        {"bearer alone", u"sent bearer eyJ0b2tlbiI6MX0 to the panel"_s, u"sent Bearer *** to the panel"_s},
        {"json secrets", uR"(invalid {"id":"x-1","password":"pw","address":"1.2.3.4"})"_s,
         uR"(invalid {"id":"***","password":"***","address":"1.2.3.4"})"_s},
        {"user id in a core message", u"invalid user: 0B1C2D3E-AAAA-BBBB-CCCC-111122223333 rejected"_s,
         u"invalid user: *** rejected"_s},
        {"ordinary core line", u"[Warning] app/dns: failed to resolve example.com"_s,
         u"[Warning] app/dns: failed to resolve example.com"_s},
    };
    LogStore store;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.append(LogStore::Source::core, c.line);
        EXPECT_EQ(store.entries().last().text, c.kept);
    }
    // A failure reason takes another way in than append(), so it needs its own check that the
    // password is hidden.
    store.noteFailure(u"连接内核停了：trojan://hunter2@example.com:443"_s);
    EXPECT_EQ(store.lastFailure()->reason, u"连接内核停了：trojan://***@example.com:443"_s);
    // The full text also covers the line that noteFailure() adds to the log.
    EXPECT_FALSE(store.text().contains(u"hunter2"_s));
    EXPECT_FALSE(store.text().contains(u"abc123"_s));
}

TEST(LogStore, KeepsTheNewestLinesUpToItsCapacityAndCutsLongOnes)
{
    LogStore store(3);
    QSignalSpy removed(&store, &QAbstractItemModel::rowsRemoved);
    // Odd numbers come from the core and even ones from the program, so of the lines that remain,
    // 3 and 5 are core lines and 4 is not.
    for (int i = 1; i <= 5; ++i)
        store.append(i % 2 ? LogStore::Source::core : LogStore::Source::program, u"line %1"_s.arg(i));
    EXPECT_EQ(texts(store), (QStringList{u"line 3"_s, u"line 4"_s, u"line 5"_s}));
    EXPECT_EQ(store.rowCount(), 3);
    EXPECT_EQ(removed.size(), 2);
    // Asking for more than there is returns what there is, and the program's line in between is
    // skipped.
    EXPECT_EQ(store.coreTail(5), (QStringList{u"line 3"_s, u"line 5"_s}));
    EXPECT_EQ(store.coreTail(1), QStringList{u"line 5"_s});
    const QStringList shown = store.text().split(u'\n');
    // Three pieces also mean that the text has no line break at its end, which would add an empty
    // fourth.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[1].endsWith(u" 程序 line 4"_s)) << shown[1].toStdString();
    EXPECT_TRUE(shown[2].endsWith(u" 内核 line 5"_s)) << shown[2].toStdString();

    store.append(LogStore::Source::core, QString(100000, u'x'));
    // The ellipsis comes on top of the limit, so a cut line is one character longer than
    // longestLine.
    EXPECT_EQ(store.entries().last().text, QString(LogStore::longestLine, u'x') + u'…');

    store.clear();
    EXPECT_EQ(store.rowCount(), 0);
    EXPECT_EQ(store.text(), QString());
}

// The failure takes its own copy of the last core lines. Of 60 lines, 11 to 60 are expected, which
// makes 50; the program's warning is not among them, and a line added afterwards does not get in.
TEST(LogStore, AFailureKeepsTheCoreLinesOfItsMoment)
{
    LogStore store;
    for (int i = 1; i <= 60; ++i)
        store.append(LogStore::Source::core, u"core %1"_s.arg(i));
    store.append(LogStore::Source::program, u"a warning"_s);
    store.noteFailure(u"连接内核停了"_s);
    store.append(LogStore::Source::core, u"a later run"_s);
    ASSERT_TRUE(store.lastFailure());
    const QStringList lines = store.lastFailure()->coreLines;
    ASSERT_EQ(lines.size(), LogStore::failureLines);
    EXPECT_EQ(lines.first(), u"core 11"_s);
    EXPECT_EQ(lines.last(), u"core 60"_s);
    // The 60 core lines and the warning fill positions 0 to 60, so position 61 is the line that
    // noteFailure() wrote, with its prefix.
    EXPECT_EQ(texts(store).mid(61), (QStringList{u"连接失败：连接内核停了"_s, u"a later run"_s}));
    store.clear();
    EXPECT_TRUE(store.lastFailure()); // the log page still offers it
}

// Debug output is ignored, and the line breaks around a warning are trimmed before it is kept.
TEST(LogStore, KeepsTheProgramsWarningsFromAnyThread)
{
    LogStore store;
    LogStore::collectWarnings(&store);
    qDebug("not a warning");
    qWarning("\na warning with token=abc123\n");
    const std::unique_ptr<QThread> worker(QThread::create([] { qCritical("from a probe thread"); }));
    worker->start();
    // Destroying a QThread that is still running ends the program, so the thread has to finish
    // before the unique_ptr lets it go.
    worker->wait();
    // Runs the event loop while it waits, so entries that are delivered through it can arrive; the
    // limit is five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&store] { return store.count() == 2; }, 5000));
    LogStore::collectWarnings(nullptr);
    qWarning("after it stopped");
    // Gives a late entry the chance to arrive. Without this, the check below could pass merely
    // because it came too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(texts(store), (QStringList{u"a warning with token=***"_s, u"from a probe thread"_s}));
    for (const LogStore::Entry &entry : store.entries())
        EXPECT_EQ(entry.source, LogStore::Source::program);
}

// A view that warns while it takes in a line (as a list does while it is still being made) would
// otherwise feed the log its own warnings without end.
TEST(LogStore, AWarningRaisedWhileTakingInALineIsNotKept)
{
    LogStore store;
    // Serves as the context of the connection. Declared after the store, it is destroyed first and
    // takes the connection with it.
    QObject view;
    QObject::connect(&store, &QAbstractItemModel::rowsInserted, &view, [] { qWarning("the view is not ready"); });
    LogStore::collectWarnings(&store);
    qWarning("one warning");
    // A log that fed itself through the event loop would grow with the rounds, so several are run
    // and not just one.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    LogStore::collectWarnings(nullptr);
    EXPECT_EQ(texts(store), QStringList{u"one warning"_s});
}

} // namespace
