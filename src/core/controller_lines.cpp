// Operations on the lines, the delivered lines (feed and membership) and the account.
#include "core/controller.h"
#include "core/controller_debug.h"
#include "model/uri.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace dorvika {

// Edits the saved book through small functions that take the current book and return the new one,
// each handed to _save. Signing in stores the account and then pulls the member's lines through
// refreshAccount; refreshFeed takes that same path while an account is held and fetches the public
// feed otherwise. The switches for direct routes and blocking save their flag and reconnect a
// connected tunnel. The changes capture locals by reference, which holds because each coroutine
// waits for its save before those locals end.
QCoro::Task<int> AppController::importText(QString text)
{
    int added = 0;
    const BookChange change = [&text, &added](const LineBook &book) -> std::optional<LineBook> {
        const qsizetype before = book.lines.size();
        LineBook updated = book.addAll(parseShareLinks(text, int(before) + 1));
        // Counts how far the book grew, not how many links were parsed: a book going from 4 to 6
        // lines gives 2, whatever the text held. No growth returns no book, and the measurement
        // below is skipped.
        added = int(updated.lines.size() - before);
        if (added <= 0)
            return std::nullopt;
        return updated;
    };
    QPointer self(this);
    co_await _save(change);
    if (added > 0 && self && _options.followUps)
        measure(); // not waited for
    co_return added;
}

QCoro::Task<> AppController::remove(Line line)
{
    const BookChange change = [&line](const LineBook &book) { return book.remove(line); };
    QPointer self(this);
    co_await _save(change);
    // Runs only once the save has returned, so a save that throws leaves the measured value with
    // its line.
    if (self)
        _latency.remove(line.link);
}

QCoro::Task<> AppController::rename(Line line, QString name)
{
    const BookChange change = [&line, &name](const LineBook &book) { return book.replace(line.renamed(name)); };
    co_await _save(change);
}

QCoro::Task<> AppController::place(Line line, std::optional<QString> cityId)
{
    const BookChange change = [&line, &cityId](const LineBook &book) { return book.replace(line.placed(cityId)); };
    co_await _save(change);
}

QCoro::Task<> AppController::signIn(QString email, QString password, bool registerAccount)
{
    // The trimmed address is both sent and stored, while the password goes out exactly as typed.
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
    const Account account{trimmed, token};
    const BookChange change = [&account](const LineBook &book) { return book._member(account); };
    co_await _save(change);
    if (!self)
        co_return;
    // A membership held from an earlier account must not show beside the new one while the refresh
    // is still waiting.
    _membership.reset();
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
    // Only a tunnel over a feed line is taken down; one over the user's own line keeps running.
    // The link is looked up before the save, while the book is still the signed-in one.
    if (_state.status != TunnelStatus::disconnected && _state.link) {
        const auto over = lineByLink(*_state.link);
        if (over && over->feed) {
            co_await _vpn->disconnect();
            if (!self)
                co_return;
        }
    }
    const BookChange change = [](const LineBook &book) { return book.signedOut(); };
    co_await _save(change);
    if (!self)
        co_return;
    _membership.reset();
    if (_options.followUps)
        refreshFeed(); // the public feed again; not waited for
}

QCoro::Task<bool> AppController::refreshAccount()
{
    if (!_book.account)
        co_return false;
    const QString token = _book.account->auth;
    const PanelApi panel = _options.panel;
    QPointer self(this);
    // The token stands for the account this refresh began with. A sign-out, or a sign-in that
    // brought another token during a wait, makes the answer stale and it is dropped. self is
    // tested first because the other checks read members.
    const auto stillSignedIn = [this, &self, &token] {
        return self && _book.account && _book.account->auth == token;
    };

    std::optional<AccountError> failure;
    try {
        const Membership membership = co_await panel.membership(token);
        if (!stillSignedIn())
            co_return false;
        // Published before the lines are fetched, so the membership shows even if that second
        // request fails.
        _membership = membership;
        _notify();
        const QList<Line> lines = co_await panel.lines(membership);
        if (!stillSignedIn())
            co_return false;
        const BookChange change = [&lines](const LineBook &book) { return book.withFeed(lines); };
        co_await _save(change);
        debugLine(u"account: %1 lines"_s.arg(lines.size()));
        if (self && _options.followUps)
            measure(); // not waited for
        co_return true;
    } catch (const AccountError &error) {
        failure = error;
    }
    // Here only after an AccountError (no co_await inside a handler).
    const bool expired = failure->loginExpired();
    // An expiry signs out only the account that was asked about, not one signed in meanwhile. The
    // error is thrown on in either case, so callers must handle it even after signInExpired.
    if (expired && stillSignedIn()) {
        co_await signOut();
        if (self)
            Q_EMIT signInExpired();
    }
    debugLine(expired ? u"account: expired"_s : u"account: no answer"_s);
    throw *failure;
}

QCoro::Task<bool> AppController::refreshFeed(std::optional<FeedConfig> config)
{
    if (_book.account) {
        const bool stored = co_await refreshAccount();
        co_return stored;
    }
    // A config passed in wins over the one in the options, but neither is looked at while an
    // account is held.
    const std::optional<FeedConfig> use = config ? config : _options.feedConfig;
    if (!use || !use->enabled())
        co_return false;
    QPointer self(this);
    const std::optional<QList<Line>> lines = co_await fetchFeed(*use, _options.feedTimeout);
    // A sign-in while the feed was on its way: the member's lines win over the public ones.
    if (!self || !lines || _book.account)
        co_return false;
    const BookChange change = [&lines](const LineBook &book) { return book.withFeed(*lines); };
    co_await _save(change);
    debugLine(u"feed: %1 lines"_s.arg(lines->size()));
    co_return true;
}

QCoro::Task<> AppController::_switch(LineBook::Changes changes)
{
    QPointer self(this);
    const BookChange change = [&changes](const LineBook &book) { return book.copyWith(changes); };
    co_await _save(change);
    // The status is read after the save, so a tunnel that dropped meanwhile is not brought back
    // up. Paused and connecting tunnels are not reconnected here.
    if (self && _state.status == TunnelStatus::connected) {
        const ConnectOutcome outcome = co_await _connect();
        Q_UNUSED(outcome);
    }
}

QCoro::Task<> AppController::setChinaDirect(bool value)
{
    // Only this field is named; the others keep the defaults of Changes.
    const LineBook::Changes changes{.chinaDirect = value};
    co_await _switch(changes);
}

QCoro::Task<> AppController::setThreatBlock(bool value)
{
    const LineBook::Changes changes{.threatBlock = value};
    co_await _switch(changes);
}

QCoro::Task<> AppController::setAdBlock(bool value)
{
    const LineBook::Changes changes{.adBlock = value};
    co_await _switch(changes);
}

QCoro::Task<> AppController::finishOnboarding()
{
    const BookChange change = [](const LineBook &book) { return book.copyWith({.onboarded = true}); };
    co_await _save(change);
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

} // namespace dorvika
