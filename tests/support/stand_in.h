#pragma once

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace dorvika::test {

// A VLESS user id for test links.
inline const QString kTestUserId = QStringLiteral("0b8e6f5c-7d1e-4c36-9a5a-7c2f1e3d4b00");

// A VLESS line to a loopback port: nothing needs to listen there for the stand-in core.
inline QString loopbackLink(quint16 port, const QString &name)
{
    return QStringLiteral("vless://%1@127.0.0.1:%2?type=ws#%3").arg(kTestUserId).arg(port).arg(name);
}

// Places the stand-in core into coreDir under the core's file name, as a user installs the real one.
inline bool installStandInCore(const QString &coreDir)
{
    return QDir().mkpath(coreDir)
        && QFile::copy(QString::fromUtf8(STAND_IN_CORE), QDir(coreDir).filePath(platform::coreFileName()));
}

// Whether the process runs: exists and has not ended (an orphan that ended stays a zombie until
// reaped, which a container's first process may never do).
inline bool processRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) != "Z";
}

// The process id in a data folder's core marker (its first line), or 0.
inline qint64 corePidIn(const QString &dataDir)
{
    QFile marker(QDir(dataDir).filePath(QStringLiteral("core.pid")));
    if (!marker.open(QIODevice::ReadOnly))
        return 0;
    return marker.readLine().trimmed().toLongLong();
}

} // namespace dorvika::test
