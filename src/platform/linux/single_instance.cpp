#include "platform/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace dorvika::platform {
namespace {

// The runtime folder is private to the user (XDG_RUNTIME_DIR); the shared temporary folder, the
// last resort, gets the user's id in the name.
QString runtimePath(const QString &name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!dir.isEmpty())
        return QDir(dir).filePath(name);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("%1-%2").arg(::getuid()).arg(name));
}

constexpr int connectTimeoutMs = 1000;

// Only a lock that names a living holder turns this copy away; a lock that cannot be made at all
// (a folder in its place, no room, no permission) must not keep the program from starting.
bool heldByAnotherCopy(const QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString application;
    return lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &application);
}

} // namespace

struct SingleInstance::State
{
    QLockFile lock{runtimePath(QStringLiteral("dorvika.lock"))};
    QLocalServer server;
};

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , _state(std::make_unique<State>())
{
    connect(&_state->server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = _state->server.nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            emit raiseRequested();
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    const QString socketPath = runtimePath(QStringLiteral("dorvika.socket"));
    // A lock left by a copy that crashed is stale (its process is gone) and is taken over.
    _state->lock.setStaleLockTime(0);
    if (_state->lock.tryLock(0) || !heldByAnotherCopy(_state->lock)) {
        QLocalServer::removeServer(socketPath);
        _state->server.setSocketOptions(QLocalServer::UserAccessOption);
        _state->server.listen(socketPath);
        return true;
    }
    // Runs before this copy's event loop and window exist, so a short wait blocks nothing.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    socket.waitForConnected(connectTimeoutMs);
    socket.disconnectFromServer();
    return false;
}

} // namespace dorvika::platform
