// Token protection with the Windows data protection interface for the current user.
#include "platform/token_protection.h"

#include <windows.h>
#include <dpapi.h>

namespace dorvika::platform {

std::optional<QString> protectToken(const QString &token)
{
    QByteArray plain = token.toUtf8();
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE *>(plain.data())};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Dorvika", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt; // then never stored, and never in the clear
    const QByteArray box(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    return QString::fromLatin1(box.toBase64());
}

std::optional<QString> unprotectToken(const QString &value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || value.isEmpty())
        return std::nullopt;
    QByteArray box = *decoded;
    DATA_BLOB in{DWORD(box.size()), reinterpret_cast<BYTE *>(box.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const QString token = QString::fromUtf8(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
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
