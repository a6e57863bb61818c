#include "platform/saved_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace dorvika::platform {

QString WriteFailure::reason() const
{
    QString chinese;
    switch (code) {
    case ENOSPC: chinese = u"磁盘满了"_s; break;
#ifdef EDQUOT
    case EDQUOT: chinese = u"磁盘配额用完了"_s; break;
#endif
    case EACCES:
    case EPERM: chinese = u"没有写入权限"_s; break;
    case EROFS: chinese = u"磁盘是只读的"_s; break;
    case EISDIR: chinese = u"那里是一个文件夹"_s; break;
    case EIO: chinese = u"磁盘读写出错"_s; break;
    default: chinese = u"写不进 %1"_s.arg(file); break;
    }
    return text.isEmpty() ? chinese : u"%1（%2）"_s.arg(chinese, text);
}

QString WriteFailure::notSavedMessage() const
{
    return u"没有保存："_s + reason();
}

std::optional<WriteFailure> writeFileAtomically(const QString &path, const QByteArray &bytes,
                                                QFileDevice::Permissions permissions)
{
    const auto failure = [&](int code, const QString &text) {
        return WriteFailure{path, code, code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : text};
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

} // namespace dorvika::platform
