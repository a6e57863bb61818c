/*
 * Reads and writes the one JSON file that keeps the saved lines in a data folder. A missing file
 * reads as an empty object, while one that exists but cannot be read throws UnreadableBook, so a
 * failure is not mistaken for an empty book. writeLinesFile first lets setAsideUnreadableBook copy
 * away text that is no JSON object, then leaves the write to replaceLinesFile. encodeStoredBook
 * and decodeStoredBook convert between a book and the file's text.
 */
#include "core/lines_file.h"

#include "platform/file_error.h"
#include "platform/token_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>


using namespace Qt::StringLiterals;

namespace dorvika {

QString linesFilePath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(u"lines.json"_s);
}

QString unreadableBookMessage(const QString &file, const QString &reason)
{
    return u"读不出已保存的线路 %1：%2"_s.arg(file, reason);
}

namespace {

// Why the file at path could not be opened or read, right after the failed call.
UnreadableBook unreadable(const QString &path, int code, const QString &systemText)
{
    // A code of 0 means errno was not set, so Qt's own error text serves as the reason.
    return UnreadableBook(path, platform::fileErrorReason(code, code != 0 ? platform::systemWords(code) : systemText,
                                                          u"读不出这个文件"_s));
}

} // namespace

QString unreadableBookNotice(const QString &copy)
{
    return u"已保存的线路读不出来，原文件已另存为 %1"_s.arg(copy);
}

// The base class is initialized first, so the message is built before file and reason are moved
// from.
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
    // exists() follows symbolic links and is false for one whose target is gone. Such a link must
    // not pass for an empty book: it goes on to open(), which fails and throws.
    if (!info.exists() && !info.isSymLink())
        return u"{}"_s;
    if (info.isDir())
        throw unreadable(path, EISDIR, {});
    QFile file(path);
    // A successful call need not reset errno, so a stale value could be reported as the reason.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(path, errno, file.errorString());
    errno = 0;
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even after an error; only error() tells a partial read from a
    // whole one.
    if (file.error() != QFileDevice::NoError)
        throw unreadable(path, errno, file.errorString());
    return QString::fromUtf8(bytes);
}

bool ensureDataFolder(const QString &dataFolder)
{
    if (QFileInfo(dataFolder).isDir())
        return true;
    // Also false when the folder was made but its permissions could not be set.
    return QDir().mkpath(dataFolder)
        && QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool holdsBook(const QString &text)
{
    // The parser LineBook::decode uses, so the two agree on every text.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject();
}

std::optional<QString> setAsideUnreadableBook(const QString &dataFolder)
{
    const QString path = linesFilePath(dataFolder);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return std::nullopt;
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(path, errno, file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.isEmpty() || holdsBook(QString::fromUtf8(bytes)))
        return std::nullopt;

    platform::WriteFailure why;
    if (std::optional<QString> copy = platform::copyAside(path, &why))
        return copy;
    throw UnreadableBook(path, u"it cannot be copied aside: "_s + why.text);
}

bool writeLinesFile(const QString &dataFolder, const QString &text, platform::WriteFailure *failure)
{
    try {
        // The copy must come before the write, which replaces the old text. If it fails, nothing
        // is written.
        setAsideUnreadableBook(dataFolder);
    } catch (const UnreadableBook &error) {
        if (failure)
            *failure = platform::WriteFailure{linesFilePath(dataFolder), 0, error.reason()};
        return false;
    }
    return replaceLinesFile(dataFolder, text, failure);
}

bool replaceLinesFile(const QString &dataFolder, const QString &text, platform::WriteFailure *failure)
{
    std::optional<platform::WriteFailure> failed;
    if (!ensureDataFolder(dataFolder))
        failed = platform::WriteFailure{linesFilePath(dataFolder), 0, u"the folder cannot be made"_s};
    else
        failed = platform::writeFileAtomically(linesFilePath(dataFolder), text.toUtf8());
    // On success `failure` keeps whatever it held before.
    if (failed && failure)
        *failure = *failed;
    return !failed;
}

QString encodeStoredBook(const LineBook &book)
{
    if (!book.account)
        return book.encode();
    const std::optional<QString> token = platform::protectToken(book.account->auth);
    if (!token)
        return book._member(std::nullopt).encode();
    // Work on a copy: the caller's book keeps its usable token.
    LineBook stored = book;
    stored.account->auth = *token;
    return stored.encode();
}

LineBook decodeStoredBook(const QString &text, bool *signInLost)
{
    LineBook book = LineBook::decode(text);
    if (!book.account)
        return book;
    // A token that neither opens nor looks protected was stored in the clear and is kept as it is.
    if (const auto token = platform::unprotectToken(book.account->auth)) {
        book.account->auth = *token;
    } else if (platform::looksProtected(book.account->auth)) {
        // Only ever set to true, so the caller must start it at false.
        if (signInLost)
            *signInLost = true;
        return book._member(std::nullopt);
    }
    return book;
}

} // namespace dorvika
