// The commands over the saved book and share links alone: nothing runs on the event loop.
#include "commands.h"
#include "console.h"

#include "core/data_folder.h"
#include "core/desktop_config.h"
#include "core/lines_file.h"
#include "core/share_link.h"
#include "core/tunnel_plan.h"
#include "core/xray_config.h"
#include "model/json_text.h"
#include "model/lines.h"

#include <QFile>

#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace dorvika::cli {

namespace {

// Throws UnreadableBook when lines.json exists but cannot be read: nothing may then be written.
// Text that is no book is copied aside, so that the book may then be written over it.
LineBook loadBook(const Folders &folders)
{
    const QString text = readLinesFile(folders.data);
    LineBook book = decodeStoredBook(text);
    // Such text decodes to the empty book: a large book is not parsed a second time to ask.
    if (book == LineBook::empty() && !text.isEmpty() && !holdsBook(text)) {
        if (const auto copy = setAsideUnreadableBook(folders.data))
            printError(unreadableBookNotice(*copy));
    }
    return book;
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

} // namespace

int placeCommand(const QStringList &names)
{
    for (const QString &name : names) {
        const City *city = Places::match(name);
        printLine(city ? city->id : u"-"_s);
    }
    return 0;
}

int importCommand(const Folders &folders)
{
    QString text = readStandardInput();
    const BookLock lock(folders.data, kBookWait);
    const LineBook book = loadBook(folders);
    // The pasted text is let go once read: the book's text takes its place in memory.
    const LineBook updated = book.addAll(parseShareLinks(std::exchange(text, {}), int(book.lines.size()) + 1));
    const qsizetype added = updated.lines.size() - book.lines.size();
    if (added > 0)
        refuseWhileAppRuns(folders.data); // the app may have started while the links were read
    platform::WriteFailure failure;
    // loadBook has read the file, and the lock keeps other commands out: nothing to set aside now.
    if (added > 0 && !replaceLinesFile(folders.data, encodeStoredBook(updated), &failure)) {
        // A terminal user may look at the file itself: name it.
        printError(u"没有保存 %1：%2"_s.arg(failure.file, failure.reason()));
        return kFailure;
    }
    printLine(QString::number(added));
    return 0;
}

int linesCommand(const Folders &folders)
{
    for (const Line &line : loadBook(folders).lines) {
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

int bookCommand()
{
    // As lines.json holds it: the sign-in token protected, never in the clear.
    printLine(encodeStoredBook(decodeStoredBook(readStandardInput())));
    return 0;
}

int outboundCommand(const QString &link, const QString &tag)
{
    try {
        printLine(QString::fromStdString(outboundFromLink(link, tag).dump()));
    } catch (const UnsupportedLink &refused) {
        printError(refused.message());
        return kRefusedLink;
    }
    return 0;
}

int configCommand(const Folders &folders, const std::optional<QString> &latencyFile, std::optional<int> desktopPort)
{
    LatencyTable latency;
    if (latencyFile) {
        const auto table = readLatencyFile(*latencyFile);
        if (!table)
            return kFailure;
        latency = *table;
    }

    const LineBook book = loadBook(folders);
    const auto plan = planFor(book.choice, book, latency);
    if (!plan) {
        printError(noLineMessage());
        return kNoLine;
    }
    const QString config = buildTunnelConfig(*plan);
    if (!desktopPort) {
        printLine(config);
        return 0;
    }
    try {
        printLine(desktopConfig(config, *desktopPort));
    } catch (const UnsupportedLink &refused) {
        printError(refused.message());
        return kRefusedLink;
    }
    return 0;
}

} // namespace dorvika::cli
