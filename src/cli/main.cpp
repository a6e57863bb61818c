// dorvika-cli: the headless tool over the same library as the app. Every command prints
// machine-readable output (one compact JSON value or one line per item), UTF-8.
#include "commands.h"
#include "console.h"

#include "core/data_folder.h"
#include "core/lines_file.h"
#include "platform/folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace dorvika;
using namespace dorvika::cli;

namespace {

// Returned for a command line that cannot be run as written. It stays apart from the codes 0 to 4
// that the usage text gives to the commands' own results, so a script can tell a mistyped call
// from a failed one.
constexpr int kUsageError = 64;

// Kept in step with the table in commands() by hand: nothing links the two, so a command or option
// added there has to be described here as well. The u prefix of the first piece and the _s suffix
// of the last apply to the whole joined literal.
const QString usageText =
    u"usage: dorvika-cli [--data-dir DIR] [--core-dir DIR] COMMAND [ARGS]\n"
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
    "  up [--kill-switch | --no-kill-switch]\n"
    "                  connect through the saved choice and print each tunnel state until SIGINT,\n"
    "                  SIGTERM or SIGHUP (exit 0); exit 1 when the tunnel ends by itself, 3 without a line;\n"
    "                  the kill switch as settings.json says unless an option says otherwise for this run,\n"
    "                  its block lifted at a stop and kept when the tunnel ends by itself\n"
    "  guard [lift]    {\"blocking\":true|false}: whether the kill switch blocks traffic; lift removes it\n"
    "  login EMAIL     sign in; the password is the first line of standard input\n"
    "  register EMAIL  register; the password is the first line of standard input\n"
    "  logout          sign out\n"
    "  refresh         refresh the delivered lines; prints true when lines were stored\n"
    "  account         refresh the account and print its membership (null when signed out)\n"
    "                  account commands exit 4 when the panel refuses\n"
    "  subscribe ADDRESS\n"
    "                  add the subscription at the https ADDRESS and print it as subscriptions does\n"
    "  subscriptions   the subscriptions: {\"name\",\"host\",\"lines\",\"usage\",\"updated\"} each\n"
    "  update          fetch every subscription again and print each, with \"error\" when it failed\n"
    "                  (its lines stay); exit 1 when one failed"_s;

// Hands back the exit code so that main and the command lambdas can print the usage and leave in a
// single return statement.
int usageError()
{
    printError(usageText);
    return kUsageError;
}

// A command as it is called: the folders, and its own command line once checked.
struct Call
{
    Folders folders;
    QStringList arguments;
    // Refers to the second parser in main, which lives until run has returned. A command must not
    // keep the Call, or this reference, beyond its own run.
    const QCommandLineParser &options;
};

// A command: how many arguments it takes, its options and what runs it.
struct Command
{
    QString name;
    // Both bounds are inclusive and main checks them before run is called. That is why the lambdas
    // of commands with at least one argument read arguments[0] without testing the size.
    qsizetype fewestArguments = 0;
    qsizetype mostArguments = 0;
    QList<QCommandLineOption> options;
    // The result becomes the exit code of the process.
    std::function<int(const Call &)> run;
};

// No list can be longer than the largest qsizetype, so the upper check in main never refuses a
// command that uses this.
constexpr qsizetype kAnyNumber = std::numeric_limits<qsizetype>::max();

// toInt clears ok for empty, non-numeric or overflowing text, so ok is tested along with the
// range. "1" and "65535" give a port, while "0", "65536" and "80a" give none.
std::optional<int> portNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? std::optional(port) : std::nullopt;
}

// An option with a meaning for a command appears twice: in the command's table row, so that main's
// second parser accepts it, and in the lambda's capture, so that the lambda can ask for it. The
// captures are copies because the lambdas outlive this function's locals inside the returned
// table.
std::vector<Command> commands()
{
    const QCommandLineOption latency(u"latency"_s, {}, u"FILE"_s);
    const QCommandLineOption desktop(u"desktop"_s, {}, u"PORT"_s);
    const QCommandLineOption killSwitch(u"kill-switch"_s);
    const QCommandLineOption noKillSwitch(u"no-kill-switch"_s);
    const auto up = [killSwitch, noKillSwitch](const Call &call) {
        const bool on = call.options.isSet(killSwitch), off = call.options.isSet(noKillSwitch);
        if (on && off)
            return usageError();
        // Three cases come out of two flags: --kill-switch gives true, --no-kill-switch gives
        // false because on is then unset, and neither gives no value, which leaves the decision to
        // the settings.
        return upCommand(call.folders, on || off ? std::optional(on) : std::nullopt);
    };
    // The table allows at most one argument here, so checking the first is enough: none asks for
    // the state, "lift" passes true, and another word is a usage error.
    const auto guard = [](const Call &call) {
        if (!call.arguments.isEmpty() && call.arguments[0] != u"lift"_s)
            return usageError();
        return guardCommand(call.folders, !call.arguments.isEmpty());
    };
    // The port is checked before configCommand runs, so a bad one ends with the usage text and not
    // with one of that command's own exit codes.
    const auto config = [latency, desktop](const Call &call) {
        std::optional<int> port;
        if (call.options.isSet(desktop)) {
            port = portNumber(call.options.value(desktop));
            if (!port)
                return usageError();
        }
        // value() returns an empty string for an option that was not given, so isSet decides
        // whether there is a file at all.
        const auto latencyFile = call.options.isSet(latency) ? std::optional(call.options.value(latency))
                                                             : std::nullopt;
        return configCommand(call.folders, latencyFile, port);
    };
    // Each row follows the field order of Command: name, fewest arguments, most arguments,
    // options, run. An optional argument is read with value() and a default, as outbound does for
    // its tag, since indexing past the end is not allowed.
    return {
        {u"place"_s, 1, kAnyNumber, {}, [](const Call &call) { return placeCommand(call.arguments); }},
        {u"import"_s, 0, 0, {}, [](const Call &call) { return importCommand(call.folders); }},
        {u"lines"_s, 0, 0, {}, [](const Call &call) { return linesCommand(call.folders); }},
        {u"book"_s, 0, 0, {}, [](const Call &) { return bookCommand(); }},
        {u"outbound"_s, 1, 2, {},
         [](const Call &call) { return outboundCommand(call.arguments[0], call.arguments.value(1, u"p0"_s)); }},
        {u"config"_s, 0, 0, {latency, desktop}, config},
        {u"measure"_s, 0, 0, {}, [](const Call &call) { return measureCommand(call.folders); }},
        {u"version"_s, 0, 0, {}, [](const Call &call) { return versionCommand(call.folders); }},
        {u"up"_s, 0, 0, {killSwitch, noKillSwitch}, up},
        {u"guard"_s, 0, 1, {}, guard},
        {u"login"_s, 1, 1, {}, [](const Call &call) { return signInCommand(call.folders, call.arguments[0], false); }},
        {u"register"_s, 1, 1, {}, [](const Call &call) { return signInCommand(call.folders, call.arguments[0], true); }},
        {u"logout"_s, 0, 0, {}, [](const Call &call) { return logoutCommand(call.folders); }},
        {u"refresh"_s, 0, 0, {}, [](const Call &call) { return refreshCommand(call.folders); }},
        {u"account"_s, 0, 0, {}, [](const Call &call) { return accountCommand(call.folders); }},
        {u"subscribe"_s, 1, 1, {}, [](const Call &call) { return subscribeCommand(call.folders, call.arguments[0]); }},
        {u"subscriptions"_s, 0, 0, {}, [](const Call &call) { return subscriptionsCommand(call.folders); }},
        {u"update"_s, 0, 0, {}, [](const Call &call) { return updateCommand(call.folders); }},
    };
}

} // namespace

// The command line is parsed twice: first for the folders and the command's name, then, with the
// options of the table row found, for the rest.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    // dorvika-cli's own options come before the command; all after it is the command's.
    QCommandLineParser parser;
    const QCommandLineOption dataDir(u"data-dir"_s, {}, u"DIR"_s);
    const QCommandLineOption coreDir(u"core-dir"_s, {}, u"DIR"_s);
    const QCommandLineOption help(QStringList{u"h"_s, u"help"_s});
    parser.addOptions({dataDir, coreDir, help});
    // Without this mode the first parser would also claim the command's options and fail on them
    // as unknown. With "--data-dir d config --desktop 9000" it takes only the folder and leaves
    // "config", "--desktop" and "9000" for the second parser.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    // parse() only reports failure, whereas process() would print its own message and end the
    // program with its own exit code.
    if (!parser.parse(app.arguments()))
        return usageError();
    // Tested before the command is looked up, so help works without one.
    if (parser.isSet(help)) {
        printLine(usageText);
        return 0;
    }
    const QStringList commandLine = parser.positionalArguments(); // the command's name first
    if (commandLine.isEmpty())
        return usageError();

    const std::vector<Command> table = commands();
    const auto command = std::find_if(table.begin(), table.end(),
                                      [&](const Command &c) { return c.name == commandLine.first(); });
    if (command == table.end())
        return usageError();
    QCommandLineParser options;
    options.addOptions(command->options);
    // parse() takes the first entry for the program's name and skips it, which is the place the
    // command's name holds here. For "outbound LINK p1" two positional arguments remain.
    if (!options.parse(commandLine))
        return usageError();
    const QStringList arguments = options.positionalArguments();
    if (arguments.size() < command->fewestArguments || arguments.size() > command->mostArguments)
        return usageError();

    // Folders given as relative paths are resolved against the working directory once, here, so
    // the commands receive absolute ones.
    const Folders folders{
        .data = parser.isSet(dataDir) ? QDir(parser.value(dataDir)).absolutePath() : platform::defaultDataFolder(),
        .core = parser.isSet(coreDir) ? QDir(parser.value(coreDir)).absolutePath()
                                      : QDir(platform::programFolder()).filePath(u"core"_s),
    };
    // Turns these two exceptions into a message and an exit code; left uncaught they would
    // terminate the process.
    try {
        return command->run({folders, arguments, options});
    } catch (const UnreadableBook &error) {
        printError(QString::fromUtf8(error.what()));
        return kFailure;
    } catch (const BookBusy &error) {
        printError(error.message());
        return kFailure;
    }
}
