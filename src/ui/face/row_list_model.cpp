#include "ui/face/row_list_model.h"

#include <utility>
#include <vector>

namespace dorvika {

RowListModel::RowListModel(QString keyRole, QStringList roles, QObject *parent)
    : QAbstractListModel(parent)
    , _keyRole(std::move(keyRole))
    , _roles(std::move(roles))
{
}

namespace {

// Counts marked positions before an index in logarithmic time (a Fenwick tree).
class Marks
{
public:
    explicit Marks(qsizetype size)
        : _tree(size_t(size) + 1, 0)
    {
    }
    void mark(qsizetype at)
    {
        for (size_t i = size_t(at) + 1; i < _tree.size(); i += i & (~i + 1))
            ++_tree[i];
    }
    // Marked positions in [0, end).
    int before(qsizetype end) const
    {
        int count = 0;
        for (size_t i = size_t(end); i > 0; i -= i & (~i + 1))
            count += _tree[i];
        return count;
    }

private:
    std::vector<int> _tree;
};

} // namespace

// While new rows are applied, a view sees the rows already placed, then the old rows not yet
// reached, less those moved ahead.
struct RowListModel::Applying
{
    Applying(QList<QVariantMap> oldRows, QStringList oldKeys)
        : rows(std::move(oldRows))
        , keys(std::move(oldKeys))
        , moved(size_t(rows.size()), false)
        , movedMarks(rows.size())
        , left(rows.size())
    {
    }

    QList<QVariantMap> rows;
    QStringList keys;
    std::vector<bool> moved;
    Marks movedMarks;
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

QVariantMap RowListModel::get(int row) const
{
    return row >= 0 && row < _size() ? _at(row) : QVariantMap();
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _size();
}

int RowListModel::_size() const
{
    return int(_rows.size() + (_applying ? _applying->left : 0));
}

const QVariantMap &RowListModel::_at(int row) const
{
    if (row < _rows.size())
        return _rows[row];
    return _applying->rows[_applying->oldRow(row - _rows.size())];
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    const int column = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || column < 0 || column >= _roles.size())
        return {};
    return _at(index.row()).value(_roles[column]);
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < _roles.size(); ++i)
        names.insert(Qt::UserRole + int(i), _roles[i].toUtf8());
    return names;
}

void RowListModel::setRows(const QList<QVariantMap> &rows)
{
    QStringList keys;
    keys.reserve(rows.size());
    for (const QVariantMap &row : rows)
        keys.append(_key(row));
    if (keys == _keys) { // the usual case: values changed, if any
        for (int i = 0; i < rows.size(); ++i)
            _update(i, rows[i]);
        return;
    }
    const int before = count();
    _apply(rows, keys);
    if (count() != before)
        Q_EMIT countChanged();
}

// One walk over the new rows, placing each after the last placed: an old row with its key is kept
// (moved up when it comes later), old rows whose keys are gone are removed in runs, rows with new
// keys are inserted in runs. A repeated key is a new row each time after its first.
void RowListModel::_apply(const QList<QVariantMap> &rows, const QStringList &keys)
{
    // Which old row each new row keeps (-1: none, a new row) and which old rows are gone, from one
    // table of the new keys.
    QHash<QString, qsizetype> newFirst;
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
                const qsizetype from = i + (k - old.next) - (old.movedMarks.before(k) - old.movedMarks.before(old.next));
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
            _update(int(i), rows[i]);
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end + 1 < rows.size() && kept(end + 1) < 0)
            ++end;
        beginInsertRows({}, int(i), int(end));
        for (qsizetype j = i; j <= end; ++j) {
            _rows.append(rows[j]);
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

void RowListModel::_update(int row, const QVariantMap &values)
{
    if (_rows[row] == values)
        return;
    _rows[row] = values;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

} // namespace dorvika
