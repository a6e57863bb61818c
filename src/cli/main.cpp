// dorvika-cli: the headless tool over the same library as the app. Every command prints
// machine-readable output (one compact JSON value or one line per item), UTF-8.
#include "core/desktop_config.h"
#include "core/lines_file.h"
#include "core/share_link.h"
#include "core/tunnel_plan.h"
#include "core/xray_config.h"
#include "model/json_text.h"
#include "model/lines.h"
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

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

LineBook loadBook(const Context &context)
{
    const auto text = readLinesFile(context.dataDir);
    return text ? LineBook::decode(*text) : LineBook::empty();
}

int usage()
{
    printError(u"usage: dorvika-cli [--data-dir DIR] [--core-dir DIR] COMMAND [ARGS]\n"
               "commands:\n"
               "  place NAME...   the city id recognised in each name, or -\n"
               "  import          add the share links read from standard input to the saved lines\n"
               "  lines           the saved lines, one JSON object each\n"
               "  book            decode a lines.json text from standard input and print it encoded\n"
               "  outbound LINK [TAG]\n"
               "                  the core outbound for a share link (tag p0 by default); exit 2 when refused\n"
               "  config [--latency FILE] [--desktop PORT]\n"
               "                  the core configuration for the saved choice; FILE maps links to milliseconds\n"
               "                  (null: probe failed); --desktop: as rewritten for the desktop core with its\n"
               "                  metrics on 127.0.0.1:PORT; exit 2 when a line is refused, 3 when there is none"_s);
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
    const LineBook book = loadBook(context);
    const LineBook updated = book.addAll(parseShareLinks(readStandardInput(), int(book.lines.size()) + 1));
    const qsizetype added = updated.lines.size() - book.lines.size();
    if (added > 0 && !writeLinesFile(context.dataDir, updated.encode())) {
        printError(u"cannot write "_s + linesFilePath(context.dataDir));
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
    printLine(LineBook::decode(readStandardInput()).encode());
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
    };
    const auto command = commands.find(args.takeFirst());
    if (command == commands.end())
        return usage();
    context.args = args;
    return command->second(context);
}
