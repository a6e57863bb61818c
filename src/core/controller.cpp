#include "core/controller.h"

#include "core/controller_debug.h"
#include "core/lines_file.h"
#include "model/uri.h"
#include "platform/saved_file.h"

#include <dorvika/settings.h>

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <exception>

using namespace Qt::StringLiterals;

#ifdef QT_NO_DEBUG
Q_LOGGING_CATEGORY(lcController, "dorvika.controller", QtInfoMsg)
#else
Q_LOGGING_CATEGORY(lcController, "dorvika.controller")
#endif

namespace dorvika {

// Every argument of an awaited call is a named variable: GCC 12 mishandles temporaries built inside a
// co_await expression (they are released twice).

// Gives the saves their turns one at a time, in the order they asked: each save changes the book that
// the one before it left, and the file always holds one whole book.
class BookWriter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Waits until every save that asked earlier has ended its turn; false when the writer went meanwhile.
    QCoro::Task<bool> begin()
    {
        const quint64 ticket = ++_issued;
        QPointer self(this);
        while (_ended + 1 < ticket) {
            co_await qCoro(this, &BookWriter::ended);
            if (!self)
                co_return false;
        }
        co_return true;
    }

    void end()
    {
        ++_ended;
        Q_EMIT ended();
    }

Q_SIGNALS:
    void ended();

private:
    quint64 _issued = 0;
    quint64 _ended = 0;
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
    case ConnectOutcome::denied: return u"需要允许 Brassvane 设置 VPN 才能连接"_s;
    }
    return {};
}

QString failureMessage(const std::exception &error)
{
    if (const auto *account = dynamic_cast<const AccountError *>(&error))
        return account->message();
    if (const auto *notSaved = dynamic_cast<const platform::NotSaved *>(&error))
        return notSaved->message();
    if (const auto *subscription = dynamic_cast<const SubscriptionError *>(&error))
        return subscription->message();
    return QString::fromUtf8(error.what());
}

QString AppController::outcomeMessage(ConnectOutcome outcome) const
{
    if (outcome == ConnectOutcome::denied) {
        if (QString reason = _vpn->notPreparedReason(); !reason.isEmpty())
            return reason;
    }
    return dorvika::outcomeMessage(outcome);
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
    // Subscriptions whose interval has passed are fetched again; checked every hour while running.
    _subscriptionClock.setInterval(std::chrono::hours(1));
    connect(&_subscriptionClock, &QTimer::timeout, this, [this] { updateSubscriptions(false); });
}

AppController::~AppController() = default;

QCoro::Task<> AppController::start()
{
    QPointer self(this);
    co_await load();
    if (!self || !_ready)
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

    if (_options.followUps) {
        updateSubscriptions(false); // not waited for
        _subscriptionClock.start();
    }
    co_await measure();
}

QCoro::Task<> AppController::load()
{
    QPointer self(this);
    if (!_stateSubscription) {
        auto *subscription = new QObject(this);
        _stateSubscription = subscription;
        _vpn->states(subscription, [this](const TunnelState &state) {
            if (state.status == TunnelStatus::disconnected && state.message && state != _state)
                _vpn->log().noteFailure(*state.message);
            _state = state;
            _notify();
        });
    }

    QString text;
    std::optional<BookLoadFailure> failure;
    try {
        text = co_await _vpn->loadLines();
    } catch (const UnreadableBook &error) {
        failure = BookLoadFailure{error.file(), error.reason()};
    } catch (const std::exception &error) {
        failure = BookLoadFailure{QString(), QString::fromLocal8Bit(error.what())};
    }
    if (!self)
        co_return;
    if (failure) {
        // Never ready, so nothing is written over the file the user may still have.
        _loadFailure = failure;
        _notify();
        co_return;
    }
    _loadFailure.reset();
    bool signInLost = false;
    LineBook local = decodeStoredBook(text, &signInLost);
    if (const std::optional<QString> copy = _vpn->unreadableBookCopy())
        _notice = unreadableBookNotice(*copy);
    else if (signInLost)
        _notice = AccountError::loginExpiredError().message();

    const DebugHandoff handoff = co_await _vpn->takeDebugHandoff();
    if (!self)
        co_return;
    _handoff = handoff;
    const QString handedLines = trimLinkSpace(QString(handoff.lines + u' ' + handoff.connect));
    if (!handedLines.isEmpty()) {
        const LineBook handed =
            local.addAll(parseShareLinks(handedLines, int(local.lines.size()) + 1)).copyWith({.onboarded = true});
        const BookChange change = [&handed](const LineBook &) { return handed; };
        co_await _save(change);
        if (!self)
            co_return;
        local = handed;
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

    _setBook(local);
    _ready = true;
    _notify();
}

void AppController::dispose()
{
    _disposed = true;
    delete _stateSubscription.data();
}

void AppController::dismissNotice()
{
    if (!_notice)
        return;
    _notice.reset();
    _notify();
}

void AppController::_setBook(LineBook book)
{
    _book = std::move(book);
    _bookViews.reset();
    _target.reset();
}

void AppController::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

// The change is kept in memory only once it is on disk: a failed write leaves the book as the file has
// it, and the caller gets the failure (platform::NotSaved).
QCoro::Task<> AppController::_save(BookChange change)
{
    QPointer self(this);
    const bool turn = co_await _writer->begin();
    if (!self || !turn)
        co_return;
    std::optional<LineBook> next;
    std::exception_ptr failure;
    try {
        next = change(_book);
        if (next) {
            const QString text = encodeStoredBook(*next);
            co_await _vpn->saveLines(text);
        }
    } catch (...) {
        failure = std::current_exception(); // the turn still ends below, or later saves would wait for ever
    }
    if (self) {
        if (next && !failure) {
            _setBook(*next);
            _notify();
        }
        _writer->end();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace dorvika

#include "controller.moc"
