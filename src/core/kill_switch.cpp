/*
 * Works out which addresses, ports and protocols a core configuration needs to reach, and keeps a
 * marker file for a block put in place. coreServers reads the outbounds' links into Wanted
 * records, starts one LookUp for each distinct name, waits for them, then lists the servers in the
 * configuration's order without duplicates. recordBlock writes the boot id into the marker and
 * blockRecorded compares it with the current one, so on Linux a marker left from before a restart
 * does not count.
 */
#include "core/kill_switch.h"

#include "model/lines.h"
#include "platform/saved_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

namespace ks = platform::killswitch;

// Answers one look-up through the event loop, or nothing once the wait is over.
class LookUp : public QObject
{
    Q_OBJECT
public:
    // The timer and the look-up race, and both end in _finish: a name not answered within `wait`
    // gets the same empty list as one that failed.
    LookUp(const QString &name, std::chrono::milliseconds wait)
    {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, this, [this] { _finish({}); });
        _timer.start(wait);
        QHostInfo::lookupHost(name, this, [this](const QHostInfo &info) {
            _finish(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>{});
        });
    }
    bool done() const { return _done; }
    const QList<QHostAddress> &addresses() const { return _addresses; }

Q_SIGNALS:
    void finished();

private:
    void _finish(const QList<QHostAddress> &addresses)
    {
        // Whichever comes second is dropped, so a late answer cannot change addresses already
        // read.
        if (_done)
            return;
        // Set before the signal, since coreServers may resume inside the emit and read on.
        _done = true;
        _addresses = addresses;
        _timer.stop();
        Q_EMIT finished();
    }

    QTimer _timer;
    bool _done = false;
    QList<QHostAddress> _addresses;
};

// The boot the record belongs to. A restart clears the nftables table, and so makes the record stale; the
// Windows filters outlive it, and so does the record there.
QString bootId()
{
#ifdef Q_OS_WIN
    // The same value at every boot, so a record here matches for as long as its file exists.
    return QString();
#else
    QFile file(u"/proc/sys/kernel/random/boot_id"_s);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QString();
#endif
}

QString recordPath(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"kill-switch.on"_s);
}

struct Wanted
{
    QString host;
    int port;
    ks::Protocol protocol;
};

} // namespace

QCoro::Task<std::vector<ks::Server>> coreServers(QString config, std::chrono::milliseconds wait, QStringList *unresolved)
{
    std::vector<Wanted> wanted;
    // With exceptions off, malformed text parses to a value that is not an object, and the result
    // is an empty list.
    const nlohmann::json root = nlohmann::json::parse(config.toStdString(), nullptr, false);
    const auto outbounds = root.is_object() ? root.find("outbounds") : root.end();
    if (root.is_object() && outbounds != root.end() && outbounds->is_array()) {
        for (const nlohmann::json &outbound : *outbounds) {
            const auto link = outbound.is_object() ? outbound.find("__link") : outbound.end();
            if (!outbound.is_object() || link == outbound.end() || !link->is_string())
                continue;
            const Line line{u"server"_s, QString::fromStdString(link->get<std::string>())};
            const auto host = line.host();
            const auto port = line.port();
            if (!host || !port || *port < 1 || *port > 65535)
                continue;
            QString name = *host;
            // An address literal is parsed without brackets: "[::1]" has 5 characters, and the 3
            // from index 1 are "::1".
            if (name.startsWith(u'[') && name.endsWith(u']'))
                name = name.mid(1, name.size() - 2);
            wanted.push_back({name, int(*port), line.measurable() ? ks::Protocol::Tcp : ks::Protocol::Udp});
        }
    }

    // Every name at once, each once.
    std::map<QString, std::unique_ptr<LookUp>> lookUps;
    for (const Wanted &server : wanted) {
        if (QHostAddress().setAddress(server.host) || lookUps.count(server.host))
            continue;
        // All are started before the first wait, so their limits overlap: three names at 5 s each
        // take about 5 s, not 15.
        lookUps[server.host] = std::make_unique<LookUp>(server.host, wait);
    }
    for (auto &[name, lookUp] : lookUps) {
        // A look-up that ended while another was awaited has already sent its signal; waiting for
        // it now would never return.
        if (!lookUp->done())
            co_await qCoro(lookUp.get(), &LookUp::finished);
    }

    std::vector<ks::Server> servers;
    const auto add = [&servers](const QHostAddress &address, const Wanted &server) {
        const ks::Server entry{address.toString().toStdString(), server.port, server.protocol};
        if (std::find(servers.begin(), servers.end(), entry) == servers.end())
            servers.push_back(entry);
    };
    for (const Wanted &server : wanted) {
        QHostAddress literal;
        if (literal.setAddress(server.host)) {
            add(literal, server);
            continue;
        }
        const QList<QHostAddress> &addresses = lookUps.at(server.host)->addresses();
        // `unresolved` may be null; a host shared by several lines is named once.
        if (addresses.isEmpty() && unresolved && !unresolved->contains(server.host))
            unresolved->append(server.host);
        for (const QHostAddress &address : addresses) {
            // A mapped IPv4 address goes out as IPv4.
            bool mapped = false;
            const QHostAddress v4(address.toIPv4Address(&mapped));
            // An IPv6 address loses its scope: "fe80::1%eth0" goes in as "fe80::1".
            add(mapped ? v4 : QHostAddress(address.toString().section(u'%', 0, 0)), server);
        }
    }
    co_return servers;
}

// False when the folder cannot be made or the record cannot be written; the write's result tests
// true on failure, hence the negation.
bool recordBlock(const QString &dataDir)
{
    if (!QFileInfo(dataDir).isDir() && !QDir().mkpath(dataDir))
        return false;
    return !platform::writeFileAtomically(recordPath(dataDir), bootId().toLatin1() + '\n');
}

void forgetBlock(const QString &dataDir)
{
    QFile::remove(recordPath(dataDir));
}

bool blockRecorded(const QString &dataDir)
{
    QFile file(recordPath(dataDir));
    // No file means no block. The 64 bytes read below hold a whole boot id, 36 characters and a
    // newline.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A record of an earlier boot: the computer restarted since, and the block with it.
    return QString::fromLatin1(file.read(64).trimmed()) == bootId();
}

} // namespace dorvika

#include "kill_switch.moc"
