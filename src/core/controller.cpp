#include "core/controller.h"

#include "core/controller_debug.h"
#include "core/lines_file.h"
#include "model/uri.h"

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

    co_await measure();
}

QCoro::Task<> AppController::load()
{
    QPointer self(this);
    if (!_stateSubscription) {
        auto *subscription = new QObject(this);
        _stateSubscription = subscription;
        _vpn->states(subscription, [this](const TunnelState &state) {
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
        local = local.addAll(parseShareLinks(handedLines, int(local.lines.size()) + 1)).copyWith({.onboarded = true});
        const QString text = encodeStoredBook(local);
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

void AppController::dismissNotice()
{
    if (!_notice)
        return;
    _notice.reset();
    _notify();
}

void AppController::_notify()
{
    if (!_disposed)
        Q_EMIT changed();
}

QCoro::Task<> AppController::_save(LineBook book)
{
    _book = book;
    _notify();
    const QString text = encodeStoredBook(book);
    co_await _writer->write(_vpn.get(), text);
}

} // namespace dorvika

#include "controller.moc"
