#include "core/log_store.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

struct MaskRule
{
    QRegularExpression pattern;
    QString replacement;
};

const QList<MaskRule> &maskRules()
{
    static const QList<MaskRule> rules = [] {
        const auto rule = [](const QString &pattern, const QString &replacement) {
            return MaskRule{QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), replacement};
        };
        const QString schemes = u"(?:vless|vmess|trojan|ss|hysteria2|hy2|socks|tuic)://"_s;
        return QList<MaskRule>{
            // A share link's user part: the id, the password or "method:password".
            rule(u"\\b("_s + schemes + u")[^\\s@/]+@"_s, u"\\1***@"_s),
            // The base64 forms carry everything, credentials included.
            rule(u"\\b((?:vmess|ss)://)[A-Za-z0-9+/=_-]{8,}"_s, u"\\1***"_s),
            // A web address keeps its host: its path and query may be a subscription's key.
            rule(u"\\b(https?://[^\\s/?#\"'<>]+)[/?#][^\\s\"'<>]*"_s, u"\\1/***"_s),
            // key=value and key: value forms, as in queries, headers and the core's messages.
            rule(u"\\b((?:password|passwd|pwd|token|access_token|auth|authorization|secret|psk|obfs-password|"
                 "private_?key|key)\\s*[=:]\\s*)(?!\\*\\*\\*)(?:bearer\\s+)?[^\\s&#,;\"'}]+"_s,
                 u"\\1***"_s),
            rule(u"(\"(?:password|token|id|auth|secret|psk|privateKey|key)\"\\s*:\\s*)\"[^\"]*\""_s, u"\\1\"***\""_s),
            rule(u"\\bbearer\\s+[^\\s\"']+"_s, u"Bearer ***"_s),
            // User ids of VLESS and VMess, wherever the core names them.
            rule(u"\\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\b"_s, u"***"_s),
        };
    }();
    return rules;
}

std::atomic<LogStore *> warningSink{nullptr};
QtMessageHandler previousHandler = nullptr;

// Kept at a later turn of the store's thread, never at once: a warning may come from inside a view
// that is taking in the store's last line, and a line added right then would warn again and again.
// A warning that the store's own change raises is not kept.
void keepWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    LogStore *store = warningSink.load();
    if (!store || store->appending())
        return;
    // Qt's own messages may start and end with blank lines.
    QMetaObject::invokeMethod(store, [store, text = message.trimmed()] { store->append(LogStore::Source::program, text); },
                              Qt::QueuedConnection);
}

enum Role { timeRole = Qt::UserRole + 1, sourceRole, lineRole };

QString sourceName(LogStore::Source source)
{
    return source == LogStore::Source::core ? u"内核"_s : u"程序"_s;
}

} // namespace

QString maskSecrets(const QString &text)
{
    QString masked = text;
    for (const MaskRule &rule : maskRules())
        masked.replace(rule.pattern, rule.replacement);
    return masked;
}

QString entryLine(const LogStore::Entry &entry)
{
    return entry.at.toString(u"HH:mm:ss"_s) + u' ' + sourceName(entry.source) + u' ' + entry.text;
}

LogStore::LogStore(int capacity, QObject *parent)
    : QAbstractListModel(parent)
    , _capacity(std::max(1, capacity))
{
}

LogStore::~LogStore()
{
    LogStore *self = this;
    warningSink.compare_exchange_strong(self, nullptr);
}

void LogStore::append(Source source, const QString &line)
{
    // Cut before masking, so that a secret is never cut into a piece the rules do not know.
    QString text = maskSecrets(line.size() > longestLine * 2 ? line.first(longestLine * 2) : line);
    if (text.size() > longestLine)
        text = text.first(longestLine) + u'…';
    _appending = true;
    if (_entries.size() >= _capacity) {
        const int extra = int(_entries.size()) - _capacity + 1;
        beginRemoveRows({}, 0, extra - 1);
        _entries.remove(0, extra);
        endRemoveRows();
    }
    beginInsertRows({}, int(_entries.size()), int(_entries.size()));
    _entries.append({QDateTime::currentDateTime(), source, text});
    endInsertRows();
    Q_EMIT countChanged();
    _appending = false;
}

void LogStore::noteFailure(const QString &reason)
{
    _lastFailure = Failure{QDateTime::currentDateTime(), maskSecrets(reason), coreTail(failureLines)};
    append(Source::program, u"连接失败："_s + reason);
    Q_EMIT failureNoted();
}

void LogStore::clear()
{
    if (_entries.isEmpty())
        return;
    _appending = true;
    beginResetModel();
    _entries.clear();
    endResetModel();
    Q_EMIT countChanged();
    _appending = false;
}

QStringList LogStore::coreTail(int count) const
{
    QStringList lines;
    for (auto entry = _entries.crbegin(); entry != _entries.crend() && lines.size() < count; ++entry) {
        if (entry->source == Source::core)
            lines.prepend(entry->text);
    }
    return lines;
}

QString LogStore::text() const
{
    QStringList lines;
    lines.reserve(_entries.size());
    for (const Entry &entry : _entries)
        lines.append(entryLine(entry));
    return lines.join(u'\n');
}

void LogStore::collectWarnings(LogStore *store)
{
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(keepWarning);
        return true;
    }();
    Q_UNUSED(installed);
    warningSink.store(store);
}

int LogStore::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_entries.size());
}

QVariant LogStore::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _entries.size())
        return {};
    const Entry &entry = _entries.at(index.row());
    switch (role) {
    case timeRole:
        return entry.at.toString(u"HH:mm:ss"_s);
    case sourceRole:
        return sourceName(entry.source);
    case Qt::DisplayRole:
    case lineRole:
        return entry.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> LogStore::roleNames() const
{
    return {{timeRole, "time"}, {sourceRole, "source"}, {lineRole, "line"}};
}

} // namespace dorvika
