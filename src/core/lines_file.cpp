#include "core/lines_file.h"

#include "platform/token_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace dorvika {

QString linesFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"lines.json"_s);
}

QString unreadableBookMessage(const QString &file, const QString &reason)
{
    return u"读不出已保存的线路：%1（%2）"_s.arg(file, reason);
}

UnreadableBook::UnreadableBook(QString file, QString reason)
    : std::runtime_error(unreadableBookMessage(file, reason).toStdString())
    , _file(std::move(file))
    , _reason(std::move(reason))
{
}

QString readLinesFile(const QString &dataFolder)
{
    const QString path = linesFilePath(dataFolder);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return u"{}"_s;
    if (info.isDir())
        throw UnreadableBook(path, u"a folder is in its place"_s);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableBook(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw UnreadableBook(path, file.errorString());
    return QString::fromUtf8(bytes);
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

QString encodeStoredBook(const LineBook &book)
{
    if (!book.account)
        return book.encode();
    LineBook stored = book;
    stored.account->auth = platform::protectToken(book.account->auth);
    return stored.encode();
}

LineBook decodeStoredBook(const QString &text)
{
    LineBook book = LineBook::decode(text);
    if (book.account)
        book.account->auth = platform::unprotectToken(book.account->auth).value_or(book.account->auth);
    return book;
}

} // namespace dorvika
