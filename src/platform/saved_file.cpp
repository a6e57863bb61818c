#include "platform/saved_file.h"

#include "platform/file_error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace dorvika::platform {

QString WriteFailure::reason() const
{
    return fileErrorReason(code, text, u"写不进 %1"_s.arg(file));
}

QString WriteFailure::notSavedMessage() const
{
    return u"没有保存："_s + reason();
}

std::optional<WriteFailure> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                QFileDevice::Permissions permissions)
{
    const auto failure = [&](int code, const QString &text) {
        return WriteFailure{path, code, code != 0 ? systemWords(code) : text};
    };
    // QSaveFile writes into the folder's temporary file and only a commit renames it over the old one.
    // A buffered QSaveFile can still publish after its last buffered write failed, so it is unbuffered
    // and every write is checked here.
    if (QFileInfo(path).isDir())
        return failure(EISDIR, {});
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(errno, file.errorString());
    // Before any content: the temporary file may hold secrets too.
    if (!file.setPermissions(permissions))
        return failure(errno, file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        errno = 0;
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            // A short write (a full disk) carries no error of its own: the system's last one says why.
            const int cause = errno;
            file.cancelWriting();
            return failure(cause != 0 ? cause : (written == 0 ? ENOSPC : 0), file.errorString());
        }
        done += written;
    }
    // commit() syncs too, but ignores a failed sync: a file the disk never took must not replace the old.
    errno = 0;
#ifdef Q_OS_WIN
    const bool synced = ::_commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced) {
        const int cause = errno;
        file.cancelWriting();
        return failure(cause, file.errorString());
    }
    errno = 0;
    if (!file.commit())
        return failure(errno, file.errorString());
    return std::nullopt;
}

namespace {

// Opens the file at `path` for reading when it is a regular file, and says what is there. A FIFO is
// never waited on: the type is checked before the open, and the open itself does not block, so a
// FIFO put in the file's place between the two is found by the check after it.
SmallFile::Kind openRegular(const QString &path, QFile &file, QString *problem)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return SmallFile::Kind::missing;
    if (info.isDir())
        return SmallFile::Kind::folder;
    if (!info.isFile())
        return SmallFile::Kind::other;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        *problem = file.errorString();
    return SmallFile::Kind::regular;
#else
    const QByteArray name = QFile::encodeName(path);
    const auto kindOf = [](mode_t mode) {
        return S_ISREG(mode) ? SmallFile::Kind::regular
                             : (S_ISDIR(mode) ? SmallFile::Kind::folder : SmallFile::Kind::other);
    };
    struct stat before = {};
    if (::stat(name.constData(), &before) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return SmallFile::Kind::missing;
        *problem = systemWords(errno);
        return SmallFile::Kind::other;
    }
    if (!S_ISREG(before.st_mode))
        return kindOf(before.st_mode);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *problem = systemWords(errno);
        return SmallFile::Kind::regular;
    }
    struct stat opened = {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const SmallFile::Kind kind = kindOf(opened.st_mode);
        ::close(fd);
        return kind;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *problem = file.errorString();
    }
    return SmallFile::Kind::regular;
#endif
}

bool sameContent(QFile &a, QFile &b)
{
    if (a.size() != b.size() || !a.seek(0) || !b.seek(0))
        return false;
    for (;;) {
        const QByteArray one = a.read(64 * 1024);
        const QByteArray other = b.read(one.size() > 0 ? one.size() : 1);
        if (one != other)
            return false;
        if (one.isEmpty())
            return a.error() == QFileDevice::NoError && b.error() == QFileDevice::NoError;
    }
}

} // namespace

SmallFile readSmallFile(const QString &path, qint64 maxBytes)
{
    SmallFile found;
    QFile file;
    found.kind = openRegular(path, file, &found.problem);
    if (found.kind != SmallFile::Kind::regular || !file.isOpen())
        return found;
    const auto tooLarge = [&] { found.problem = u"larger than %1 bytes"_s.arg(maxBytes); };
    if (file.size() > maxBytes) {
        tooLarge();
        return found;
    }
    // One byte more than the limit tells a file that grew meanwhile.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        found.problem = file.errorString();
    else if (bytes.size() > maxBytes)
        tooLarge();
    else
        found.bytes = std::move(bytes);
    return found;
}

std::optional<QString> copyAside(const QString &path, WriteFailure *failure)
{
    const auto fail = [&](int code, const QString &why) -> std::optional<QString> {
        if (failure)
            *failure = WriteFailure{path, code, code != 0 ? systemWords(code) : why};
        return std::nullopt;
    };
    QFile original;
    QString problem;
    if (openRegular(path, original, &problem) != SmallFile::Kind::regular)
        return fail(0, u"it is not a file"_s);
    if (!original.isOpen())
        return fail(0, problem);

    // A file left unusable across several runs is kept once.
    const QFileInfo info(path);
    const QString pattern = info.fileName() + u".unreadable-*"_s;
    for (const QFileInfo &earlier : info.dir().entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile candidate(earlier.filePath());
        if (earlier.size() == original.size() && candidate.open(QIODevice::ReadOnly) && sameContent(original, candidate))
            return earlier.filePath();
    }
    const QString stem = path + u".unreadable-"_s + QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? stem : stem + u'-' + QString::number(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        // Made new with owner-only access, never over an existing file.
        QFile copy(target);
        errno = 0;
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                       QFile::ReadOwner | QFile::WriteOwner)) {
            const int cause = errno;
            if (QFileInfo::exists(target))
                continue;
            return fail(cause, copy.errorString());
        }
        const auto abandon = [&](int code, const QString &why) {
            copy.close();
            copy.remove();
            return fail(code, why);
        };
        if (!original.seek(0))
            return abandon(0, original.errorString());
        for (;;) {
            const QByteArray chunk = original.read(64 * 1024);
            if (chunk.isEmpty()) {
                if (original.error() != QFileDevice::NoError)
                    return abandon(0, original.errorString());
                break;
            }
            qint64 done = 0;
            while (done < chunk.size()) {
                errno = 0;
                const qint64 written = copy.write(chunk.constData() + done, chunk.size() - done);
                if (written <= 0) // a short write (a full disk) carries no error of its own
                    return abandon(errno != 0 ? errno : ENOSPC, copy.errorString());
                done += written;
            }
        }
        // The copy holds the only bytes left once the original is written over.
#ifdef Q_OS_WIN
        const bool synced = ::_commit(copy.handle()) == 0;
#else
        const bool synced = ::fsync(copy.handle()) == 0;
#endif
        if (!synced)
            return abandon(errno, copy.errorString());
        return target;
    }
    return fail(0, u"no free name beside it"_s);
}

} // namespace dorvika::platform
