#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

namespace dorvika {

// Hides what must never be kept in a log: share links' credentials (and the base64 forms whole), the
// path and query of web addresses (a subscription address is a key to its lines), tokens, passwords
// and user ids, in key=value, JSON and header forms.
QString maskSecrets(const QString &text);

// The log of this run, kept in memory: the core's output lines and the program's own warnings, oldest
// first, each masked before it is kept. Bounded: past `capacity` lines the oldest go, and a line longer
// than `longestLine` is cut. A list model for the log page (roles time, source, line).
class LogStore : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Source { core, program };

    struct Entry
    {
        QDateTime at;
        Source source;
        QString text;
    };

    // Why a connect failed, with the core's last lines as they were then.
    struct Failure
    {
        QDateTime at;
        QString reason;
        QStringList coreLines;
    };

    static constexpr int defaultCapacity = 5000;
    static constexpr int longestLine = 2000;
    static constexpr int failureLines = 50;

    explicit LogStore(int capacity = defaultCapacity, QObject *parent = nullptr);
    ~LogStore() override;

    void append(Source source, const QString &line);
    // Records a failed connect: its reason, for later, and a line of the log.
    void noteFailure(const QString &reason);
    void clear();

    int count() const { return int(_entries.size()); }
    // The lines are changing now (the views are taking the change in).
    bool appending() const { return _appending; }
    const QList<Entry> &entries() const { return _entries; }
    // The core's last `count` lines, oldest first.
    QStringList coreTail(int count = failureLines) const;
    // Every line as the log page shows it, one a line, for the clipboard.
    QString text() const;
    const std::optional<Failure> &lastFailure() const { return _lastFailure; }

    // From now on the program's warnings (and worse) from any thread are kept in `store`, besides
    // going where they went before; null stops that.
    static void collectWarnings(LogStore *store);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void failureNoted();

private:
    const int _capacity;
    QList<Entry> _entries;
    std::optional<Failure> _lastFailure;
    std::atomic<bool> _appending = false;
};

// A log entry as one line of text: "12:03:04 内核 …".
QString entryLine(const LogStore::Entry &entry);

} // namespace dorvika
