// The real host executable on the offscreen platform: one copy per user.
#include "run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class HostTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    QString runtimeDir = root.filePath(u"runtime"_s);
    std::vector<std::unique_ptr<QProcess>> copies;

    void SetUp() override
    {
        QDir().mkpath(runtimeDir);
        QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        for (auto &copy : copies) {
            if (copy->state() != QProcess::NotRunning) {
                copy->kill();
                copy->waitForFinished(5000);
            }
        }
    }

    QProcess *start(const QString &program = QString::fromUtf8(DORVIKA_HOST))
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
        env.insert(u"XDG_DATA_HOME"_s, root.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        env.remove(u"DORVIKA_FEED"_s);
        process->setProcessEnvironment(env);
        process->setProgram(program);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        copies.push_back(std::move(process));
        return copies.back().get();
    }

    bool firstCopyListening()
    {
        return spinUntil([this] { return QFileInfo::exists(QDir(runtimeDir).filePath(u"dorvika.socket"_s)); }, 15s);
    }

    // A copy that serves later copies: its socket takes a connection. False once copy has ended.
    bool servesLaterCopies(QProcess *copy)
    {
        const QString path = QDir(runtimeDir).filePath(u"dorvika.socket"_s);
        spinUntil(
            [&] {
                if (copy->state() == QProcess::NotRunning)
                    return true;
                QLocalSocket socket;
                socket.connectToServer(path);
                return socket.waitForConnected(100);
            },
            15s);
        return copy->state() == QProcess::Running;
    }
};

TEST_F(HostTest, SecondCopyAsksTheFirstToComeForwardAndEndsAtOnce)
{
    QProcess *first = start();
    ASSERT_TRUE(first->waitForStarted(5000));
    ASSERT_TRUE(firstCopyListening());

    QElapsedTimer clock;
    clock.start();
    QProcess *second = start();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 5000);

    // The first copy runs on, and a third start is turned away the same way.
    EXPECT_EQ(first->state(), QProcess::Running);
    QProcess *third = start();
    ASSERT_TRUE(third->waitForFinished(10000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(HostTest, AClaimLeftByACrashedCopyIsTakenOver)
{
    QProcess *crashed = start();
    ASSERT_TRUE(crashed->waitForStarted(5000));
    ASSERT_TRUE(firstCopyListening());
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished(5000));

    QProcess *next = start();
    ASSERT_TRUE(next->waitForStarted(5000));
    // It stays up as the first copy instead of handing over to nobody.
    EXPECT_TRUE(servesLaterCopies(next));
}

TEST_F(HostTest, ALockThatCannotBeMadeLeavesItTheFirstCopy)
{
    // A folder where the lock file belongs: no other copy holds it, it just cannot be taken.
    ASSERT_TRUE(QDir(runtimeDir).mkdir(u"dorvika.lock"_s));
    QProcess *copy = start();
    ASSERT_TRUE(copy->waitForStarted(5000));
    EXPECT_TRUE(servesLaterCopies(copy));
}

TEST_F(HostTest, WithoutTheApplicationLibraryItEndsWithCodeOne)
{
    // A copy of the host with no data/ folder beside it.
    const QString lonely = root.filePath(u"lonely/dorvika"_s);
    QDir().mkpath(QFileInfo(lonely).absolutePath());
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(DORVIKA_HOST), lonely));
    QProcess *host = start(lonely);
    ASSERT_TRUE(host->waitForFinished(10000));
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host->exitCode(), 1);
}

} // namespace
