#include "core/data_folder.h"

#include "core/lines_file.h"

#include <QDir>
#include <QThread>

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// A lock whose owner has gone is stale and taken over, however old. QLockFile knows its owner by id
// and application name, which therefore must stay the executable's file name (Qt's default).
std::unique_ptr<QLockFile> lockFile(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

bool heldByAnother(const QString &path)
{
    const auto probe = lockFile(path);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    return probe->error() == QLockFile::LockFailedError;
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

bool appRunsOn(const QString &dataFolder)
{
    return heldByAnother(appLockFile(dataFolder));
}

QCoro::Task<> waitForBookWriters(QString dataFolder, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (heldByAnother(bookLockFile(dataFolder)) && std::chrono::steady_clock::now() < deadline)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

BookBusy::BookBusy(const QString &message)
    : std::runtime_error(message.toStdString())
    , _message(message)
{
}

BookLock::BookLock(const QString &dataFolder, std::chrono::milliseconds wait)
    : _lock(lockFile(bookLockFile(dataFolder)))
{
    if (!ensureDataFolder(dataFolder))
        throw BookBusy(u"cannot make the data folder "_s + dataFolder);
    // Polled at a short step: QLockFile's own wait doubles its sleeps, so a queue of commands would
    // take seconds to pass.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!_lock->tryLock(0) && _lock->error() == QLockFile::LockFailedError
           && std::chrono::steady_clock::now() < deadline)
        QThread::msleep(10);
    if (!_lock->isLocked()) {
        if (_lock->error() == QLockFile::LockFailedError)
            throw BookBusy(u"另一个命令正在改已保存的线路，请稍后再试"_s);
        throw BookBusy(u"cannot lock "_s + bookLockFile(dataFolder)
                       + (_lock->error() == QLockFile::PermissionError ? u": permission denied"_s : QString()));
    }
    // Checked while holding the book: an app starting now waits for this write before it reads.
    if (appRunsOn(dataFolder))
        throw BookBusy(u"Brassvane 正在运行，它会覆盖这里的改动：请先退出 Brassvane 再试"_s);
}

} // namespace dorvika
