#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// A list the screens show: rows of named values, one row per key. New rows are applied in place:
// a row whose values changed reports just that (a latency result does not reset a scrolled list or
// rebuild the other delegates); rows that came, went or moved are inserted, removed or moved. The
// work grows with the number of rows however many of them changed.
class RowListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // `keyRole` names the value that identifies a row; `roles` every value a row may hold.
    RowListModel(QString keyRole, QStringList roles, QObject *parent = nullptr);

    int count() const { return int(_rows.size()); }
    const QList<QVariantMap> &rows() const { return _rows; }
    // The row's values, for scripts; an empty map outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

    void setRows(const QList<QVariantMap> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Applying;

    QString _key(const QVariantMap &row) const { return row.value(_keyRole).toString(); }
    void _apply(const QList<QVariantMap> &rows, const QStringList &keys);
    void _update(int row, const QVariantMap &values);
    int _size() const;
    const QVariantMap &_at(int row) const;

    QString _keyRole;
    QStringList _roles;
    QList<QVariantMap> _rows;
    QStringList _keys; // of _rows
    const Applying *_applying = nullptr;
};

} // namespace dorvika
