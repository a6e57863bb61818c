/*
 * Reads, changes and writes the book of server lines. Lines enter from pasted text through
 * parseShareLinks and Line::fromShareLink, or from saved text through LineBook::decode and
 * Line::fromJson. The book's changing methods leave the original alone and return an altered copy,
 * so callers must keep the result. A line is identified by its link throughout; name and city are
 * only attributes of it. Operations that drop lines also reset a choice that pointed at a dropped
 * one. encode writes the JSON by hand, so its keys must match those decode looks up.
 */
#include "model/lines.h"

#include "model/json_text.h"
#include "model/link_parts.h"
#include "model/names.h"
#include "model/uri.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using namespace Qt::StringLiterals;

namespace dorvika {

// ---- Line ----

const City *Line::city() const
{
    // A city set by hand wins over the name. With no id, or one that byId does not find, the name
    // decides.
    if (const City *byHand = Places::byId(cityId))
        return byHand;
    return Places::match(name);
}

bool Line::placedByHand() const
{
    // Tests the lookup and not just the presence of an id, so an id that is not found counts as
    // not placed, in step with city().
    return Places::byId(cityId) != nullptr;
}

namespace {

// The servers a link names are read from the form the core receives.
std::optional<LinkParts> partsOf(const QString &link)
{
    auto read = LinkParts::read(asSentToCore(link), LinkParts::Reading::serverAndName);
    if (LinkParts *parts = std::get_if<LinkParts>(&read))
        return std::move(*parts);
    return std::nullopt;
}

} // namespace

std::optional<QString> Line::host() const
{
    const auto parts = partsOf(link);
    if (!parts || parts->host.isEmpty())
        return std::nullopt;
    return parts->host;
}

std::optional<qint64> Line::port() const
{
    const auto parts = partsOf(link);
    return parts ? parts->port : std::nullopt;
}

bool Line::measurable() const
{
    const auto scheme = uriScheme(link);
    // A link without a readable scheme still counts as measurable; only the two Hysteria2
    // spellings are ruled out, in any letter case.
    return !scheme || (scheme->compare(u"hysteria2", Qt::CaseInsensitive) != 0 &&
                       scheme->compare(u"hy2", Qt::CaseInsensitive) != 0);
}

Line Line::placed(const std::optional<QString> &newCityId) const
{
    // Passing none removes the placement by hand, after which the name decides the city again.
    Line copy = *this;
    copy.cityId = newCityId;
    return copy;
}

Line Line::renamed(const QString &newName) const
{
    Line copy = *this;
    // A name with nothing left after cleaning is ignored and the old one stays.
    if (const QString named = cleanName(newName); !named.isEmpty())
        copy.name = named;
    return copy;
}

namespace {

// The line's object, appended where the book's text is written.
void appendLineJson(QString &out, const Line &line)
{
    out += u"{\"name\":";
    appendJsonString(out, line.name);
    out += u",\"link\":";
    appendJsonString(out, line.link);
    // Optional keys are left out when unset; fromJson reads their absence as no city, not from the
    // feed and no subscription.
    if (line.cityId) {
        out += u",\"city\":";
        appendJsonString(out, *line.cityId);
    }
    if (line.feed)
        out += u",\"feed\":true";
    if (line.subscription) {
        out += u",\"subscription\":";
        appendJsonString(out, *line.subscription);
    }
    out += u'}';
}

} // namespace

QString Line::toJson() const
{
    QString out;
    appendLineJson(out, *this);
    return out;
}

std::optional<Line> Line::fromShareLink(const QString &text, const QString &fallbackName)
{
    const QString link = trimLinkSpace(text);
    const auto parts = partsOf(link);
    if (!parts)
        return std::nullopt;
    static const QStringList schemes{u"vless"_s, u"vmess"_s, u"trojan"_s, u"ss"_s, u"hysteria2"_s, u"hy2"_s};
    // The scheme must be listed and both host and port present, so ordinary web addresses in
    // pasted text are turned away here.
    if (!schemes.contains(parts->scheme) || parts->host.isEmpty() || !parts->port)
        return std::nullopt;
    // A name that does not decode (e.g. GBK) stays as written.
    const QString named = cleanName(parts->name);
    // The link is stored as given apart from the trimmed ends, not in the form rewritten for the
    // core, which partsOf derives again when needed.
    return Line{named.isEmpty() ? fallbackName : named, link, std::nullopt, false};
}

std::optional<Line> Line::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue link = object.value(u"link"_s);
    if (!link.isString() || link.toString().isEmpty())
        return std::nullopt;
    const QJsonValue name = object.value(u"name"_s);
    const QJsonValue city = object.value(u"city"_s);
    Line line;
    // A missing name, or one that is not a text, reads as an empty string here and so gets the
    // default name.
    const QString named = cleanName(name.toString());
    line.name = named.isEmpty() ? u"线路"_s : named;
    line.link = link.toString();
    if (city.isString())
        line.cityId = city.toString();
    // Only a real JSON true counts; 1 or "true" does not.
    line.feed = object.value(u"feed"_s) == QJsonValue(true);
    // A line belongs to the feed or to a subscription, never both: if the saved text claims both,
    // the feed wins.
    if (const QJsonValue subscription = object.value(u"subscription"_s); subscription.isString() && !line.feed)
        line.subscription = subscription.toString();
    return line;
}

namespace {

// Space inside one line of text, where a link's name may go on ("#东京 01" as many share it).
bool isSpaceWithinLine(QChar c)
{
    // Line breaks end a name, including the Unicode ones U+2028, U+2029 and U+0085. U+FEFF ends it
    // too, although it is no line break.
    return isLinkSpace(c) && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != QChar(0x2028)
        && c != QChar(0x2029) && c != QChar(0x0085) && c != QChar(0xFEFF);
}

} // namespace

QList<Line> parseShareLinks(const QString &text, int firstNumber)
{
    QList<Line> lines;
    const qsizetype n = text.size();
    // Returns the first link space at or after from, or the end of the text; from itself when it
    // already stands on a space.
    const auto pieceEnd = [&text, n](qsizetype from) {
        while (from < n && !isLinkSpace(text[from]))
            ++from;
        return from;
    };
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isLinkSpace(text[i]))
            ++i;
        const qsizetype start = i;
        i = pieceEnd(i);
        // Only trailing space was left.
        if (i == start)
            break;
        QString link = text.sliced(start, i - start);
        // The words after a name on the same line belong to it, up to the next link; the spaces
        // are kept percent-encoded so that the stored link stays one piece.
        if (link.contains(u'#')) {
            for (qsizetype gap = i; gap < n && isSpaceWithinLine(text[gap]);) {
                qsizetype next = gap;
                while (next < n && isSpaceWithinLine(text[next]))
                    ++next;
                const qsizetype end = pieceEnd(next);
                // next == n means only spaces were left. A link space at next is one that
                // isSpaceWithinLine refused.
                if (next == n || isLinkSpace(text[next]) || text.sliced(next, end - next).contains(u"://"))
                    break; // a line break, or another link
                link += QString::fromLatin1(text.sliced(gap, next - gap).toUtf8().toPercentEncoding());
                link += text.sliced(next, end - next);
                // i has to move along with gap, or the words just joined to the name would be
                // scanned again as pieces of their own.
                i = gap = end;
            }
        }
        // Numbers follow the lines accepted so far, not the pieces seen: with firstNumber 3 and
        // one accepted line the next fallback is "线路 4", however many pieces were rejected
        // between. The qint64 keeps the sum from overflowing an int.
        const QString fallback = u"线路 "_s + QString::number(qint64(firstNumber) + lines.size());
        if (auto line = Line::fromShareLink(link, fallback))
            lines.append(std::move(*line));
    }
    return lines;
}

// ---- LineBook ----

namespace {

// A chosen line that is gone leaves the choice to the program.
void keepChoiceValid(LineBook &book)
{
    if (const auto *chosen = std::get_if<LineChoice>(&book.choice)) {
        const bool kept = std::any_of(book.lines.cbegin(), book.lines.cend(),
                                      [chosen](const Line &line) { return line.link == chosen->link; });
        if (!kept)
            book.choice = AutoChoice{};
    }
}

} // namespace

const LineBook &LineBook::empty()
{
    // One shared instance, built on the first call and handed out by reference.
    static const LineBook book;
    return book;
}

LineBook LineBook::copyWith(const Changes &changes) const
{
    LineBook copy = *this;
    // An absent change keeps the old value. Values are taken as given: new lines are not checked
    // against the choice here, unlike in the methods that refresh or remove lines.
    if (changes.lines)
        copy.lines = *changes.lines;
    if (changes.choice)
        copy.choice = *changes.choice;
    if (changes.recent)
        copy.recent = *changes.recent;
    if (changes.chinaDirect)
        copy.chinaDirect = *changes.chinaDirect;
    if (changes.threatBlock)
        copy.threatBlock = *changes.threatBlock;
    if (changes.adBlock)
        copy.adBlock = *changes.adBlock;
    if (changes.onboarded)
        copy.onboarded = *changes.onboarded;
    return copy;
}

LineBook LineBook::_member(const std::optional<Account> &newAccount) const
{
    // Swaps the account only; the lines that came with the old one stay until withFeed replaces
    // them.
    LineBook copy = *this;
    copy.account = newAccount;
    return copy;
}

LineBook LineBook::signedOut() const
{
    // An empty feed drops every feed line, and with it a choice of such a line. The user's own
    // lines and subscriptions remain.
    return _member(std::nullopt).withFeed({});
}

LineBook LineBook::addAll(const QList<Line> &incoming) const
{
    QSet<QString> seen;
    seen.reserve(lines.size() + incoming.size());
    for (const Line &line : lines)
        seen.insert(line.link);
    LineBook copy = *this;
    for (const Line &line : incoming) {
        // The first line with a link wins, so one already in the book keeps its name and city.
        // Since seen grows along the way, repeats within incoming are dropped too.
        if (!seen.contains(line.link)) {
            seen.insert(line.link);
            copy.lines.append(line);
        }
    }
    return copy;
}

LineBook LineBook::withFeed(const QList<Line> &incoming) const
{
    // Remembers the cities set on feed lines by link, because the feed lines are rebuilt below and
    // the placements would otherwise be lost on each refresh.
    QHash<QString, std::optional<QString>> placedFeed;
    for (const Line &line : lines) {
        if (line.feed && !placedFeed.contains(line.link))
            placedFeed.insert(line.link, line.cityId);
    }
    QList<Line> result;
    QSet<QString> incomingLinks;
    for (const Line &line : incoming) {
        if (incomingLinks.contains(line.link))
            continue;
        incomingLinks.insert(line.link);
        // Name and link come from the new feed, the city only from the earlier feed line; for a
        // link not held before, value() gives none.
        result.append(Line{line.name, line.link, placedFeed.value(line.link), true});
    }
    // The other lines follow the feed in their old order. One whose link the feed now delivers
    // gives way to the feed's version, which keeps links from appearing twice.
    for (const Line &line : lines) {
        if (!line.feed && !incomingLinks.contains(line.link))
            result.append(line);
    }
    LineBook copy = *this;
    copy.lines = std::move(result);
    // Must come after the new lines are in place, since it looks for the chosen link among them.
    keepChoiceValid(copy);
    return copy;
}

LineBook LineBook::remove(const Line &line) const
{
    LineBook copy = *this;
    copy.lines.removeIf([&line](const Line &each) { return each.link == line.link; });
    if (const auto *chosen = std::get_if<LineChoice>(&choice); chosen && chosen->link == line.link)
        copy.choice = AutoChoice{};
    return copy;
}

LineBook LineBook::replace(const Line &line) const
{
    LineBook copy = *this;
    // The link is the key, so a line with an altered link finds no match and changes nothing.
    for (Line &each : copy.lines) {
        if (each.link == line.link)
            each = line;
    }
    return copy;
}

LineBook LineBook::visited(const QString &countryCode) const
{
    // Newest first, without repeats and at most 8 long. Visiting US with JP, US, SG stored gives
    // US, JP, SG; a new country on a full list pushes out the oldest.
    QStringList newRecent{countryCode};
    for (const QString &code : recent) {
        if (newRecent.size() >= 8)
            break;
        if (code != countryCode)
            newRecent.append(code);
    }
    LineBook copy = *this;
    copy.recent = newRecent;
    return copy;
}

LineBook LineBook::withSubscription(const Subscription &subscription, const QList<Line> &incoming) const
{
    const QString &address = subscription.address;
    // The subscription's present lines by link, so that those delivered again can keep what the
    // user changed on them.
    QHash<QString, Line> before;
    QSet<QString> taken; // links held by the book's other lines
    for (const Line &line : lines) {
        if (line.subscription == address)
            before.insert(line.link, line);
        else
            taken.insert(line.link);
    }
    QList<Line> fresh;
    for (const Line &line : incoming) {
        // A link held by the feed, another subscription or the user stays with that line.
        // Inserting each accepted link also drops repeats within incoming.
        if (taken.contains(line.link))
            continue;
        taken.insert(line.link);
        // A link the subscription already had keeps its stored name and city, even if it now
        // arrives under another name; only unknown links take the incoming line.
        Line kept = before.value(line.link, line);
        kept.feed = false;
        kept.subscription = address;
        fresh.append(kept);
    }

    LineBook copy = *this;
    copy.lines.clear();
    copy.lines.reserve(lines.size() - before.size() + fresh.size());
    // The new lines go where the subscription's first old line stood, and its other old lines fall
    // away. X, s1, Y, s2 refreshed with s2, s3 becomes X, s2, s3, Y.
    bool placed = false;
    for (const Line &line : lines) {
        if (line.subscription != address) {
            copy.lines.append(line);
        } else if (!placed) {
            copy.lines.append(fresh);
            placed = true;
        }
    }
    // No old line marked a place: the subscription is new or had no lines left, so its lines go to
    // the end.
    if (!placed)
        copy.lines.append(fresh);
    keepChoiceValid(copy);

    Subscription record = subscription;
    auto existing = std::find_if(copy.subscriptions.begin(), copy.subscriptions.end(),
                                 [&address](const Subscription &each) { return each.address == address; });
    if (existing == copy.subscriptions.end()) {
        copy.subscriptions.append(record);
    } else {
        // A name the user gave outlives the refresh, and the flag must be carried along or the
        // next refresh would overwrite it. Everything else comes from the new record.
        if (existing->renamed) {
            record.name = existing->name;
            record.renamed = true;
        }
        *existing = record;
    }
    return copy;
}

LineBook LineBook::withoutSubscription(const QString &address) const
{
    LineBook copy = *this;
    copy.subscriptions.removeIf([&address](const Subscription &each) { return each.address == address; });
    copy.lines.removeIf([&address](const Line &line) { return line.subscription == address; });
    // Needed because the chosen line may have been among those just removed.
    keepChoiceValid(copy);
    return copy;
}

const Subscription *LineBook::subscription(const QString &address) const
{
    for (const Subscription &each : subscriptions) {
        // The pointer leads into this book's own list and holds only while the book lives and that
        // list is unchanged.
        if (each.address == address)
            return &each;
    }
    return nullptr;
}

QString LineBook::encode() const
{
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    // Reserved once at about its final size: a large book's text is not moved while it grows.
    qsizetype size = 512;
    // An estimate only: 64 stands for the keys and punctuation of a line. Escapes can make the
    // text longer, which costs a reallocation but no data.
    for (const Line &line : lines)
        size += 64 + line.name.size() + line.link.size() + (line.subscription ? line.subscription->size() : 0);
    QString out;
    out.reserve(size);
    out += u"{\"choice\":";
    appendJsonString(out, encodeChoice(choice));
    out += u",\"recent\":[";
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (i > 0)
            out += u',';
        appendJsonString(out, recent[i]);
    }
    out += u"],\"chinaDirect\":"_s + flag(chinaDirect);
    out += u",\"threatBlock\":"_s + flag(threatBlock);
    out += u",\"adBlock\":"_s + flag(adBlock);
    out += u",\"onboarded\":"_s + flag(onboarded);
    if (account) {
        out += u",\"account\":{\"email\":";
        appendJsonString(out, account->email);
        out += u",\"auth\":";
        appendJsonString(out, account->auth);
        out += u'}';
    }
    if (!subscriptions.isEmpty()) {
        out += u",\"subscriptions\":[";
        for (qsizetype i = 0; i < subscriptions.size(); ++i) {
            if (i > 0)
                out += u',';
            out += subscriptions[i].toJson();
        }
        out += u']';
    }
    out += u",\"lines\":[";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += u',';
        appendLineJson(out, lines[i]);
    }
    out += u"]}";
    return out;
}

LineBook LineBook::decode(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that does not parse as a JSON object gives an empty book and no error. Below, by
    // contrast, a bad element is skipped by itself and the rest is kept.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return empty();
    const QJsonObject object = document.object();

    LineBook book;
    if (const QJsonValue value = object.value(u"lines"_s); value.isArray()) {
        const QJsonArray array = value.toArray();
        book.lines.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (auto line = Line::fromJson(element))
                book.lines.append(std::move(*line));
        }
    }
    const QJsonValue choice = object.value(u"choice"_s);
    book.choice = decodeChoice(choice.isString() ? std::optional(choice.toString()) : std::nullopt);
    if (const QJsonValue value = object.value(u"recent"_s); value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (element.isString())
                book.recent.append(element.toString());
        }
    }
    // The comparisons set the defaults for a missing or mistyped key: chinaDirect and threatBlock
    // are on unless stored as false, adBlock and onboarded off unless stored as true.
    book.chinaDirect = object.value(u"chinaDirect"_s) != QJsonValue(false);
    book.threatBlock = object.value(u"threatBlock"_s) != QJsonValue(false);
    book.adBlock = object.value(u"adBlock"_s) == QJsonValue(true);
    book.onboarded = object.value(u"onboarded"_s) == QJsonValue(true);
    book.account = Account::fromJson(object.value(u"account"_s));
    if (const QJsonValue value = object.value(u"subscriptions"_s); value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            auto subscription = Subscription::fromJson(element);
            // The first record of an address wins. Addresses must stay unique because
            // subscription() and withSubscription look only at the first match.
            if (subscription && !book.subscription(subscription->address))
                book.subscriptions.append(std::move(*subscription));
        }
    }
    // A line of a subscription the book no longer knows is the user's own.
    for (Line &line : book.lines) {
        // Has to run after the subscriptions are read, or every subscribed line would lose its
        // mark. The line itself stays in the book.
        if (line.subscription && !book.subscription(*line.subscription))
            line.subscription.reset();
    }
    return book;
}

} // namespace dorvika
