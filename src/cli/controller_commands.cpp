// The commands over the application controller: each runs as one task on the event loop.
#include "commands.h"
#include "console.h"
#include "platform/stop_signals.h"

#include "core/controller.h"
#include "core/data_folder.h"
#include "core/desktop_life.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "model/json_text.h"

#include <QDateTime>
#include <QEventLoop>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <functional>

using namespace Qt::StringLiterals;

namespace dorvika::cli {

namespace {

std::unique_ptr<AppController> makeController(const Folders &folders)
{
    // The command is the whole run: nothing may still be on the network when the process exits.
    ControllerOptions options;
    options.followUps = false;
    auto vpn = std::make_unique<DesktopVpn>(folders.core, folders.data);
    vpn->setGuard(platform::trafficGuard());
    return std::make_unique<AppController>(std::move(vpn), std::move(options));
}

// The book as the app loads it; a book that cannot be read ends the command before anything is written.
QCoro::Task<> loadSavedBook(AppController *controller)
{
    co_await controller->load();
    if (const auto &failure = controller->loadFailure())
        throw UnreadableBook(failure->file, failure->reason);
    if (const auto &notice = controller->notice())
        printError(*notice);
}

QCoro::Task<> settleCommand(QCoro::Task<int> task, int *code, QEventLoop *loop)
{
    try {
        *code = co_await task;
    } catch (const AccountError &error) {
        printError(error.message());
        *code = kAccountError;
    } catch (const std::exception &error) {
        printError(failureMessage(error));
        *code = kFailure;
    }
    loop->quit();
}

// Runs a command's task on the event loop; its exit code.
int runAsync(QCoro::Task<int> task)
{
    int code = -1;
    QEventLoop loop;
    auto settling = settleCommand(std::move(task), &code, &loop);
    if (!settling.isReady())
        loop.exec();
    return code;
}

// A number, or null when there is none.
QString optionalNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : u"null"_s;
}

QCoro::Task<int> measureTask(Folders folders)
{
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    co_await controller->measure();
    for (const Line &line : controller->book().lines) {
        QString out = u"{\"link\":"_s;
        appendJsonString(out, line.link);
        const auto ms = controller->latencyOf(line);
        out += u",\"ms\":"_s + optionalNumber(ms ? std::optional<qint64>(*ms) : std::nullopt) + u'}';
        printLine(out);
    }
    co_return 0;
}

QCoro::Task<int> versionTask(Folders folders)
{
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    if (!controller->coreVersion().isEmpty())
        printLine(controller->coreVersion());
    co_return 0;
}

QString stateJson(const TunnelState &state)
{
    static const char16_t *const names[] = {u"disconnected", u"connecting", u"connected", u"paused"};
    QString out = u"{\"status\":\""_s + QString::fromUtf16(names[int(state.status)]) + u'"';
    const auto field = [&out](const char16_t *name, const QString &value) {
        out += u",\""_s + QString::fromUtf16(name) + u"\":"_s;
        appendJsonString(out, value);
    };
    if (state.message)
        field(u"message", *state.message);
    if (state.link)
        field(u"link", *state.link);
    if (state.connectedAt)
        field(u"connectedAt", state.connectedAt->toLocalTime().toString(Qt::ISODate));
    if (state.resumeAt)
        field(u"resumeAt", state.resumeAt->toLocalTime().toString(Qt::ISODate));
    return out + u'}';
}

// What an `up` run waits for: the connect request's answer, and its end: a stop asked from outside
// (0), the tunnel going down by itself (1) or a failing request.
class UpSession : public QObject
{
    Q_OBJECT
public:
    std::optional<ConnectOutcome> outcome;
    std::optional<int> result;

    void answer(ConnectOutcome value)
    {
        outcome = value;
        Q_EMIT changed();
    }

    void finish(int code)
    {
        if (result)
            return;
        result = code;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

QCoro::Task<> connectFor(AppController *controller, UpSession *session)
{
    try {
        const ConnectOutcome outcome = co_await controller->connectSavedChoice();
        session->answer(outcome);
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        session->finish(kFailure);
    }
}

QCoro::Task<int> upTask(Folders folders, std::optional<bool> killSwitch)
{
    UpSession session;
    platform::StopSignals stopSignals;
    QObject::connect(&stopSignals, &platform::StopSignals::stopAsked, &session, [&session] { session.finish(0); });
    // Held until the connect request is answered: the book changes only before that (recent countries).
    // Taken on the event loop, so that a stop ends the wait at once.
    const std::function<bool()> stopped = [&session] { return session.result.has_value(); };
    auto taking = BookLock::take(folders.data, kBookWait, stopped);
    std::unique_ptr<BookLock> lock = co_await taking;
    if (!lock)
        co_return *session.result;
    const auto controller = makeController(folders);
    Vpn &vpn = controller->vpn();
    const DesktopSettings settings = DesktopSettings::read(folders.data);
    vpn.followKillSwitch({killSwitch.value_or(settings.killSwitch), settings.allowLan});

    co_await loadSavedBook(controller.get());
    if (!session.result)
        co_await controller->measure();

    bool replayed = false; // the first state delivered is the current one, from before this run
    QObject receiver;
    vpn.states(&receiver, [&session, &replayed](const TunnelState &state) {
        if (!std::exchange(replayed, true) || session.result)
            return;
        printLine(stateJson(state));
        if (state.status == TunnelStatus::disconnected)
            session.finish(1);
    });

    // A stop is served at once, also while the core is still starting.
    std::optional<QCoro::Task<>> connecting;
    if (!session.result)
        connecting.emplace(connectFor(controller.get(), &session));
    while (!session.result && !session.outcome)
        co_await qCoro(&session, &UpSession::changed);
    if (session.outcome)
        lock.reset(); // else the request still runs and may yet save: held until it has ended below
    if (!session.result && session.outcome != ConnectOutcome::started) {
        printError(controller->outcomeMessage(*session.outcome));
        session.finish(kNoLine);
    }
    while (!session.result)
        co_await qCoro(&session, &UpSession::changed);
    if (session.result == 1 && vpn.blocking()) {
        // The tunnel ended by itself: the block holds until someone lifts it, as it would in the app.
        printError(u"断网保护还在挡着流量：dorvika-cli guard lift 解除"_s);
    } else {
        co_await vpn.shutdown();
    }
    stopSignals.confirmStopped();
    // A core that ended by itself leaves its marker for the next start; clear it now (this also ends
    // the core should it still run).
    try {
        const bool prepared = co_await vpn.prepare();
        Q_UNUSED(prepared);
    } catch (const std::exception &) {
    }
    if (connecting)
        co_await *connecting; // it refers to the session; with the core stopped it ends soon
    co_return *session.result;
}

QCoro::Task<int> guardTask(Folders folders, bool lift)
{
    const std::shared_ptr<const platform::TrafficGuard> guard = platform::trafficGuard();
    if (!guard) {
        printError(u"这台电脑上还不能用断网保护"_s);
        co_return kFailure;
    }
    if (lift) {
        DesktopVpn vpn(folders.core, folders.data);
        vpn.setGuard(guard);
        const QString refused = co_await vpn.liftBlock();
        if (!refused.isEmpty()) {
            printError(u"没能解除断网保护："_s + refused);
            co_return kFailure;
        }
        co_return 0;
    }
    const std::optional<bool> blocking = co_await guard->blocking();
    if (!blocking) {
        printError(u"看不出断网保护是否在挡着流量"_s);
        co_return kFailure;
    }
    printLine(*blocking ? u"{\"blocking\":true}"_s : u"{\"blocking\":false}"_s);
    co_return 0;
}

QCoro::Task<int> signInTask(Folders folders, QString email, bool registerAccount)
{
    const QString password = readFirstInputLine();
    const BookLock lock(folders.data, kBookWait);
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    co_await controller->signIn(email, password, registerAccount);
    co_return 0;
}

QCoro::Task<int> logoutTask(Folders folders)
{
    const BookLock lock(folders.data, kBookWait);
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    co_await controller->signOut();
    co_return 0;
}

QCoro::Task<int> refreshTask(Folders folders)
{
    const BookLock lock(folders.data, kBookWait);
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    const bool stored = co_await controller->refreshFeed();
    printLine(stored ? u"true"_s : u"false"_s);
    co_return 0;
}

// The membership without its subscription address, which works as a password for the member's lines.
QCoro::Task<int> accountTask(Folders folders)
{
    const BookLock lock(folders.data, kBookWait); // an expired sign-in is signed out
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    const bool stored = co_await controller->refreshAccount();
    Q_UNUSED(stored);
    const auto &membership = controller->membership();
    if (!membership) {
        printLine(u"null"_s);
        co_return 0;
    }
    QString out = u"{\"planName\":"_s;
    appendJsonString(out, membership->planName);
    out += u",\"expiresAt\":"_s;
    if (membership->expiresAt)
        appendJsonString(out, membership->expiresAt->toString(Qt::ISODate));
    else
        out += u"null"_s;
    // An end or a number the panel gave out of range is unknown: null, as no end date is.
    out += u",\"usedBytes\":"_s + optionalNumber(membership->usedBytes);
    out += u",\"totalBytes\":"_s + optionalNumber(membership->totalBytes) + u'}';
    printLine(out);
    co_return 0;
}

// A subscription without its address, which works as a password for its lines: its name, the host it
// comes from, how many lines it holds and what its provider says of the allowance; with "error" when
// its last update failed.
QString subscriptionJson(const LineBook &book, const Subscription &subscription, const QString &error = {})
{
    const auto held = std::count_if(book.lines.cbegin(), book.lines.cend(), [&subscription](const Line &line) {
        return line.subscription == subscription.address;
    });
    QString out = u"{\"name\":"_s;
    appendJsonString(out, subscription.name);
    out += u",\"host\":"_s;
    appendJsonString(out, QUrl(subscription.address).host());
    out += u",\"lines\":"_s + QString::number(held);
    out += u",\"usage\":"_s;
    appendJsonString(out, subscription.usage ? subscription.usage->text() : QString());
    out += u",\"updated\":"_s;
    if (subscription.updatedAt)
        appendJsonString(out, QDateTime::fromSecsSinceEpoch(*subscription.updatedAt).toString(Qt::ISODate));
    else
        out += u"null"_s;
    if (!error.isEmpty()) {
        out += u",\"error\":"_s;
        appendJsonString(out, error);
    }
    return out + u'}';
}

QCoro::Task<int> subscribeTask(Folders folders, QString address)
{
    const BookLock lock(folders.data, kBookWait);
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    const int held = co_await controller->subscribe(address);
    Q_UNUSED(held);
    const LineBook &book = controller->book();
    if (const Subscription *added = book.subscription(address.trimmed()))
        printLine(subscriptionJson(book, *added));
    co_return 0;
}

QCoro::Task<int> subscriptionsTask(Folders folders)
{
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    const LineBook &book = controller->book();
    for (const Subscription &subscription : book.subscriptions)
        printLine(subscriptionJson(book, subscription));
    co_return 0;
}

// Every subscription fetched again: each one as `subscriptions` prints it, with "error" when its
// update failed (its lines stay as they were); exit 1 when one failed.
QCoro::Task<int> updateTask(Folders folders)
{
    const BookLock lock(folders.data, kBookWait);
    const auto controller = makeController(folders);
    co_await loadSavedBook(controller.get());
    const QHash<QString, QString> failures = co_await controller->updateSubscriptions(true);
    const LineBook &book = controller->book();
    for (const Subscription &subscription : book.subscriptions)
        printLine(subscriptionJson(book, subscription, failures.value(subscription.address)));
    co_return failures.isEmpty() ? 0 : kFailure;
}

} // namespace

int subscribeCommand(const Folders &folders, const QString &address)
{
    return runAsync(subscribeTask(folders, address));
}

int subscriptionsCommand(const Folders &folders)
{
    return runAsync(subscriptionsTask(folders));
}

int updateCommand(const Folders &folders)
{
    return runAsync(updateTask(folders));
}

int measureCommand(const Folders &folders)
{
    return runAsync(measureTask(folders));
}

int versionCommand(const Folders &folders)
{
    return runAsync(versionTask(folders));
}

int upCommand(const Folders &folders, std::optional<bool> killSwitch)
{
    return runAsync(upTask(folders, killSwitch));
}

int guardCommand(const Folders &folders, bool lift)
{
    return runAsync(guardTask(folders, lift));
}

int signInCommand(const Folders &folders, const QString &email, bool registerAccount)
{
    return runAsync(signInTask(folders, email, registerAccount));
}

int logoutCommand(const Folders &folders)
{
    return runAsync(logoutTask(folders));
}

int refreshCommand(const Folders &folders)
{
    return runAsync(refreshTask(folders));
}

int accountCommand(const Folders &folders)
{
    return runAsync(accountTask(folders));
}

} // namespace dorvika::cli

#include "controller_commands.moc"
