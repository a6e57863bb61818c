/*
 * Maps system error numbers to short Chinese reasons and joins the system's own wording to them.
 */
#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace dorvika::platform {

QString fileErrorReason(int code, const QString &systemText, const QString &otherwise)
{
    QString chinese;
    switch (code) {
    case EACCES:
    case EPERM: chinese = u"没有权限"_s; break;
    case ENOSPC: chinese = u"磁盘满了"_s; break;
#ifdef EDQUOT
    case EDQUOT: chinese = u"磁盘配额用完了"_s; break;
#endif
    case EROFS: chinese = u"磁盘是只读的"_s; break;
    case EISDIR: chinese = u"那里是一个文件夹"_s; break;
    case ENOENT:
    case ENOTDIR: chinese = u"找不到这个文件"_s; break;
    case EIO: chinese = u"磁盘读写出错"_s; break;
    default: chinese = otherwise; break;
    }
    // Both places are filled in one pass, so a "%2" inside the Chinese text is not replaced.
    return systemText.isEmpty() ? chinese : u"%1（%2）"_s.arg(chinese, systemText);
}

QString systemWords(int code)
{
    // strerror answers in the locale's encoding, not necessarily UTF-8.
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace dorvika::platform
