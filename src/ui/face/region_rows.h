#pragma once

#include "core/controller.h"
#include "ui/face/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

class ControllerFace;

// The regions screen's rows in three groups and the message under them. A row is a map:
//   key       unique within its group ("auto", "country:JP", "fastest:JP", "city:jp-tokyo",
//             "line:<link>", "unplaced:<link>")
//   kind      "auto" | "country" | "fastest" | "city" | "line" | "unplaced"
//   icon      the leading icon's name, or "" when a flag badge leads
//   country   {code, name, flagAlign} for a flag badge, null for the "?" badge (unplaced lines)
//   title, subtitle (text or null), latency (ms or null), measured, measurable (false when none of
//             its lines can be timed), highlight, tall
//   expandable, expanded   a country that opens instead of connecting (a chevron, no latency)
//   code      the country's code for expandable rows
//   choice    the text form of what a tap chooses ("" for expandable rows)
struct RegionRowSet
{
    QList<QVariantMap> smart;  // "智能选择", only while not searching
    QList<QVariantMap> places; // under "选择位置"
    QList<QVariantMap> others; // under "其他线路"
    QString message;           // "" for none
};

// `flipped`: the countries whose expansion the user toggled away from its default.
RegionRowSet regionRowsFor(const AppController &controller, const QString &searchText,
                           const QSet<QString> &flipped);

// The countries expanded by default: those of the active line's and of the target line's place.
QSet<QString> countriesInUse(const AppController &controller);

// One regions screen's rows as QML sees them: its search text and expansions live here for as long
// as the screen does; the rows follow every controller notification and change in place. The three
// groups come as one list for one virtualised view: each row also holds
//   group     "smart" | "places" | "others"
//   first, last   whether it opens or closes its group's card
class RegionRows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(dorvika::ControllerFace *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(dorvika::RowListModel *rows READ rows CONSTANT)

public:
    explicit RegionRows(QObject *parent = nullptr);

    ControllerFace *controller() const { return _controller; }
    void setController(ControllerFace *controller);
    QString searchText() const { return _searchText; }
    void setSearchText(const QString &text);
    QString message() const { return _message; }
    RowListModel *rows() const { return _rows; }

    // Opens or closes a country against its default.
    Q_INVOKABLE void toggle(const QString &countryCode);

Q_SIGNALS:
    void controllerChanged();
    void searchTextChanged();
    void messageChanged();

private:
    void _rebuild();

    QPointer<ControllerFace> _controller;
    QMetaObject::Connection _subscription;
    QString _searchText;
    QSet<QString> _flipped;
    QString _message;
    RowListModel *_rows;
};

} // namespace dorvika
