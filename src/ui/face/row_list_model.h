#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <utility>
#include <vector>

namespace dorvika {

// A list the screens show, as QML sees it: rows with named roles and their count. The rows
// themselves are held by a RowsOf below, in whatever form suits them.
class RowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int count() const { return rowCount(); }
    // The row's values by role, for scripts; an empty map outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

protected:
    // `roles`: the names of the values a row holds; the first is role Qt::UserRole.
    RowListModel(const QStringList &roles, QObject *parent);

private:
    QHash<int, QByteArray> _roleNames;
};

// Counts marked positions before an index in logarithmic time (a Fenwick tree).
class RowMarks
{
public:
    explicit RowMarks(qsizetype size);
    void mark(qsizetype at);
    // Marked positions in [0, end).
    int before(qsizetype end) const;

private:
    std::vector<int> _tree;
};

// Rows of one type, applied in place: a row whose values changed reports just that (a latency result
// does not reset a scrolled list or rebuild the other delegates); rows that came, went or moved are
// inserted, removed or moved. The work grows with the number of rows however many of them changed.
// `Traits` tells a row's key (unique within the list) and its value for each role:
//   Key key(const Row &) const;   QVariant value(const Row &, int role) const;   (role from 0)
// A key may view data the row points to: the keys kept are always those of the rows shown.
template<typename Row, typename Traits>
class RowsOf : public RowListModel
{
public:
    using Key = std::decay_t<decltype(std::declval<const Traits &>().key(std::declval<const Row &>()))>;

    RowsOf(const QStringList &roles, Traits traits, QObject *parent = nullptr)
        : RowListModel(roles, parent)
        , _traits(std::move(traits))
        , _roleCount(int(roles.size()))
    {
    }

    const QList<Row> &rows() const { return _rows; }

    void setRows(QList<Row> rows)
    {
        if (_sameKeys(rows)) { // the usual case: values changed, if any
            // A view hears of each run of changed rows at once: a latency result for every line is
            // one report, not one per row.
            int changedFrom = -1;
            for (int i = 0; i <= rows.size(); ++i) {
                const bool changed = i < rows.size() && !(_rows[i] == rows[i]);
                if (i < rows.size()) {
                    _keys[i] = _traits.key(rows[i]); // it may view the row's own data
                    _rows[i] = std::move(rows[i]);
                }
                if (changed && changedFrom < 0)
                    changedFrom = i;
                if (!changed && changedFrom >= 0) {
                    Q_EMIT dataChanged(index(changedFrom), index(i - 1));
                    changedFrom = -1;
                }
            }
            return;
        }
        QList<Key> keys;
        keys.reserve(rows.size());
        for (const Row &row : rows)
            keys.append(_traits.key(row));
        const int before = count();
        _apply(std::move(rows), std::move(keys));
        if (count() != before)
            Q_EMIT countChanged();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : _size(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int column = role - Qt::UserRole;
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || column < 0 || column >= _roleCount)
            return {};
        return _traits.value(_at(index.row()), column);
    }

private:
    // While new rows are applied, a view sees the rows already placed, then the old rows not yet
    // reached, less those moved ahead.
    struct Applying
    {
        Applying(QList<Row> oldRows, QList<Key> oldKeys)
            : rows(std::move(oldRows))
            , keys(std::move(oldKeys))
            , moved(size_t(rows.size()), false)
            , movedMarks(rows.size())
            , left(rows.size())
        {
        }

        QList<Row> rows;
        QList<Key> keys;
        std::vector<bool> moved;
        RowMarks movedMarks;
        qsizetype next = 0; // the first old row not yet reached
        qsizetype left = 0; // old rows from `next` on that are not moved

        qsizetype oldRow(qsizetype nth) const // the nth old row still shown
        {
            qsizetype at = next;
            for (;; ++at) {
                if (!moved[size_t(at)] && nth-- == 0)
                    return at;
            }
        }
    };

    bool _sameKeys(const QList<Row> &rows) const
    {
        if (rows.size() != _keys.size())
            return false;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (!(_traits.key(rows[i]) == _keys[i]))
                return false;
        }
        return true;
    }

    int _size() const { return int(_rows.size() + (_applying ? _applying->left : 0)); }

    const Row &_at(int row) const
    {
        if (row < _rows.size())
            return _rows[row];
        return _applying->rows[_applying->oldRow(row - _rows.size())];
    }

    // The new row always takes the old one's place (it may point into newer data); a view hears of it
    // only when it shows something else.
    void _update(int row, Row &&values)
    {
        const bool same = _rows[row] == values;
        _rows[row] = std::move(values);
        if (same)
            return;
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    }

    // One walk over the new rows, placing each after the last placed: an old row with its key is kept
    // (moved up when it comes later), old rows whose keys are gone are removed in runs, rows with new
    // keys are inserted in runs. A repeated key is a new row each time after its first.
    void _apply(QList<Row> rows, QList<Key> keys)
    {
        // Which old row each new row keeps (-1: none, a new row) and which old rows are gone, from one
        // table of the new keys.
        QHash<Key, qsizetype> newFirst;
        newFirst.reserve(keys.size());
        for (qsizetype i = keys.size() - 1; i >= 0; --i)
            newFirst.insert(keys[i], i); // the first one stays
        std::vector<qsizetype> keptOld(size_t(keys.size()), -1);
        std::vector<bool> goneOld(size_t(_keys.size()), true);
        for (qsizetype k = 0; k < _keys.size(); ++k) {
            const auto found = newFirst.constFind(_keys[k]);
            if (found != newFirst.cend() && keptOld[size_t(*found)] < 0) {
                keptOld[size_t(*found)] = k;
                goneOld[size_t(k)] = false;
            }
        }

        Applying old(std::exchange(_rows, {}), std::exchange(_keys, {}));
        _rows.reserve(rows.size());
        _keys.reserve(rows.size());
        _applying = &old;

        const qsizetype oldSize = old.rows.size();
        const auto gone = [&](qsizetype k) { return goneOld[size_t(k)]; };
        const auto kept = [&](qsizetype i) { return keptOld[size_t(i)]; };
        const auto skipMoved = [&] {
            while (old.next < oldSize && old.moved[size_t(old.next)])
                ++old.next;
        };

        for (qsizetype i = 0; i < rows.size();) {
            skipMoved();
            if (old.next < oldSize && gone(old.next)) {
                qsizetype end = old.next;
                qsizetype removed = 0;
                for (; end < oldSize && (old.moved[size_t(end)] || gone(end)); ++end)
                    removed += old.moved[size_t(end)] ? 0 : 1;
                beginRemoveRows({}, int(i), int(i + removed - 1));
                old.next = end;
                old.left -= removed;
                endRemoveRows();
                continue;
            }
            const qsizetype k = kept(i);
            if (k >= 0) {
                const bool moves = k != old.next;
                if (moves) {
                    // Where it shows now: after the placed rows, past the old rows before it still shown.
                    const qsizetype from =
                        i + (k - old.next) - (old.movedMarks.before(k) - old.movedMarks.before(old.next));
                    beginMoveRows({}, int(from), int(from), {}, int(i));
                    old.moved[size_t(k)] = true;
                    old.movedMarks.mark(k);
                } else {
                    ++old.next;
                }
                --old.left;
                _rows.append(old.rows[k]);
                _keys.append(keys[i]);
                if (moves)
                    endMoveRows();
                _update(int(i), std::move(rows[i]));
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end + 1 < rows.size() && kept(end + 1) < 0)
                ++end;
            beginInsertRows({}, int(i), int(end));
            for (qsizetype j = i; j <= end; ++j) {
                _rows.append(std::move(rows[j]));
                _keys.append(keys[j]);
            }
            endInsertRows();
            i = end + 1;
        }
        if (old.left > 0) {
            beginRemoveRows({}, int(_rows.size()), int(_rows.size() + old.left - 1));
            old.left = 0;
            endRemoveRows();
        }
        _applying = nullptr;
    }

    Traits _traits;
    int _roleCount;
    QList<Row> _rows;
    QList<Key> _keys; // of _rows
    const Applying *_applying = nullptr;
};

// Rows as maps of role name to value, for short lists.
struct MapRowTraits
{
    QString keyRole;
    QStringList roles;

    QString key(const QVariantMap &row) const { return row.value(keyRole).toString(); }
    QVariant value(const QVariantMap &row, int role) const { return row.value(roles[role]); }
};

class MapRowModel : public RowsOf<QVariantMap, MapRowTraits>
{
public:
    // `keyRole` names the value that identifies a row; `roles` every value a row may hold.
    MapRowModel(const QString &keyRole, const QStringList &roles, QObject *parent = nullptr)
        : RowsOf(roles, MapRowTraits{keyRole, roles}, parent)
    {
    }
};

} // namespace dorvika
