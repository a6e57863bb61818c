#pragma once

#include "core/controller.h"
#include "ui/face/row_list_model.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

class ControllerFace;

// One row of the regions screen. QML reads it through these roles:
//   key       unique within its group ("auto", "country:JP", "fastest:JP", "city:jp-tokyo",
//             "line:<link>", "unplaced:<link>")
//   kind      "auto" | "country" | "fastest" | "city" | "line" | "unplaced"
//   icon      the leading icon's name, or "" when a flag badge leads
//   country   {code, name, flagAlign} for a flag badge, null for the "?" badge (unplaced lines)
//   title, subtitle (text or null), latency (ms or null), measured, measurable (false when none of
//             its lines can be timed), highlight, tall
//   expandable, expanded   a country that opens instead of connecting (a chevron, no latency)
//   code      the country's code for country rows
//   choice    the text form of what a tap chooses ("" for expandable rows)
//   level     how far it steps in: 1 under its country, 2 under its city
//   group     "smart" | "places" | "others"
//   first, last   whether it opens or closes its group's card
// A long book makes as many rows as lines, so a row holds only what differs between rows; the
// rest (its key, icon, badge, choice) is made when a view asks for it.

// A line row's line. It points into the book's views, which whoever holds the rows keeps, so that a
// long list copies none of the lines' text; two rows show the same when the link and name are equal.
struct RowLine
{
    const Line *line = nullptr;

    bool operator==(const RowLine &other) const
    {
        return line == other.line ||
               (line && other.line && line->link == other.line->link && line->name == other.line->name);
    }
};

struct RegionRow
{
    enum class Kind : quint8 { automatic, country, fastest, city, line, unplaced };
    enum class Group : quint8 { smart, places, others };

    Kind kind = Kind::automatic;
    Group group = Group::smart;
    quint8 level = 0;
    bool first = false;
    bool last = false;
    bool measured = false;
    bool measurable = true;
    bool highlight = false;
    bool tall = false;
    bool expandable = false;
    bool expanded = false;
    std::optional<int> latency;
    QString title; // "" for a line's row: its line's name
    std::optional<QString> subtitle;
    RowLine line;                     // of a line's row
    const City *city = nullptr;       // of a city's row
    const Country *country = nullptr; // of a country's row and its fastest server's

    bool operator==(const RegionRow &) const = default;
};

} // namespace dorvika

// Moved as bytes when a long list of rows grows.
Q_DECLARE_TYPEINFO(dorvika::RegionRow, Q_RELOCATABLE_TYPE);

namespace dorvika {

// The regions screen's rows in three groups and the message under them.
struct RegionRowSet
{
    std::shared_ptr<const AppController::BookViews> views; // what the line rows point into
    QList<RegionRow> smart;  // "智能选择", only while not searching
    QList<RegionRow> places; // under "选择位置"
    QList<RegionRow> others; // under "其他线路"
    QString message;         // "" for none
};

// A row's values by role, as QML gets them.
QVariantMap valuesOf(const RegionRow &row);

// The line's link, the country's code, the city's id; "" for 智能选择.
const QString &refOf(const RegionRow &row);

struct RegionRowTraits
{
    // Views the catalogue's or the row's line's text: nothing is copied for a long list.
    std::pair<int, QStringView> key(const RegionRow &row) const { return {int(row.kind), refOf(row)}; }
    QVariant value(const RegionRow &row, int role) const;
};
using RegionRowModel = RowsOf<RegionRow, RegionRowTraits>;

// The unplaced lines' names in lower case for the search: made at the first keystroke over a book
// and kept for the keystrokes after it. They stand one after another in one text, so that a
// keystroke over a long book reads them in one sweep rather than from a hundred thousand places.
class LoweredNames
{
public:
    // Readies `lines`' names, in their order, for at().
    void follow(const QList<Line> &lines);
    // The ith name lowered.
    QStringView at(qsizetype i) const { return QStringView(_text).sliced(_starts[i], _starts[i + 1] - _starts[i]); }

private:
    QList<Line> _lines; // shared with the book's unplaced lines while they are unchanged
    QString _text;
    QList<qsizetype> _starts; // of each name in _text, then its end
};

// `flipped`: the countries whose expansion the user toggled away from its default; `lowered`, when
// given, keeps the unplaced lines' lowered names from one search to the next.
RegionRowSet regionRowsFor(const AppController &controller, const QString &searchText,
                           const QSet<QString> &flipped, LoweredNames *lowered = nullptr);

// The countries expanded by default: those of the active line's and of the target line's place.
QSet<QString> countriesInUse(const AppController &controller);

// One regions screen's rows as QML sees them: its search text and expansions live here for as long
// as the screen does; the rows follow every controller notification and change in place. The three
// groups come as one list for one virtualised view.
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
    RegionRowModel *rows() const { return _rows; }

    // Opens or closes a country against its default.
    Q_INVOKABLE void toggle(const QString &countryCode);

Q_SIGNALS:
    void controllerChanged();
    void searchTextChanged();
    void messageChanged();

private:
    // What the rows are made of besides the search and the expansions.
    struct Source
    {
        QList<Line> lines; // shared with the book's while it is unchanged; so is the latency table
        LatencyTable latency;
        QString connectedLink;
        QSet<QString> inUse;

        static Source of(const AppController &controller);
        bool operator==(const Source &other) const;
    };

    void _follow();
    void _rebuild();

    QPointer<ControllerFace> _controller;
    QMetaObject::Connection _subscription;
    QString _searchText;
    QSet<QString> _flipped;
    Source _madeOf;
    std::shared_ptr<const AppController::BookViews> _views; // what the rows' lines point into
    LoweredNames _lowered; // while searching
    QString _message;
    RegionRowModel *_rows;
};

} // namespace dorvika
