// Token protection with libsodium's secretbox and a random per-user key kept in a file that only
// its owner may read, in the per-user configuration folder (apart from lines.json).
#include "platform/folders.h"
#include "platform/saved_file.h"
#include "platform/token_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <array>

namespace dorvika::platform {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString keyPath()
{
    return QDir(configFolder()).filePath(QStringLiteral("token.key"));
}

std::optional<Key> readKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(Key().size() + 1);
    if (bytes.size() != qsizetype(Key().size()))
        return std::nullopt;
    Key key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// A new key, written atomically over an unusable one, readable by its owner only.
std::optional<Key> createKey(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            return std::nullopt;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Key key;
    crypto_secretbox_keygen(key.data());
    // On failure (a full disk) the unusable file stays as it was and no token is protected.
    const QByteArray bytes(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
    if (writeFileAtomically(path, bytes))
        return std::nullopt;
    // What a later run will read: only a key that reads back may protect a stored token.
    if (readKey(path) != key)
        return std::nullopt;
    return key;
}

// The key of this user; made on first use, and made anew when the file is unusable (a token it
// protected could not be opened anyway). None when no key can be stored.
std::optional<Key> userKey()
{
    const QString path = keyPath();
    if (auto key = readKey(path))
        return key;
    return createKey(path);
}

constexpr qsizetype kBoxHeader = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

std::optional<QByteArray> decodedBox(const QString &value)
{
    if (value.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kBoxHeader)
        return std::nullopt;
    return *decoded;
}

} // namespace

std::optional<QString> protectToken(const QString &token)
{
    if (!sodiumReady())
        qFatal("libsodium could not be initialised");
    const std::optional<Key> key = userKey();
    if (!key)
        return std::nullopt;
    const QByteArray plain = token.toUtf8();
    QByteArray out(kBoxHeader + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, key->data());
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> unprotectToken(const QString &value)
{
    if (!sodiumReady())
        return std::nullopt;
    const auto box = decodedBox(value);
    if (!box)
        return std::nullopt;
    const auto key = readKey(keyPath());
    if (!key)
        return std::nullopt;
    QByteArray plain(box->size() - kBoxHeader, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(box->constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(box->size() - crypto_secretbox_NONCEBYTES), nonce, key->data())
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

bool looksProtected(const QString &value)
{
    return decodedBox(value).has_value();
}

} // namespace dorvika::platform
