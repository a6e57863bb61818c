/*
 * Serves keyed rows to QML and replaces them in small steps, so that views keep their delegates
 * for rows that stay. setRows() drops vanished rows through _removeGone(), then moves, inserts and
 * updates until its list equals the new one. A row's key, not its position, decides which rows are
 * the same.
 */
#include "ui/row_list_model.h"

#include <QSet>

namespace dorvika {

RowListModel::RowListModel(QString keyRole, QStringList roles, QObject *parent)
    : QAbstractListModel(parent)
    , _keyRole(std::move(keyRole))
    , _roles(std::move(roles))
{
}

QVariantMap RowListModel::get(int row) const
{
    return row >= 0 && row < _rows.size() ? _rows[row] : QVariantMap();
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_rows.size());
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    // Roles are numbered from Qt::UserRole in the order of _roles, the same numbering roleNames()
    // hands out.
    const int column = role - Qt::UserRole;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || column < 0 || column >= _roles.size())
        return {};
    return _rows[index.row()].value(_roles[column]);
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
    const int before = count();
    _removeGone(rows);

    QSet<QString> present;
    for (const QVariantMap &row : std::as_const(_rows))
        present.insert(_key(row));

    // Rows before i already match the new list. Example: A B C becoming C A D loses B first, then
    // C moves from 1 to 0, A stands at 1 and D is inserted at 2.
    for (int i = 0; i < rows.size();) {
        const QString key = _key(rows[i]);
        if (i < _rows.size() && _key(_rows[i]) == key) {
            _update(i, rows[i]);
            ++i;
            continue;
        }
        // A repeated key can be in `present` with no row left after i; the search then runs off
        // the end and the row is inserted.
        int from = i + 1;
        if (present.contains(key)) {
            while (from < _rows.size() && _key(_rows[from]) != key)
                ++from;
        }
        if (present.contains(key) && from < _rows.size()) {
            beginMoveRows({}, from, from, {}, i);
            _rows.move(from, i);
            endMoveRows();
            _update(i, rows[i]);
            ++i;
            continue;
        }
        // A run of new rows goes in with one insertion.
        int end = i;
        while (end + 1 < rows.size() && !present.contains(_key(rows[end + 1])))
            ++end;
        beginInsertRows({}, i, end);
        for (int j = i; j <= end; ++j) {
            _rows.insert(j, rows[j]);
            present.insert(_key(rows[j]));
        }
        endInsertRows();
        i = end + 1;
    }
    // Only repeated keys leave rows behind.
    if (_rows.size() > rows.size()) {
        // Example: A A becoming A; _removeGone() keeps both, and the second goes here.
        beginRemoveRows({}, int(rows.size()), count() - 1);
        _rows.resize(rows.size());
        endRemoveRows();
    }
    if (count() != before)
        Q_EMIT countChanged();
}

void RowListModel::_removeGone(const QList<QVariantMap> &rows)
{
    QSet<QString> kept;
    for (const QVariantMap &row : rows)
        kept.insert(_key(row));
    // Walks from the end, so that removing a run leaves the indexes still to be visited unchanged.
    for (int last = count() - 1; last >= 0;) {
        if (kept.contains(_key(_rows[last]))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.contains(_key(_rows[first - 1])))
            --first;
        beginRemoveRows({}, first, last);
        _rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
}

void RowListModel::_update(int row, const QVariantMap &values)
{
    // Equal values send no signal, so unchanged rows cause no rebinding.
    if (_rows[row] == values)
        return;
    _rows[row] = values;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at);
}

} // namespace dorvika
