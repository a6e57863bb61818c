#include "core/controller.h"

#include "core/latency.h"
#include "core/xray_config.h"
#include "model/uri.h"

#include <dorvika/settings.h>

#include <QQmlEngine>
#include <QSet>
#include <QUrl>

#include <QCoro/QCoroQml>
#include <QCoro/QCoroSignal>

#include <exception>
#include <vector>

using namespace Qt::StringLiterals;

#ifdef QT_NO_DEBUG
Q_LOGGING_CATEGORY(lcController, "dorvika.controller", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcController, "dorvika.controller")
#endif

namespace dorvika {

namespace {

#ifdef QT_NO_DEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

// A debug line: compiled in only in debug builds. Never give it a token, key or password.
void debugLine(const QString &text)
{
    if constexpr (kDebugBuild)
        qCDebug(lcController).noquote() << text;
}

QString flag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

QVariant optionalInt(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant optionalTime(const std::optional<QDateTime> &time)
{
    return time ? QVariant(*time) : QVariant::fromValue(nullptr);
}

QVariantMap countryMap(const Country &country)
{
    return {{u"code"_s, country.code},       {u"name"_s, country.name},
            {u"nameEn"_s, country.nameEn},   {u"flag"_s, country.flag()},
            {u"flagAlign"_s, country.flagAlign}};
}

QVariantMap cityMap(const City &city)
{
    return {{u"id"_s, city.id},         {u"name"_s, city.name}, {u"nameEn"_s, city.nameEn},
            {u"label"_s, city.label()}, {u"countryCode"_s, city.country().code},
            {u"lat"_s, city.lat},       {u"lng"_s, city.lng}};
}

const Country *countryByCode(const QString &code)
{
    for (const Country &country : Places::countries()) {
        if (country.code == code)
            return &country;
    }
    return nullptr;
}

// For an operation on a line that is no longer in the book.
QCoro::Task<> nothingToDo()
{
    co_return;
}

// QML gets a value, never an exception: a failure QML cannot show is logged and answers `fallback`.
QCoro::Task<QVariant> settle(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return QVariant();
}

template<typename T>
QCoro::Task<QVariant> settleValue(QCoro::Task<T> task, QVariant fallback = {})
{
    try {
        const T value = co_await task;
        if constexpr (std::is_enum_v<T>)
            co_return QVariant(int(value));
        else
            co_return QVariant::fromValue(value);
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return fallback;
}

QCoro::Task<QVariant> settleToggle(QCoro::Task<std::optional<ConnectOutcome>> task)
{
    try {
        const std::optional<ConnectOutcome> outcome = co_await task;
        co_return outcome ? QVariant(int(*outcome)) : QVariant::fromValue(nullptr);
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return QVariant::fromValue(nullptr);
}

// "" or the message to show.
QCoro::Task<QVariant> settleAccount(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const AccountError &error) {
        co_return error.message();
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return QString();
}

// {stored, error}
QCoro::Task<QVariant> settleRefresh(QCoro::Task<bool> task)
{
    QVariantMap result{{u"stored"_s, false}, {u"error"_s, QString()}};
    try {
        const bool stored = co_await task;
        result[u"stored"_s] = stored;
    } catch (const AccountError &error) {
        result[u"error"_s] = error.message();
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return result;
}

QCoro::Task<QVariant> trafficValue(QCoro::Task<std::optional<Traffic>> task)
{
    try {
        const std::optional<Traffic> traffic = co_await task;
        if (traffic)
            co_return QVariantMap{{u"rx"_s, traffic->rx}, {u"tx"_s, traffic->tx}};
    } catch (const std::exception &error) {
        qCWarning(lcController) << error.what();
    }
    co_return QVariant::fromValue(nullptr);
}

} // namespace

// Every argument of an awaited call is a named variable: GCC 12 mishandles temporaries built inside a
// co_await expression (they are released twice).

// Writes the book's text one save at a time, in the order the saves installed their books, so the
// file always holds one whole book and ends with the last one installed.
class BookWriter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QCoro::Task<> write(Vpn *vpn, QString text)
    {
        const quint64 ticket = ++_issued;
        QPointer self(this);
        while (_finished + 1 < ticket) {
            co_await qCoro(this, &BookWriter::finished);
            if (!self)
                co_return;
        }
        std::exception_ptr failure;
        try {
            co_await vpn->saveLines(text);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self) {
            _finished = ticket;
            Q_EMIT finished();
        }
        if (failure)
            std::rethrow_exception(failure);
    }

Q_SIGNALS:
    void finished();

private:
    quint64 _issued = 0;
    quint64 _finished = 0;
};

QString toString(ConnectOutcome outcome)
{
    switch (outcome) {
    case ConnectOutcome::started: return u"ConnectOutcome.started"_s;
    case ConnectOutcome::noLine: return u"ConnectOutcome.noLine"_s;
    case ConnectOutcome::denied: return u"ConnectOutcome.denied"_s;
    }
    return {};
}

QString outcomeMessage(ConnectOutcome outcome)
{
    switch (outcome) {
    case ConnectOutcome::started: return {};
    case ConnectOutcome::noLine: return noLineMessage();
    case ConnectOutcome::denied: return u"需要允许Brassvane设置 VPN 才能连接"_s;
    }
    return {};
}

QString ControllerOptions::defaultMemberCentreUrl()
{
    return QString::fromUtf8(settings::memberCentreUrl);
}

AppController::AppController(std::unique_ptr<Vpn> vpn, ControllerOptions options, QObject *parent)
    : QObject(parent)
    , _vpn(std::move(vpn))
    , _options(std::move(options))
    , _writer(new BookWriter(this))
{
}

AppController::~AppController() = default;

// ---- start-up and end ----

QCoro::Task<> AppController::start()
{
    QPointer self(this);
    co_await load();
    if (!self)
        co_return;

    try {
        const std::optional<FeedConfig> handedFeed = FeedConfig::parse(_handoff.feed);
        const bool stored = co_await refreshFeed(handedFeed);
        Q_UNUSED(stored);
    } catch (const AccountError &) {
        // A signed-in user whose panel cannot be reached still gets a working start.
    }
    if (!self)
        co_return;

    const QString connectLink = trimLinkSpace(_handoff.connect);
    if (!connectLink.isEmpty()) {
        debugLine(u"hand-off: %1 saved lines, connecting"_s.arg(_handoffBookSize));
        const Choice handedChoice = LineChoice{connectLink};
        const ConnectOutcome outcome = co_await choose(handedChoice);
        if (!self)
            co_return;
        debugLine(u"hand-off connect: "_s + toString(outcome));
    }

    co_await measure();
}

QCoro::Task<> AppController::load()
{
    QPointer self(this);
    auto *subscription = new QObject(this);
    _stateSubscription = subscription;
    _vpn->states(subscription, [this](const TunnelState &state) {
        _state = state;
        _notify();
    });

    const QString text = co_await _vpn->loadLines();
    if (!self)
        co_return;
    LineBook local = LineBook::decode(text);

    const DebugHandoff handoff = co_await _vpn->takeDebugHandoff();
    if (!self)
        co_return;
    _handoff = handoff;
    const QString handedLines = trimLinkSpace(QString(handoff.lines + u' ' + handoff.connect));
    if (!handedLines.isEmpty()) {
        local = local.addAll(parseShareLinks(handedLines, int(local.lines.size()) + 1)).copyWith({.onboarded = true});
        const QString text = local.encode();
        co_await _writer->write(_vpn.get(), text);
        if (!self)
            co_return;
    }
    _handoffBookSize = int(local.lines.size());

    QString version;
    try {
        version = co_await _vpn->coreVersion();
    } catch (const std::exception &) {
        // A core that cannot tell its version must not hold up the start.
    }
    if (!self)
        co_return;
    _coreVersion = version;

    _book = local;
    _ready = true;
    _notify();
}

void AppController::dispose()
{
    _disposed = true;
    delete _stateSubscription.data();
}

void AppController::_notify()
{
    if (_disposed)
        return;
    ++_revision;
    Q_EMIT changed();
}

QCoro::Task<> AppController::_save(LineBook book)
{
    _book = book;
    _notify();
    const QString text = book.encode();
    co_await _writer->write(_vpn.get(), text);
}

// ---- connect flow ----

std::optional<TunnelPlan> AppController::planFor(const Choice &choice) const
{
    return dorvika::planFor(choice, _book, _latency);
}

QCoro::Task<ConnectOutcome> AppController::_connect()
{
    const std::optional<TunnelPlan> plan = planFor(_book.choice);
    if (!plan)
        co_return ConnectOutcome::noLine;
    QPointer self(this);
    const bool prepared = co_await _vpn->prepare();
    if (!self || !prepared)
        co_return ConnectOutcome::denied;

    const Line first = plan->lines.first();
    if (const City *city = first.city()) {
        const LineBook next = _book.visited(city->country().code);
        co_await _save(next);
        if (!self)
            co_return ConnectOutcome::started;
    }
    debugLine(u"plan: %1 main, %2 AI, chinaDirect %3, threats %4, ads %5"_s.arg(plan->lines.size())
                  .arg(plan->aiLines.size())
                  .arg(flag(plan->chinaDirect), flag(plan->threatBlock), flag(plan->adBlock)));
    const QString config = buildTunnelConfig(*plan);
    co_await _vpn->connect(config, first.link);
    co_return ConnectOutcome::started;
}

QCoro::Task<ConnectOutcome> AppController::choose(Choice choice)
{
    const bool same = choice == _book.choice;
    const bool wasLive = live();
    QPointer self(this);
    const LineBook next = _book.copyWith({.choice = choice});
    co_await _save(next);
    if (!self || (same && wasLive))
        co_return ConnectOutcome::started;
    const ConnectOutcome outcome = co_await _connect();
    co_return outcome;
}

QCoro::Task<std::optional<ConnectOutcome>> AppController::toggle()
{
    switch (_state.status) {
    case TunnelStatus::paused:
        co_await _vpn->resume();
        co_return std::nullopt;
    case TunnelStatus::connected:
    case TunnelStatus::connecting:
        co_await _vpn->disconnect();
        co_return std::nullopt;
    case TunnelStatus::disconnected:
        break;
    }
    const ConnectOutcome outcome = co_await _connect();
    co_return outcome;
}

QCoro::Task<> AppController::disconnect()
{
    co_await _vpn->disconnect();
}

QCoro::Task<> AppController::pause(int minutes)
{
    co_await _vpn->pause(minutes);
}

QCoro::Task<> AppController::measure()
{
    if (_measuring)
        co_return;
    _measuring = true;
    _notify();
    QPointer self(this);

    const QList<Line> taken = _book.lines;
    std::vector<QCoro::Task<std::optional<int>>> probes;
    probes.reserve(size_t(taken.size()));
    for (const Line &line : taken)
        probes.push_back(handshakeMs(line, _options.probeTimeout)); // all running at once
    QList<std::optional<int>> results;
    for (auto &probe : probes) {
        const std::optional<int> ms = co_await probe;
        results.append(ms);
    }
    if (!self)
        co_return;
    for (qsizetype i = 0; i < taken.size(); ++i)
        _latency.insert(taken[i].link, results[i]);
    _measuring = false;
    _notify();
}

bool AppController::measured(const Line &line) const
{
    return _latency.contains(line.link);
}

std::optional<int> AppController::latencyOf(const Line &line) const
{
    return _latency.value(line.link);
}

std::optional<int> AppController::bestLatencyOf(const QList<Line> &lines) const
{
    return bestLatency(lines, _latency);
}

// ---- lines, feed and account ----

QCoro::Task<int> AppController::importText(QString text)
{
    const qsizetype before = _book.lines.size();
    const LineBook updated = _book.addAll(parseShareLinks(text, int(before) + 1));
    const int added = int(updated.lines.size() - before);
    if (added <= 0)
        co_return 0;
    QPointer self(this);
    co_await _save(updated);
    if (self)
        measure(); // not waited for
    co_return added;
}

QCoro::Task<> AppController::remove(Line line)
{
    _latency.remove(line.link);
    const LineBook next = _book.remove(line);
    co_await _save(next);
}

QCoro::Task<> AppController::rename(Line line, QString name)
{
    const LineBook next = _book.replace(line.renamed(name));
    co_await _save(next);
}

QCoro::Task<> AppController::place(Line line, std::optional<QString> cityId)
{
    const LineBook next = _book.replace(line.placed(cityId));
    co_await _save(next);
}

QCoro::Task<> AppController::signIn(QString email, QString password, bool registerAccount)
{
    const QString trimmed = trimLinkSpace(email);
    const PanelApi panel = _options.panel;
    QPointer self(this);
    QString token;
    if (registerAccount)
        token = co_await panel.registerAccount(trimmed, password);
    else
        token = co_await panel.signIn(trimmed, password);
    if (!self)
        co_return;
    _membership.reset();
    const LineBook next = _book._member(Account{trimmed, token});
    co_await _save(next);
    if (!self)
        co_return;
    try {
        const bool stored = co_await refreshAccount();
        Q_UNUSED(stored);
    } catch (const AccountError &) {
        // Signed in all the same; the member's lines come with the next refresh.
    }
}

QCoro::Task<> AppController::signOut()
{
    QPointer self(this);
    if (_state.status != TunnelStatus::disconnected && _state.link) {
        const auto over = _lineByLink(*_state.link);
        if (over && over->feed) {
            co_await _vpn->disconnect();
            if (!self)
                co_return;
        }
    }
    _membership.reset();
    const LineBook next = _book.signedOut();
    co_await _save(next);
    if (self)
        refreshFeed(); // the public feed again; not waited for
}

QCoro::Task<bool> AppController::refreshAccount()
{
    if (!_book.account)
        co_return false;
    const QString token = _book.account->auth;
    const PanelApi panel = _options.panel;
    QPointer self(this);
    const auto stillSignedIn = [this, &self, &token] {
        return self && _book.account && _book.account->auth == token;
    };

    std::optional<AccountError> failure;
    try {
        const Membership membership = co_await panel.membership(token);
        if (!stillSignedIn())
            co_return false;
        _membership = membership;
        _notify();
        const QList<Line> lines = co_await panel.lines(membership);
        if (!stillSignedIn())
            co_return false;
        const LineBook next = _book.withFeed(lines);
        co_await _save(next);
        debugLine(u"account: %1 lines"_s.arg(lines.size()));
        if (self)
            measure(); // not waited for
        co_return true;
    } catch (const AccountError &error) {
        failure = error;
    }
    // Here only after an AccountError (no co_await inside a handler).
    const bool expired = failure->loginExpired();
    if (expired && stillSignedIn())
        co_await signOut();
    debugLine(expired ? u"account: expired"_s : u"account: no answer"_s);
    throw *failure;
}

QCoro::Task<bool> AppController::refreshFeed(std::optional<FeedConfig> config)
{
    if (_book.account) {
        const bool stored = co_await refreshAccount();
        co_return stored;
    }
    const std::optional<FeedConfig> use = config ? config : _options.feedConfig;
    if (!use || !use->enabled())
        co_return false;
    QPointer self(this);
    const std::optional<QList<Line>> lines = co_await fetchFeed(*use, _options.feedTimeout);
    // A sign-in while the feed was on its way: the member's lines win over the public ones.
    if (!self || !lines || _book.account)
        co_return false;
    const LineBook next = _book.withFeed(*lines);
    co_await _save(next);
    debugLine(u"feed: %1 lines"_s.arg(lines->size()));
    co_return true;
}

QCoro::Task<> AppController::_switch(LineBook book)
{
    QPointer self(this);
    co_await _save(book);
    if (self && _state.status == TunnelStatus::connected) {
        const ConnectOutcome outcome = co_await _connect();
        Q_UNUSED(outcome);
    }
}

QCoro::Task<> AppController::setChinaDirect(bool value)
{
    const LineBook next = _book.copyWith({.chinaDirect = value});
    co_await _switch(next);
}

QCoro::Task<> AppController::setThreatBlock(bool value)
{
    const LineBook next = _book.copyWith({.threatBlock = value});
    co_await _switch(next);
}

QCoro::Task<> AppController::setAdBlock(bool value)
{
    const LineBook next = _book.copyWith({.adBlock = value});
    co_await _switch(next);
}

QCoro::Task<> AppController::finishOnboarding()
{
    const LineBook next = _book.copyWith({.onboarded = true});
    co_await _save(next);
}

QCoro::Task<bool> AppController::openMemberCentre()
{
    bool opened = false;
    try {
        opened = co_await _vpn->openUrl(_options.memberCentreUrl);
    } catch (const std::exception &) {
        opened = false; // no browser opener on this system
    }
    co_return opened;
}

// ---- derived views ----

// One walk over the lines each: recognising a line's city is the costly part.
QList<const Country *> AppController::countries() const
{
    QSet<QString> codes;
    for (const Line &line : _book.lines) {
        if (const City *city = line.city())
            codes.insert(city->country().code);
    }
    QList<const Country *> result;
    for (const Country &country : Places::countries()) {
        if (codes.contains(country.code))
            result.append(&country);
    }
    return result;
}

QList<const City *> AppController::citiesIn(const Country &country) const
{
    QSet<QString> ids;
    for (const Line &line : _book.lines) {
        if (const City *city = line.city())
            ids.insert(city->id);
    }
    QList<const City *> result;
    for (const City *city : Places::citiesOf(country)) {
        if (ids.contains(city->id))
            result.append(city);
    }
    return result;
}

QList<Line> AppController::linesInCountry(const Country &country) const
{
    QList<Line> result;
    for (const Line &line : _book.lines) {
        const City *city = line.city();
        if (city && city->country().code == country.code)
            result.append(line);
    }
    return result;
}

QList<Line> AppController::linesInCity(const City &wanted) const
{
    QList<Line> result;
    for (const Line &line : _book.lines) {
        const City *city = line.city();
        if (city && city->id == wanted.id)
            result.append(line);
    }
    return result;
}

QList<const Country *> AppController::recentCountries() const
{
    const QList<const Country *> withLines = countries();
    QList<const Country *> result;
    for (const QString &code : _book.recent) {
        for (const Country *country : withLines) {
            if (country->code == code && !result.contains(country))
                result.append(country);
        }
    }
    for (const Country *country : withLines) {
        if (!result.contains(country))
            result.append(country);
    }
    return result;
}

std::optional<Line> AppController::activeLine() const
{
    if (_state.status == TunnelStatus::disconnected || !_state.link)
        return std::nullopt;
    return _lineByLink(*_state.link);
}

std::optional<Line> AppController::target() const
{
    if (auto resolved = resolveChoice(_book.choice, _book.lines, _latency))
        return resolved;
    return resolveChoice(AutoChoice{}, _book.lines, _latency);
}

std::optional<Line> AppController::focusLine() const
{
    if (auto active = activeLine())
        return active;
    return target();
}

std::optional<Line> AppController::aiExitLine() const
{
    const QList<Line> exits = aiExitFor(_book.choice, _book.lines);
    if (exits.isEmpty())
        return std::nullopt;
    return exits.first();
}

std::optional<QString> AppController::aiElsewhere() const
{
    const auto exit = aiExitLine();
    const City *exitCity = exit ? exit->city() : nullptr;
    if (!exitCity)
        return std::nullopt;
    const auto focus = focusLine();
    const City *focusCity = focus ? focus->city() : nullptr;
    const std::optional<QString> focusCode = focusCity ? std::optional(focusCity->country().code) : std::nullopt;
    if (focusCode == exitCity->country().code)
        return std::nullopt;
    return exitCity->country().name;
}

QList<Line> AppController::unplacedLines() const
{
    QList<Line> result;
    for (const Line &line : _book.lines) {
        if (!line.city())
            result.append(line);
    }
    return result;
}

bool AppController::live() const
{
    return _state.status == TunnelStatus::connected;
}

std::optional<Line> AppController::_lineByLink(const QString &link) const
{
    for (const Line &line : _book.lines) {
        if (line.link == link)
            return line;
    }
    return std::nullopt;
}

// ---- QML ----

QVariant AppController::connectedAtValue() const
{
    return optionalTime(_state.connectedAt);
}

QVariant AppController::resumeAtValue() const
{
    return optionalTime(_state.resumeAt);
}

QVariant AppController::membershipValue() const
{
    if (!_membership)
        return QVariant::fromValue(nullptr);
    const QDateTime now = QDateTime::currentDateTime();
    const auto daysLeft = _membership->daysLeftAt(now);
    return QVariantMap{
        {u"planName"_s, _membership->planName},
        {u"expiresAt"_s, optionalTime(_membership->expiresAt)},
        {u"daysLeft"_s, daysLeft ? QVariant(*daysLeft) : QVariant::fromValue(nullptr)},
        {u"expired"_s, _membership->expiredAt(now)},
        {u"usedBytes"_s, _membership->usedBytes},
        {u"totalBytes"_s, _membership->totalBytes},
        {u"subscribeUrl"_s, _membership->subscribeUrl},
    };
}

QString AppController::memberCentreHost() const
{
    return QUrl(_options.memberCentreUrl).host();
}

QVariantMap AppController::_lineMap(const Line &line) const
{
    const City *city = line.city();
    return {
        {u"name"_s, line.name},
        {u"link"_s, line.link},
        {u"feed"_s, line.feed},
        {u"placedByHand"_s, line.placedByHand()},
        {u"cityId"_s, city ? city->id : QString()},
        {u"cityName"_s, city ? city->name : QString()},
        {u"cityLabel"_s, city ? city->label() : QString()},
        {u"countryCode"_s, city ? city->country().code : QString()},
        {u"countryName"_s, city ? city->country().name : QString()},
        {u"measured"_s, measured(line)},
        {u"latency"_s, optionalInt(latencyOf(line))},
    };
}

QVariant AppController::_optionalLine(const std::optional<Line> &line) const
{
    return line ? QVariant(_lineMap(*line)) : QVariant::fromValue(nullptr);
}

QVariantList AppController::lineMaps() const
{
    QVariantList result;
    for (const Line &line : _book.lines)
        result.append(_lineMap(line));
    return result;
}

QVariantMap AppController::latencyMap() const
{
    QVariantMap result;
    for (auto it = _latency.cbegin(); it != _latency.cend(); ++it)
        result.insert(it.key(), optionalInt(it.value()));
    return result;
}

QVariantList AppController::countryMaps() const
{
    QVariantList result;
    for (const Country *country : countries())
        result.append(countryMap(*country));
    return result;
}

QVariantList AppController::recentCountryMaps() const
{
    QVariantList result;
    for (const Country *country : recentCountries())
        result.append(countryMap(*country));
    return result;
}

QVariantList AppController::unplacedLineMaps() const
{
    QVariantList result;
    for (const Line &line : unplacedLines())
        result.append(_lineMap(line));
    return result;
}

QVariant AppController::activeLineValue() const
{
    return _optionalLine(activeLine());
}

QVariant AppController::targetValue() const
{
    return _optionalLine(target());
}

QVariant AppController::focusLineValue() const
{
    return _optionalLine(focusLine());
}

QVariant AppController::aiExitLineValue() const
{
    return _optionalLine(aiExitLine());
}

QVariantList AppController::citiesIn(const QString &countryCode) const
{
    QVariantList result;
    if (const Country *country = countryByCode(countryCode)) {
        for (const City *city : citiesIn(*country))
            result.append(cityMap(*city));
    }
    return result;
}

QVariantList AppController::linesInCountry(const QString &countryCode) const
{
    QVariantList result;
    if (const Country *country = countryByCode(countryCode)) {
        for (const Line &line : linesInCountry(*country))
            result.append(_lineMap(line));
    }
    return result;
}

QVariantList AppController::linesInCity(const QString &cityId) const
{
    QVariantList result;
    if (const City *city = Places::byId(cityId)) {
        for (const Line &line : linesInCity(*city))
            result.append(_lineMap(line));
    }
    return result;
}

bool AppController::measured(const QString &link) const
{
    return _latency.contains(link);
}

QVariant AppController::latencyOf(const QString &link) const
{
    return optionalInt(_latency.value(link));
}

QVariant AppController::bestLatencyOf(const QStringList &links) const
{
    QList<Line> lines;
    for (const QString &link : links)
        lines.append(Line{link, link});
    return optionalInt(bestLatency(lines, _latency));
}

QCoro::QmlTask AppController::chooseAsync(const QString &choice)
{
    return settleValue(choose(decodeChoice(choice)));
}

QCoro::QmlTask AppController::toggleAsync()
{
    return settleToggle(toggle());
}

QCoro::QmlTask AppController::disconnectAsync()
{
    return settle(disconnect());
}

QCoro::QmlTask AppController::pauseAsync(int minutes)
{
    return settle(pause(minutes));
}

QCoro::QmlTask AppController::measureAsync()
{
    return settle(measure());
}

QCoro::QmlTask AppController::importTextAsync(const QString &text)
{
    return settleValue(importText(text), QVariant(0));
}

QCoro::QmlTask AppController::removeAsync(const QString &link)
{
    const auto line = _lineByLink(link);
    if (!line)
        return settle(nothingToDo());
    return settle(remove(*line));
}

QCoro::QmlTask AppController::renameAsync(const QString &link, const QString &name)
{
    const auto line = _lineByLink(link);
    if (!line)
        return settle(nothingToDo());
    return settle(rename(*line, name));
}

QCoro::QmlTask AppController::placeAsync(const QString &link, const QString &cityId)
{
    const auto line = _lineByLink(link);
    if (!line)
        return settle(nothingToDo());
    return settle(place(*line, cityId.isEmpty() ? std::nullopt : std::optional(cityId)));
}

QCoro::QmlTask AppController::signInAsync(const QString &email, const QString &password, bool registerAccount)
{
    return settleAccount(signIn(email, password, registerAccount));
}

QCoro::QmlTask AppController::signOutAsync()
{
    return settle(signOut());
}

QCoro::QmlTask AppController::refreshAccountAsync()
{
    return settleRefresh(refreshAccount());
}

QCoro::QmlTask AppController::refreshFeedAsync()
{
    return settleRefresh(refreshFeed());
}

QCoro::QmlTask AppController::setChinaDirectAsync(bool value)
{
    return settle(setChinaDirect(value));
}

QCoro::QmlTask AppController::setThreatBlockAsync(bool value)
{
    return settle(setThreatBlock(value));
}

QCoro::QmlTask AppController::setAdBlockAsync(bool value)
{
    return settle(setAdBlock(value));
}

QCoro::QmlTask AppController::finishOnboardingAsync()
{
    return settle(finishOnboarding());
}

QCoro::QmlTask AppController::openMemberCentreAsync()
{
    return settleValue(openMemberCentre(), QVariant(false));
}

QCoro::QmlTask AppController::trafficAsync()
{
    return trafficValue(_vpn->traffic());
}

void registerControllerQmlTypes(const char *uri)
{
    QCoro::Qml::registerTypes();
    qmlRegisterUncreatableType<AppController>(uri, 1, 0, "AppController", u"made by the application"_s);
    qmlRegisterUncreatableMetaObject(qml::TunnelStatus::staticMetaObject, uri, 1, 0, "TunnelStatus",
                                     u"an enumeration"_s);
    qmlRegisterUncreatableMetaObject(qml::ConnectOutcome::staticMetaObject, uri, 1, 0, "ConnectOutcome",
                                     u"an enumeration"_s);
}

} // namespace dorvika

#include "controller.moc"
