/*
 * Numbers a model's roles, reads a row back by role name through data(), and counts marked
 * positions with a Fenwick tree.
 */
#include "ui/face/row_list_model.h"

namespace dorvika {

RowListModel::RowListModel(const QStringList &roles, QObject *parent)
    : QAbstractListModel(parent)
{
    // Roles are numbered in list order, so data() gets a role's position back by subtracting
    // Qt::UserRole.
    for (qsizetype i = 0; i < roles.size(); ++i)
        _roleNames.insert(Qt::UserRole + int(i), roles[i].toUtf8());
}

QVariantMap RowListModel::get(int row) const
{
    QVariantMap values;
    if (row < 0 || row >= rowCount())
        return values;
    const QModelIndex at = index(row);
    for (auto it = _roleNames.cbegin(); it != _roleNames.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(at, it.key()));
    return values;
}

QHash<int, QByteArray> RowListModel::roleNames() const
{
    return _roleNames;
}

// Position p is kept in slot p + 1, as index 0 has no lowest set bit to step by.
RowMarks::RowMarks(qsizetype size)
    : _tree(size_t(size) + 1, 0)
{
}

void RowMarks::mark(qsizetype at)
{
    // Steps up by the lowest set bit: with 8 positions, marking 2 raises slots 3, 4 and 8.
    for (size_t i = size_t(at) + 1; i < _tree.size(); i += i & (~i + 1))
        ++_tree[i];
}

int RowMarks::before(qsizetype end) const
{
    int count = 0;
    // Drops the lowest set bit each time: before(7) adds slots 7, 6 and 4, covering positions 6,
    // 4-5 and 0-3.
    for (size_t i = size_t(end); i > 0; i -= i & (~i + 1))
        count += _tree[i];
    return count;
}

} // namespace dorvika
