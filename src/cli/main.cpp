// dorvika-cli: the headless tool over the same library as the app. Every command prints
// machine-readable output (one compact JSON value or one line per item), UTF-8.
#include "core/controller.h"
#include "core/data_folder.h"
#include "core/desktop_config.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "core/share_link.h"
#include "core/tunnel_plan.h"
#include "core/xray_config.h"
#include "model/json_text.h"
#include "model/lines.h"
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>

#include <QCoro/QCoroSignal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#include <windows.h>
#endif

#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>

using namespace Qt::StringLiterals;
using namespace dorvika;

namespace {

constexpr int kFailure = 1;
constexpr int kRefusedLink = 2;
constexpr int kNoLine = 3;
constexpr int kAccountError = 4;
constexpr int kUsageError = 64;

struct Context
{
    QString dataDir;
    QString coreDir;
    QStringList args; // the command's own arguments
};

void printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout); // `up` is read line by line while it runs
}

void printError(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

QString readStandardInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll());
}

// How long a command that changes the book waits for another one's write.
constexpr std::chrono::seconds kBookWait{30};

// Throws UnreadableBook when lines.json exists but cannot be read: nothing may then be written.
LineBook loadBook(const Context &context)
{
    const QString text = readLinesFile(context.dataDir);
    if (!text.isEmpty() && !holdsBook(text)) {
        if (const auto copy = setAsideUnreadableBook(context.dataDir))
            printError(unreadableBookNotice(*copy));
    }
    return decodeStoredBook(text);
}

int usage()
{
    printError(u"usage: dorvika-cli [--data-dir DIR] [--core-dir DIR] COMMAND [ARGS]\n"
               "commands:\n"
               "  place NAME...   the city id recognised in each name, or -\n"
               "  import          add the share links read from standard input to the saved lines\n"
               "  lines           the saved lines, one JSON object each\n"
               "  book            decode a lines.json text from standard input and print it as lines.json stores it\n"
               "  outbound LINK [TAG]\n"
               "                  the core outbound for a share link (tag p0 by default); exit 2 when refused\n"
               "  config [--latency FILE] [--desktop PORT]\n"
               "                  the core configuration for the saved choice; FILE maps links to milliseconds\n"
               "                  (null: probe failed); --desktop: as rewritten for the desktop core with its\n"
               "                  metrics on 127.0.0.1:PORT; exit 2 when a line is refused, 3 when there is none\n"
               "  measure         probe every saved line: {\"link\":...,\"ms\":number or null} each\n"
               "  version         the proxy core's version, or nothing\n"
               "  up              connect through the saved choice and print each tunnel state until SIGINT,\n"
               "                  SIGTERM or SIGHUP (exit 0); exit 1 when the tunnel ends by itself, 3 without a line\n"
               "  login EMAIL     sign in; the password is the first line of standard input\n"
               "  register EMAIL  register; the password is the first line of standard input\n"
               "  logout          sign out\n"
               "  refresh         refresh the delivered lines; prints true when lines were stored\n"
               "  account         refresh the account and print its membership (null when signed out)\n"
               "                  account commands exit 4 when the panel refuses"_s);
    return kUsageError;
}

int placeCommand(const Context &context)
{
    if (context.args.isEmpty())
        return usage();
    for (const QString &name : context.args) {
        const City *city = Places::match(name);
        printLine(city ? city->id : u"-"_s);
    }
    return 0;
}

int importCommand(const Context &context)
{
    if (!context.args.isEmpty())
        return usage();
    const QString text = readStandardInput();
    const BookLock lock(context.dataDir, kBookWait);
    const LineBook book = loadBook(context);
    const LineBook updated = book.addAll(parseShareLinks(text, int(book.lines.size()) + 1));
    const qsizetype added = updated.lines.size() - book.lines.size();
    if (added > 0)
        refuseWhileAppRuns(context.dataDir); // the app may have started while the links were read
    platform::WriteFailure failure;
    if (added > 0 && !writeLinesFile(context.dataDir, encodeStoredBook(updated), &failure)) {
        // A terminal user may look at the file itself: name it.
        printError(u"没有保存 %1：%2"_s.arg(failure.file, failure.reason()));
        return 1;
    }
    printLine(QString::number(added));
    return 0;
}

int linesCommand(const Context &context)
{
    if (!context.args.isEmpty())
        return usage();
    for (const Line &line : loadBook(context).lines) {
        const City *city = line.city();
        QString out = u"{\"name\":"_s;
        appendJsonString(out, line.name);
        out += u",\"link\":";
        appendJsonString(out, line.link);
        out += u",\"city\":";
        if (city)
            appendJsonString(out, city->id);
        else
            out += u"null";
        out += line.placedByHand() ? u",\"placedByHand\":true"_s : u",\"placedByHand\":false"_s;
        out += line.feed ? u",\"feed\":true}"_s : u",\"feed\":false}"_s;
        printLine(out);
    }
    return 0;
}

int bookCommand(const Context &context)
{
    if (!context.args.isEmpty())
        return usage();
    // As lines.json holds it: the sign-in token protected, never in the clear.
    printLine(encodeStoredBook(decodeStoredBook(readStandardInput())));
    return 0;
}

int outboundCommand(const Context &context)
{
    if (context.args.isEmpty() || context.args.size() > 2)
        return usage();
    try {
        const auto outbound = outboundFromLink(context.args[0], context.args.value(1, u"p0"_s));
        printLine(QString::fromStdString(outbound.dump()));
    } catch (const UnsupportedLink &refused) {
        printError(refused.message());
        return kRefusedLink;
    }
    return 0;
}

// A JSON object from link to whole milliseconds, or null for a failed probe. None, with the reason
// printed, for a file that cannot be read or is not such an object.
std::optional<LatencyTable> readLatencyFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(u"cannot read "_s + path + u": "_s + file.errorString());
        return std::nullopt;
    }
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (json.is_discarded()) {
        printError(path + u": not valid JSON"_s);
        return std::nullopt;
    }
    if (!json.is_object()) {
        printError(path + u": not a JSON object"_s);
        return std::nullopt;
    }
    LatencyTable table;
    for (const auto &[link, value] : json.items()) {
        const QString key = QString::fromStdString(link);
        const qint64 ms = value.is_number_integer() ? value.get<qint64>() : -1;
        if (value.is_null()) {
            table.insert(key, std::nullopt);
        } else if (ms >= 0 && ms <= std::numeric_limits<int>::max()) {
            table.insert(key, int(ms));
        } else {
            printError(path + u": the latency of "_s + key + u" is not a whole number of milliseconds or null"_s);
            return std::nullopt;
        }
    }
    return table;
}

int configCommand(const Context &context)
{
    QStringList args = context.args;
    LatencyTable latency;
    std::optional<int> port;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usage();
        const QString value = args.takeFirst();
        if (option == u"--latency"_s) {
            const auto table = readLatencyFile(value);
            if (!table)
                return kFailure;
            latency = *table;
        } else if (option == u"--desktop"_s) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || *port < 1 || *port > 65535)
                return usage();
        } else {
            return usage();
        }
    }

    const LineBook book = loadBook(context);
    const auto plan = planFor(book.choice, book, latency);
    if (!plan) {
        printError(noLineMessage());
        return kNoLine;
    }
    const QString config = buildTunnelConfig(*plan);
    if (!port) {
        printLine(config);
        return 0;
    }
    try {
        printLine(desktopConfig(config, *port));
    } catch (const UnsupportedLink &refused) {
        printError(refused.message());
        return kRefusedLink;
    }
    return 0;
}

// ---- commands over the application controller ----

std::unique_ptr<AppController> makeController(const Context &context)
{
    // The command is the whole run: nothing may still be on the network when the process exits.
    ControllerOptions options;
    options.followUps = false;
    return std::make_unique<AppController>(std::make_unique<DesktopVpn>(context.coreDir, context.dataDir),
                                           std::move(options));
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
        printError(QString::fromUtf8(error.what()));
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

QString optionalNumber(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : u"null"_s;
}

QCoro::Task<int> measureTask(Context context)
{
    const auto controller = makeController(context);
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

QCoro::Task<int> versionTask(Context context)
{
    const auto controller = makeController(context);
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

// What an `up` run waits for: the connect request's answer, and its end: a termination request (0),
// the tunnel going down by itself (1) or a failing request.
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

#ifdef Q_OS_UNIX
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT, SIGTERM and SIGHUP end the session through the event loop: the handler only writes to a socket.
std::unique_ptr<QSocketNotifier> watchTermination(UpSession *session)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, session, [session] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        session->finish(0);
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr); // the terminal closed
    return notifier;
}
#else
// The console's handler runs on a thread of its own, so it touches nothing of Qt's: it sets an event
// that the event loop watches. After a console close Windows ends the process as soon as the
// handler returns, so for that (and log-off, shut-down) it waits until the core is stopped, bounded.
const HANDLE terminationRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
const HANDLE coreStoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
constexpr DWORD coreStopBoundMs = 10000; // the core's 5 s grace, its kill, and some to spare

BOOL WINAPI onConsoleControl(DWORD event)
{
    SetEvent(terminationRequested);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(coreStoppedEvent, coreStopBoundMs);
    return TRUE;
}

std::unique_ptr<QWinEventNotifier> watchTermination(UpSession *session)
{
    auto notifier = std::make_unique<QWinEventNotifier>(terminationRequested);
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, session, [session] { session->finish(0); });
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    return notifier;
}
#endif

// The core is stopped: a console handler waiting for that may now let Windows end the process.
void announceCoreStopped()
{
#ifdef Q_OS_WIN
    SetEvent(coreStoppedEvent);
#endif
}

QCoro::Task<int> upTask(Context context)
{
    UpSession session;
    const auto termination = watchTermination(&session);
    // Held until the connect request is answered: the book changes only before that (recent countries).
    // Taken on the event loop, so that a termination request ends the wait at once.
    const std::function<bool()> stopped = [&session] { return session.result.has_value(); };
    auto taking = BookLock::take(context.dataDir, kBookWait, stopped);
    std::unique_ptr<BookLock> lock = co_await taking;
    if (!lock)
        co_return *session.result;
    const auto controller = makeController(context);
    Vpn &vpn = controller->vpn();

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

    // A termination request is served at once, also while the core is still starting.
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
    co_await vpn.shutdown();
    announceCoreStopped();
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

QString readPassword()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = in.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QCoro::Task<int> signInTask(Context context, bool registerAccount)
{
    const QString password = readPassword();
    const BookLock lock(context.dataDir, kBookWait);
    const auto controller = makeController(context);
    co_await loadSavedBook(controller.get());
    const QString email = context.args.value(0);
    co_await controller->signIn(email, password, registerAccount);
    co_return 0;
}

QCoro::Task<int> logoutTask(Context context)
{
    const BookLock lock(context.dataDir, kBookWait);
    const auto controller = makeController(context);
    co_await loadSavedBook(controller.get());
    co_await controller->signOut();
    co_return 0;
}

QCoro::Task<int> refreshTask(Context context)
{
    const BookLock lock(context.dataDir, kBookWait);
    const auto controller = makeController(context);
    co_await loadSavedBook(controller.get());
    const bool stored = co_await controller->refreshFeed();
    printLine(stored ? u"true"_s : u"false"_s);
    co_return 0;
}

// The membership without its subscription address, which works as a password for the member's lines.
QCoro::Task<int> accountTask(Context context)
{
    const BookLock lock(context.dataDir, kBookWait); // an expired sign-in is signed out
    const auto controller = makeController(context);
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
    const auto number = [](const std::optional<qint64> &value) {
        return value ? QString::number(*value) : u"null"_s;
    };
    out += u",\"usedBytes\":"_s + number(membership->usedBytes);
    out += u",\"totalBytes\":"_s + number(membership->totalBytes) + u'}';
    printLine(out);
    co_return 0;
}

int measureCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(measureTask(context)) : usage();
}

int versionCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(versionTask(context)) : usage();
}

int upCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(upTask(context)) : usage();
}

int loginCommand(const Context &context)
{
    return context.args.size() == 1 ? runAsync(signInTask(context, false)) : usage();
}

int registerCommand(const Context &context)
{
    return context.args.size() == 1 ? runAsync(signInTask(context, true)) : usage();
}

int logoutCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(logoutTask(context)) : usage();
}

int refreshCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(refreshTask(context)) : usage();
}

int accountCommand(const Context &context)
{
    return context.args.isEmpty() ? runAsync(accountTask(context)) : usage();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    Context context;
    context.dataDir = platform::defaultDataFolder();
    context.coreDir = QDir(platform::programFolder()).filePath(u"core"_s);
    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            return usage();
        if (option == u"--data-dir"_s)
            context.dataDir = QDir(args.takeFirst()).absolutePath();
        else if (option == u"--core-dir"_s)
            context.coreDir = QDir(args.takeFirst()).absolutePath();
        else
            return usage();
    }
    if (args.isEmpty())
        return usage();

    const std::map<QString, std::function<int(const Context &)>> commands{
        {u"place"_s, placeCommand},
        {u"import"_s, importCommand},
        {u"lines"_s, linesCommand},
        {u"book"_s, bookCommand},
        {u"outbound"_s, outboundCommand},
        {u"config"_s, configCommand},
        {u"measure"_s, measureCommand},
        {u"version"_s, versionCommand},
        {u"up"_s, upCommand},
        {u"login"_s, loginCommand},
        {u"register"_s, registerCommand},
        {u"logout"_s, logoutCommand},
        {u"refresh"_s, refreshCommand},
        {u"account"_s, accountCommand},
    };
    const auto command = commands.find(args.takeFirst());
    if (command == commands.end())
        return usage();
    context.args = args;
    try {
        return command->second(context);
    } catch (const UnreadableBook &error) {
        printError(QString::fromUtf8(error.what()));
        return kFailure;
    } catch (const BookBusy &error) {
        printError(error.message());
        return kFailure;
    }
}

#include "main.moc"
