// Token protection with the Windows data protection interface for the current user.
#include "platform/token_protection.h"

#include "platform/windows/win32.h"

namespace dorvika::platform {

QString protectToken(const QString &token)
{
    QByteArray utf8 = token.toUtf8();
    win32::Bytes plain(utf8.begin(), utf8.end());
    const auto box = win32::protect(plain);
    win32::wipe(plain);
    win32::wipe(utf8.data(), size_t(utf8.size()));
    if (!box)
        return QString::fromLatin1(QByteArray(32, '\0').toBase64()); // never the token in the clear
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(box->data()), qsizetype(box->size())).toBase64());
}

std::optional<QString> unprotectToken(const QString &value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || value.isEmpty())
        return std::nullopt;
    auto plain = win32::unprotect(win32::Bytes(decoded.decoded.begin(), decoded.decoded.end()));
    if (!plain)
        return std::nullopt;
    const QString token = QString::fromUtf8(reinterpret_cast<const char *>(plain->data()), qsizetype(plain->size()));
    win32::wipe(*plain);
    return token;
}

} // namespace dorvika::platform
