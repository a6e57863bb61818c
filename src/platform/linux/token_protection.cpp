// Token protection with libsodium's secretbox and a random per-user key kept in a file that only
// its owner may read, in the per-user configuration folder (apart from lines.json).
#include "platform/folders.h"
#include "platform/token_protection.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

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

std::optional<Key> createKey(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return std::nullopt;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Key key;
    crypto_secretbox_keygen(key.data());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(reinterpret_cast<const char *>(key.data()), qint64(key.size()));
    if (!file.commit())
        return std::nullopt;
    return key;
}

// The key of this user; made on first use. When no key file can be read or made, a key that lives
// only as long as this process: the token is then still never written in the clear.
Key userKey()
{
    const QString path = keyPath();
    if (auto key = readKey(path))
        return *key;
    if (!QFile::exists(path)) {
        if (auto key = createKey(path))
            return *key;
    }
    static const Key ephemeral = [] {
        Key key;
        crypto_secretbox_keygen(key.data());
        return key;
    }();
    return ephemeral;
}

} // namespace

QString protectToken(const QString &token)
{
    if (!sodiumReady())
        qFatal("libsodium could not be initialised");
    const Key key = userKey();
    const QByteArray plain = token.toUtf8();
    QByteArray out(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char *>(plain.constData()),
                          quint64(plain.size()), nonce, key.data());
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> unprotectToken(const QString &value)
{
    if (!sodiumReady())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || value.isEmpty())
        return std::nullopt;
    const QByteArray box = *decoded;
    const qsizetype header = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (box.size() < header)
        return std::nullopt;
    const auto key = readKey(keyPath());
    if (!key)
        return std::nullopt;
    QByteArray plain(box.size() - header, '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   quint64(box.size() - crypto_secretbox_NONCEBYTES), nonce, key->data())
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace dorvika::platform
