/*
 * Works out where the program, its data and its configuration live, from environment variables
 * first and fixed places under the home folder next. The data folder falls back to one beside the
 * program.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace dorvika::platform {

QString programFolder()
{
    // applicationFilePath needs an application object; before one exists, the /proc link names the
    // running file.
    const QString exe = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                     : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(QFileInfo(exe).canonicalFilePath()).absolutePath();
}

QString defaultDataFolder()
{
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty())
        return QDir(local).filePath(QStringLiteral("Dorvika"));
#ifndef Q_OS_WIN
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG path is ignored, as the XDG specification asks.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir(xdg).filePath(QStringLiteral("Dorvika"));
    const QString home = QDir::homePath();
    // Qt gives the root folder when it knows no home, so root counts as none here.
    if (!home.isEmpty() && home != QDir::rootPath())
        return QDir(home).filePath(QStringLiteral(".local/share/Dorvika"));
#endif
    return QDir(programFolder()).filePath(QStringLiteral("Dorvika"));
}

QString configFolder()
{
#ifdef Q_OS_WIN
    return defaultDataFolder();
#else
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir(xdg).filePath(QStringLiteral("Dorvika"));
    return QDir(QDir::homePath()).filePath(QStringLiteral(".config/Dorvika"));
#endif
}

QString coreFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("xray.exe");
#else
    return QStringLiteral("xray");
#endif
}

} // namespace dorvika::platform
