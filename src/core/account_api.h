#pragma once

#include "model/account.h"
#include "model/lines.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <optional>
#include <utility>

namespace dorvika {

// Client of the account panel: sign-in, registration, membership and the member's lines.
// Every failure is an AccountError with a message ready to show. Each request uses a client of
// its own, closed before the call completes; nothing is kept between calls. A call reads this
// configuration only before its first wait, so the PanelApi may go away while calls are pending.
class PanelApi
{
public:
    QString baseUrl; // "https://" and the member-centre host, no trailing slash
    std::chrono::milliseconds timeout{std::chrono::seconds(12)}; // for each stage of a request
    // The certificate authorities to trust; none means the system's.
    std::optional<QList<QSslCertificate>> authorities;

    // The build's panel address, or DORVIKA_PANEL_URL when that is set; DORVIKA_PANEL_CA names a PEM
    // file whose authorities are then the only ones trusted (none when it cannot be read).
    static PanelApi fromSettings();

    // The sign-in token.
    QCoro::Task<QString> signIn(QString email, QString password) const;
    // The sign-in token of the new account. ("register" is a C++ keyword.)
    QCoro::Task<QString> registerAccount(QString email, QString password) const;
    QCoro::Task<Membership> membership(QString token) const;
    // The membership's subscription as feed lines.
    QCoro::Task<QList<Line>> lines(Membership membership) const;

    // The "data" of the panel's answer to baseUrl + path; none when the answer has no "data".
    // With a token, the request is authorised and 401 or 403 means the sign-in expired.
    QCoro::Task<std::optional<QJsonValue>> _call(QByteArray method, QString path,
                                                 std::optional<QString> auth = std::nullopt,
                                                 std::optional<QJsonObject> body = std::nullopt) const;
    // Status and body text of any answer; the status is not judged here. Redirects are followed only
    // when asked for (never with a token aboard).
    QCoro::Task<std::pair<int, QString>> _send(QByteArray method, QUrl url, QHash<QByteArray, QByteArray> headers,
                                               std::optional<QJsonObject> body = std::nullopt,
                                               bool followRedirects = false) const;
    // The token in the answer of a sign-in or registration call.
    static QCoro::Task<QString> _authKey(QCoro::Task<std::optional<QJsonValue>> call);
};

} // namespace dorvika
