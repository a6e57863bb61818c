// Subscriptions: lines the user brings by an address, fetched again from time to time.
#include "core/controller.h"
#include "core/controller_debug.h"
#include "platform/saved_file.h"

#include <QDateTime>
#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace dorvika {

// Fetches lines from subscription addresses and stores them in the book beside a record of the
// fetch. subscribe and updateSubscription both end in _storeSubscription; updateSubscriptions
// picks the addresses that are due and updates them one after another. Update failures are kept by
// address in _subscriptionFailures, outside the book, until a later fetch succeeds or the
// subscription is removed. A failed subscribe records nothing there and leaves the error to its
// caller.
QCoro::Task<int> AppController::subscribe(QString address)
{
    const QString trimmed = address.trimmed();
    const auto authorities = _options.subscriptionAuthorities;
    const auto timeout = _options.subscriptionTimeout;
    QPointer self(this);
    SubscriptionFetch fetched = co_await fetchSubscription(trimmed, authorities, timeout);
    if (!self)
        co_return 0;
    const int held = co_await _storeSubscription(trimmed, std::move(fetched));
    co_return held;
}

QCoro::Task<QHash<QString, QString>> AppController::updateSubscriptions(bool all)
{
    QHash<QString, QString> failures;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QStringList due;
    for (const Subscription &each : _book.subscriptions) {
        // A subscription never updated is always due. With updateHours 12 the limit is 43200
        // seconds: 43199 since the last update is too early, 43200 is due. Addresses are copied
        // out first because the updates below change the book being walked.
        if (all || !each.updatedAt || now - *each.updatedAt >= qint64(each.updateHours) * 3600)
            due.append(each.address);
    }
    QPointer self(this);
    for (const QString &address : std::as_const(due)) {
        std::optional<QString> failure;
        // A failed fetch or save is noted under its address and the loop goes on, so one dead
        // address does not hold up the rest. Other exceptions end the whole run.
        try {
            co_await updateSubscription(address);
        } catch (const SubscriptionError &error) {
            failure = error.message();
        } catch (const platform::NotSaved &error) {
            failure = error.message();
        }
        if (!self)
            co_return failures;
        if (failure)
            failures.insert(address, *failure);
    }
    co_return failures;
}

QCoro::Task<> AppController::updateSubscription(QString address)
{
    const auto authorities = _options.subscriptionAuthorities;
    const auto timeout = _options.subscriptionTimeout;
    QPointer self(this);
    std::optional<SubscriptionFetch> fetched;
    QString failure;
    // The error is held back until the checks below have passed: a subscription removed meanwhile
    // gets neither a failure entry nor an exception.
    try {
        SubscriptionFetch answer = co_await fetchSubscription(address, authorities, timeout);
        fetched = std::move(answer);
    } catch (const SubscriptionError &error) {
        failure = error.message();
    }
    // Removed by the user while it was on its way: not brought back.
    if (!self || !_book.subscription(address))
        co_return;
    if (!fetched) {
        _subscriptionFailures.insert(address, failure);
        _notify();
        throw SubscriptionError(failure);
    }
    _subscriptionFailures.remove(address); // the save's notification shows it gone
    // Carries the save error out of the handler, so that the failure is recorded only if the
    // controller still exists. The entry cleared above is then put back with the new reason before
    // the caller gets the original exception.
    std::exception_ptr notSaved;
    try {
        const int held = co_await _storeSubscription(address, std::move(*fetched));
        debugLine(u"subscription: %1 lines"_s.arg(held));
    } catch (const platform::NotSaved &error) {
        failure = error.message();
        notSaved = std::current_exception();
    }
    if (!self || !notSaved)
        co_return;
    _subscriptionFailures.insert(address, failure);
    _notify();
    std::rethrow_exception(notSaved);
}

std::optional<QString> AppController::subscriptionFailure(const QString &address) const
{
    const auto found = _subscriptionFailures.constFind(address);
    return found == _subscriptionFailures.cend() ? std::nullopt : std::optional(*found);
}

QCoro::Task<int> AppController::_storeSubscription(QString address, SubscriptionFetch fetched)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int held = 0;
    const BookChange change = [&](const LineBook &book) {
        Subscription record{address, fetched.title};
        // Without an interval in the answer, the default of the new record stays.
        record.updateHours = fetched.updateHours.value_or(record.updateHours);
        record.updatedAt = now;
        record.usage = fetched.usage;
        LineBook updated = book.withSubscription(record, fetched.lines);
        // Counts the lines the updated book holds for this address, which may differ from the
        // number fetched.
        held = int(std::count_if(updated.lines.cbegin(), updated.lines.cend(),
                                 [&address](const Line &line) { return line.subscription == address; }));
        return updated;
    };
    QPointer self(this);
    co_await _save(change);
    if (self && _options.followUps)
        measure(); // not waited for
    co_return held;
}

QCoro::Task<> AppController::renameSubscription(QString address, QString name)
{
    const QString trimmed = name.trimmed();
    const BookChange change = [&address, &trimmed](const LineBook &book) -> std::optional<LineBook> {
        // An unknown address or a name of nothing but spaces changes nothing.
        if (!book.subscription(address) || trimmed.isEmpty())
            return std::nullopt;
        LineBook renamed = book;
        for (Subscription &each : renamed.subscriptions) {
            if (each.address == address) {
                each.name = trimmed;
                each.renamed = true; // updates keep it
            }
        }
        return renamed;
    };
    co_await _save(change);
}

QCoro::Task<> AppController::removeSubscription(QString address)
{
    const BookChange change = [&address](const LineBook &book) -> std::optional<LineBook> {
        if (!book.subscription(address))
            return std::nullopt;
        return book.withoutSubscription(address);
    };
    // Cleared ahead of the save, so that views refreshed by it no longer find the failure.
    _subscriptionFailures.remove(address);
    co_await _save(change);
}

} // namespace dorvika
