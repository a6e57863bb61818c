#pragma once

#include "model/account.h"
#include "model/choice.h"
#include "model/places.h"
#include "model/subscription.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace dorvika {

// One proxy server, made from a share link and identified everywhere by that link.
struct Line
{
    QString name;                  // never empty; cleaned as cleanName does where it comes in
    QString link;                  // the share link as imported (trimmed)
    std::optional<QString> cityId; // a city placed by hand; none when never placed
    bool feed = false;             // delivered by the panel or the line feed
    std::optional<QString> subscription; // the address of the subscription that brought it

    bool operator==(const Line &) const = default;

    // The hand-placed city, else the one recognised in the name, else nullptr. Never cached:
    // a rename or a new placement changes it.
    const City *city() const;
    bool placedByHand() const;
    std::optional<QString> host() const;
    std::optional<qint64> port() const; // as written, even outside 0..65535
    // False for a line whose server speaks QUIC over UDP (Hysteria2): a TCP handshake says nothing of it.
    bool measurable() const;

    Line placed(const std::optional<QString> &newCityId) const;
    // With the name cleaned (cleanName); a name with nothing left keeps the old one.
    Line renamed(const QString &newName) const;

    QString toJson() const; // the line's compact object in lines.json

    // An own line for a share link of the six known schemes with host and port; none otherwise.
    static std::optional<Line> fromShareLink(const QString &text, const QString &fallbackName);
    static std::optional<Line> fromJson(const QJsonValue &value);
};

// Own lines for the share links in pasted text; unnamed ones are numbered from firstNumber on.
QList<Line> parseShareLinks(const QString &text, int firstNumber);

// Everything kept between runs. An immutable value: every change makes a new book.
class LineBook
{
public:
    QList<Line> lines;
    Choice choice = AutoChoice{};
    QStringList recent; // country codes, most recent first, no repeats, at most 8
    bool chinaDirect = true;
    bool threatBlock = true;
    bool adBlock = false;
    bool onboarded = false;
    std::optional<Account> account;
    QList<Subscription> subscriptions; // in the order they were added

    bool operator==(const LineBook &) const = default;

    static const LineBook &empty();

    // The fields to replace in copyWith; the account is changed only through _member.
    struct Changes
    {
        std::optional<QList<Line>> lines;
        std::optional<Choice> choice;
        std::optional<QStringList> recent;
        std::optional<bool> chinaDirect;
        std::optional<bool> threatBlock;
        std::optional<bool> adBlock;
        std::optional<bool> onboarded;
    };
    LineBook copyWith(const Changes &changes) const;
    LineBook _member(const std::optional<Account> &newAccount) const;
    LineBook signedOut() const;
    LineBook addAll(const QList<Line> &incoming) const;
    LineBook withFeed(const QList<Line> &incoming) const;
    LineBook remove(const Line &line) const;
    LineBook replace(const Line &line) const;
    LineBook visited(const QString &countryCode) const;
    // The subscription (added, or replaced by its address) with exactly the incoming lines as its
    // own, where its old lines were. A link it had before keeps its name and place; a link the book
    // already holds otherwise is not taken twice.
    LineBook withSubscription(const Subscription &subscription, const QList<Line> &incoming) const;
    // Without the subscription and its lines.
    LineBook withoutSubscription(const QString &address) const;
    const Subscription *subscription(const QString &address) const;

    // The lines.json text: compact, keys in a fixed order. The token is written as it is: protecting it
    // at rest is the business of whoever stores the text (core/lines_file.h).
    QString encode() const;
    // Never fails: malformed text gives the empty book, malformed parts their defaults.
    static LineBook decode(const QString &text);
};

} // namespace dorvika
