// Token protection with the Windows data protection interface for the current user.
#include "platform/token_protection.h"

#include "platform/windows/win32.h"

namespace dorvika::platform {

std::optional<QString> protectToken(const QString &token)
{
    QByteArray utf8 = token.toUtf8();
    win32::Bytes plain(utf8.begin(), utf8.end());
    const auto box = win32::protect(plain);
    win32::wipe(plain);
    win32::wipe(utf8.data(), size_t(utf8.size()));
    if (!box)
        return std::nullopt; // then never stored, and never in the clear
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

bool looksProtected(const QString &value)
{
    // A data protection blob: version 1, then the provider's identifier.
    static const QByteArray header = QByteArray::fromHex("01000000d08c9ddf0115d1118c7a00c04fc297eb");
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && decoded.decoded.startsWith(header);
}

} // namespace dorvika::platform
