#include "core/lines_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace dorvika {

QString linesFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("lines.json"));
}

std::optional<QString> readLinesFile(const QString &dataFolder)
{
    QFile file(linesFilePath(dataFolder));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool writeLinesFile(const QString &dataFolder, const QString &text)
{
    if (!QDir().mkpath(dataFolder))
        return false;
    QSaveFile file(linesFilePath(dataFolder));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

} // namespace dorvika
