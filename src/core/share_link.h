#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>
#include <nlohmann/json.hpp>

namespace dorvika {

// A share link the desktop cannot use. The message is for the user and is shown unchanged.
class UnsupportedLink : public std::exception
{
public:
    explicit UnsupportedLink(const QString &message);

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _utf8.constData(); }

private:
    QString _message;
    QByteArray _utf8;
};

// The core's outbound object for a VLESS, VMess, Trojan, Shadowsocks or Hysteria2 share link, keys in
// the core's documented order. VLESS, VMess and Trojan run over TCP/raw, WebSocket, gRPC or XHTTP with
// no security, TLS or REALITY. Throws UnsupportedLink, naming what the desktop cannot use, for any
// other link.
nlohmann::ordered_json outboundFromLink(const QString &link, const QString &tag);

// A line as the details of a connection name it: the protocol, transport and security the core runs
// it with ("VLESS", "WebSocket", "REALITY"; a Shadowsocks line's security is its cipher), and its
// server. None for a link the desktop cannot use.
struct LinkSummary
{
    QString protocol;
    QString transport;
    QString security;
    QString host;
    qint64 port = 0;

    bool operator==(const LinkSummary &) const = default;
};
std::optional<LinkSummary> summarizeLink(const QString &link);

} // namespace dorvika
