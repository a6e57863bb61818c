#include "core/data_folder.h"

#include "core/lines_file.h"
#include "platform/file_error.h"
#include "platform/saved_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <QCoro/QCoroTimer>

#include <cerrno>
#include <optional>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

constexpr std::chrono::milliseconds kPollStep{10};

// A lock whose owner has gone is stale and taken over, however old. QLockFile knows its owner by id
// and application name, which therefore must stay the executable's file name (Qt's default).
std::unique_ptr<QLockFile> lockFile(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

platform::WriteFailure failureOf(const QString &path, int code, const QString &text)
{
    return {path, code, code != 0 ? platform::systemWords(code) : text};
}

// Why a lock that tryLock() did not take cannot be used; none when another process holds it (or it
// could be made after all, so that one more try may take it).
std::optional<platform::WriteFailure> lockProblem(QLockFile::LockError error, const QString &path)
{
    const QFileInfo info(path);
    // QLockFile takes anything in its place for a lock held by someone, for ever.
    if (info.exists() && !info.isFile())
        return failureOf(path, info.isDir() ? EISDIR : 0, u"not a regular file"_s);
    if (error == QLockFile::LockFailedError)
        return std::nullopt;
    // QLockFile does not say why it failed: make such a file once more to learn it.
    QFile probe(path);
    errno = 0;
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const int code = errno;
        if (code == EEXIST)
            return std::nullopt; // taken by another meanwhile
        return failureOf(path, code, probe.errorString());
    }
    const QByteArray content(64, '\n'); // about what QLockFile writes into it
    errno = 0;
    const bool written = probe.write(content) == content.size();
    const int code = errno;
    const QString text = probe.errorString();
    probe.remove();
    if (!written)
        return failureOf(path, code != 0 ? code : ENOSPC, text);
    return std::nullopt;
}

QString lockProblemMessage(const platform::WriteFailure &failure)
{
    return u"用不了锁文件 %1：%2"_s.arg(failure.file, failure.reason());
}

// One attempt at the lock: true when taken, false while another process holds it. Throws BookBusy,
// naming the file and why, when it cannot be used at all.
bool tryTaking(QLockFile &lock, const QString &path)
{
    if (lock.tryLock(0))
        return true;
    if (const auto problem = lockProblem(lock.error(), path))
        throw BookBusy(lockProblemMessage(*problem));
    return false;
}

QString bookBusyMessage()
{
    return u"另一个命令正在改已保存的线路，请稍后再试"_s;
}

} // namespace

QString appLockFile(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"app.lock"_s);
}

QString bookLockFile(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"lines.lock"_s);
}

QString appRunsMessage()
{
    return u"Brassvane 正在运行，它会覆盖这里的改动：请先退出 Brassvane 再试"_s;
}

bool appRunsOn(const QString &dataFolder)
{
    if (!QFileInfo(dataFolder).isDir())
        return false; // the app makes the folder before anything else
    const QString path = appLockFile(dataFolder);
    const auto probe = lockFile(path);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    // An app holds its app.lock from its start: one that could not even be made (a full disk) is held
    // by nobody, and the write that follows says why it failed.
    if (probe->error() != QLockFile::LockFailedError && !QFileInfo::exists(path))
        return false;
    if (const auto problem = lockProblem(probe->error(), path))
        throw BookBusy(lockProblemMessage(*problem));
    return true;
}

void refuseWhileAppRuns(const QString &dataFolder)
{
    if (appRunsOn(dataFolder))
        throw BookBusy(appRunsMessage());
}

bool commandHoldsBook(const QString &dataFolder)
{
    const QString path = bookLockFile(dataFolder);
    const auto probe = lockFile(path);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    return probe->error() == QLockFile::LockFailedError && QFileInfo(path).isFile();
}

BookBusy::BookBusy(const QString &message)
    : std::runtime_error(message.toStdString())
    , _message(message)
{
}

BookLock::BookLock(const QString &dataFolder)
    : _dataFolder(dataFolder)
    , _lock(lockFile(bookLockFile(dataFolder)))
{
}

BookLock::BookLock(const QString &dataFolder, std::chrono::milliseconds wait)
    : BookLock(dataFolder)
{
    // Polled at a short step: QLockFile's own wait doubles its sleeps, so a queue of commands would
    // take seconds to pass.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!_tryTake()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw BookBusy(bookBusyMessage());
        QThread::msleep(kPollStep.count());
    }
}

QCoro::Task<std::unique_ptr<BookLock>> BookLock::take(QString dataFolder, std::chrono::milliseconds wait,
                                                      std::function<bool()> stopped)
{
    std::unique_ptr<BookLock> book(new BookLock(dataFolder));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!stopped() && !book->_tryTake()) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw BookBusy(bookBusyMessage());
        co_await QCoro::sleepFor(kPollStep);
    }
    if (stopped())
        co_return std::unique_ptr<BookLock>();
    co_return std::move(book);
}

bool BookLock::_tryTake()
{
    if (!ensureDataFolder(_dataFolder))
        throw BookBusy(u"cannot make the data folder "_s + _dataFolder);
    if (!tryTaking(*_lock, bookLockFile(_dataFolder)))
        return false;
    // Checked while holding the book: an app starting now waits for this write before it reads.
    refuseWhileAppRuns(_dataFolder);
    return true;
}

} // namespace dorvika
