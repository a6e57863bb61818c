// A stand-in for the Xray core that honours the same contract: "version", "run -c stdin:", the start
// line, the metrics endpoint, running until terminated. Tests steer it through the environment:
//   STANDIN_MODE     run (default) | exit (print STANDIN_LINES, exit 1) | silent (never report a start)
//                    | stubborn (ignore termination) | nometrics (no metrics listener)
//   STANDIN_LINES    lines to print before anything else ("\n"-separated); STANDIN_STDERR=1 prints them on stderr
//   STANDIN_RUN_ON   bytes by which the last of STANDIN_LINES runs on without ending; "ran on" on the other
//                    stream then tells that they were all written. The next line on theirs ends it
//   STANDIN_METRICS  the body /debug/vars answers with, instead of the growing counters
//   STANDIN_RECORD   a file to write what the core was given: arguments, folder, asset path, configuration
//   STANDIN_VERSION  the version printed by "version"
//   STANDIN_BALANCER=1  honour the "main" balancer as far as a user can see it: refuse a configuration
//                    without it, report its pick (the first outbound it selects, which also has the least
//                    delay) on start and in the metrics' "observatory"
//   STANDIN_DIE_AFTER  milliseconds after reporting its start, the core fails and exits (as a crash would)
//   STANDIN_TUN=1    open a real TUN device named as the configuration's tun inbound says, held until the
//                    core ends (as the real core's is); it carries nothing. Needs CAP_NET_ADMIN
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <variant>

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool runningOn[2] = {}; // a line of stdout or stderr that has not been ended

void say(const QString &line, bool toStderr = false)
{
    FILE *stream = toStderr ? stderr : stdout;
    if (std::exchange(runningOn[toStderr], false))
        std::fputc('\n', stream);
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void record(const QStringList &args, const QByteArray &config)
{
    const QString path = qEnvironmentVariable("STANDIN_RECORD");
    if (path.isEmpty())
        return;
    QJsonObject object{
        {u"args"_s, QJsonValue::fromVariant(args)},
        {u"cwd"_s, QDir::currentPath()},
        {u"asset"_s, qEnvironmentVariable("XRAY_LOCATION_ASSET")},
        {u"config"_s, QString::fromUtf8(config)},
    };
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The outbound tags the "main" balancer selects (by tag prefix, in configuration order), or an
// explanation of why the configuration has no usable one.
std::variant<QStringList, QString> mainBalancerTags(const QJsonObject &config)
{
    for (const QJsonValue &value : config.value(u"routing"_s).toObject().value(u"balancers"_s).toArray()) {
        const QJsonObject balancer = value.toObject();
        if (balancer.value(u"tag"_s).toString() != u"main"_s)
            continue;
        QStringList tags;
        for (const QJsonValue &outbound : config.value(u"outbounds"_s).toArray()) {
            const QString tag = outbound.toObject().value(u"tag"_s).toString();
            for (const QJsonValue &prefix : balancer.value(u"selector"_s).toArray()) {
                if (!prefix.toString().isEmpty() && tag.startsWith(prefix.toString())) {
                    tags.append(tag);
                    break;
                }
            }
        }
        if (tags.isEmpty())
            return u"balancer main selects no outbound"_s;
        return tags;
    }
    return u"no balancer main in routing"_s;
}

// What real Xray's metrics show of its observatory: every selected outbound alive, the first one fastest.
QJsonObject observatory(const QStringList &tags)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject result;
    for (qsizetype i = 0; i < tags.size(); ++i)
        result.insert(tags[i], QJsonObject{{u"alive"_s, true},
                                           {u"delay"_s, 40 + 25 * i},
                                           {u"outbound_tag"_s, tags[i]},
                                           {u"last_seen_time"_s, now},
                                           {u"last_try_time"_s, now}});
    return result;
}

// Serves GET /debug/vars with inbound counters that grow while the core runs, and the observatory
// when one is given.
void serveMetrics(QTcpServer *server, const QJsonObject &observed)
{
    auto *uptime = new QElapsedTimer;
    uptime->start();
    QObject::connect(server, &QTcpServer::newConnection, server, [server, uptime, observed] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, uptime, observed] {
                if (!socket->peek(4096).contains("\r\n\r\n"))
                    return;
                const QByteArray request = socket->readAll();
                const qint64 ms = uptime->elapsed() + 1;
                QByteArray body = qgetenv("STANDIN_METRICS");
                if (body.isEmpty()) {
                    body = QStringLiteral(R"({"stats":{"inbound":{"tun-in":{"uplink":%1,"downlink":%2}}}})")
                               .arg(ms * 10)
                               .arg(ms * 100)
                               .toUtf8();
                    if (!observed.isEmpty()) {
                        QJsonObject vars = QJsonDocument::fromJson(body).object();
                        vars.insert(u"observatory"_s, observed);
                        body = QJsonDocument(vars).toJson(QJsonDocument::Compact);
                    }
                }
                const bool found = request.startsWith("GET /debug/vars ");
                socket->write(QByteArray(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                              + "Content-Type: application/json\r\nContent-Length: "
                              + QByteArray::number(found ? body.size() : 0) + "\r\nConnection: close\r\n\r\n"
                              + (found ? body : QByteArray()));
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// Opens the TUN device of the configuration's tun inbound; the reason when it cannot.
QString openTun(const QJsonObject &config)
{
    QString name;
    for (const QJsonValue &inbound : config.value(u"inbounds"_s).toArray()) {
        if (inbound[u"protocol"_s].toString() == u"tun"_s)
            name = inbound[u"settings"_s][u"name"_s].toString();
    }
    if (name.isEmpty() || name.toUtf8().size() >= IFNAMSIZ)
        return u"no tun inbound with a device name"_s;
    const int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return u"open /dev/net/tun: "_s + QString::fromLocal8Bit(std::strerror(errno));
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, name.toUtf8().constData(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &request) < 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        close(fd);
        return u"create tun device %1: %2"_s.arg(name, why);
    }
    return {}; // the device lives as long as this process holds it
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = qEnvironmentVariable("STANDIN_MODE", u"run"_s);

    if (args == QStringList{u"version"_s}) {
        say(u"Xray %1 (stand-in) Custom (go1.21 linux/amd64)"_s.arg(qEnvironmentVariable("STANDIN_VERSION", u"1.8.24"_s)));
        return 0;
    }
    if (args != QStringList{u"run"_s, u"-c"_s, u"stdin:"_s}) {
        say(u"unknown command"_s, true);
        return 2;
    }

    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const QByteArray config = QByteArray::fromStdString(input);
    record(args, config);

    const bool toStderr = qEnvironmentVariable("STANDIN_STDERR") == u"1"_s;
    const QString lines = qEnvironmentVariable("STANDIN_LINES");
    const qint64 runOn = qEnvironmentVariable("STANDIN_RUN_ON").toLongLong();
    if (!lines.isEmpty()) {
        QStringList all = lines.split(u'\n');
        const QString last = all.takeLast();
        for (const QString &line : all)
            say(line, toStderr);
        if (runOn > 0) {
            FILE *stream = toStderr ? stderr : stdout;
            std::fputs(last.toUtf8().constData(), stream);
            const std::string chunk(64 * 1024, 'x');
            for (qint64 left = runOn; left > 0; left -= qint64(chunk.size()))
                std::fwrite(chunk.data(), 1, size_t(std::min<qint64>(left, qint64(chunk.size()))), stream);
            std::fflush(stream);
            runningOn[toStderr] = true;
            say(u"ran on"_s, !toStderr);
        } else {
            say(last, toStderr);
        }
    }
    if (mode == u"exit"_s)
        return 1;

    const QJsonObject object = QJsonDocument::fromJson(config).object();
    if (!object.contains(u"inbounds"_s) || !object.contains(u"outbounds"_s) || !object.contains(u"metrics"_s)) {
        say(u"Failed to start: main: failed to load config files: [stdin:] > invalid configuration {\"x\":1}"_s);
        return 1;
    }

    QStringList picked; // by the main balancer, first the one in use
    if (qEnvironmentVariable("STANDIN_BALANCER") == u"1"_s) {
        auto tags = mainBalancerTags(object);
        if (const QString *why = std::get_if<QString>(&tags)) {
            say(u"Failed to start: main: failed to create server > app/router: "_s + *why);
            return 1;
        }
        picked = std::get<QStringList>(tags);
    }

    if (qEnvironmentVariable("STANDIN_TUN") == u"1"_s) {
        if (const QString why = openTun(object); !why.isEmpty()) {
            say(u"Failed to start: main: failed to create server > app/tun: "_s + why);
            return 1;
        }
    }

    QTcpServer metrics;
    if (mode != u"nometrics"_s) {
        const QString listen = object.value(u"metrics"_s).toObject().value(u"listen"_s).toString();
        const qsizetype colon = listen.lastIndexOf(u':');
        if (colon < 0 || !metrics.listen(QHostAddress(listen.first(colon)), quint16(listen.sliced(colon + 1).toUInt()))) {
            say(u"Failed to start: failed to listen metrics on "_s + listen);
            return 1;
        }
        serveMetrics(&metrics, picked.isEmpty() ? QJsonObject() : observatory(picked));
    }
    if (mode == u"stubborn"_s)
        std::signal(SIGTERM, SIG_IGN);
    if (mode != u"silent"_s)
        say(u"Xray %1 started"_s.arg(qEnvironmentVariable("STANDIN_VERSION", u"1.8.24"_s)));
    if (!picked.isEmpty())
        say(u"[Info] app/router: balancer main picks %1 by least ping"_s.arg(picked.first()));
    if (const int dieAfter = qEnvironmentVariableIntValue("STANDIN_DIE_AFTER"); dieAfter > 0) {
        QTimer::singleShot(dieAfter, [] {
            say(u"Failed: the stand-in core was told to die"_s, true);
            std::exit(3);
        });
    }
    return app.exec();
}
