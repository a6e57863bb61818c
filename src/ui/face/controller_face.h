#pragma once

#include "core/controller.h"
#include "ui/face/desktop_face.h"
#include "map/world_map.h"
#include "ui/face/row_list_model.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace dorvika {

// What the status line says of a failure: the message up to where a detail in Latin letters starts
// ("连接内核停了：Failed to start: …" reads "连接内核停了"); the whole message is in the details.
QString failureHeadline(const QString &message);

// A line as the lists show it: what a row holds; the roles are made from it when a view asks. The
// line is the book's own, which whoever holds the rows keeps, so that a long list copies none of its
// text; two rows show the same when their lines are equal.
struct LineRow
{
    const Line *line = nullptr;
    const City *city = nullptr;
    bool measured = false;
    std::optional<int> latency;

    bool operator==(const LineRow &other) const
    {
        return (line == other.line || *line == *other.line) && city == other.city && measured == other.measured &&
               latency == other.latency;
    }
};

} // namespace dorvika

// Moved as bytes when a long list of rows grows.
Q_DECLARE_TYPEINFO(dorvika::LineRow, Q_RELOCATABLE_TYPE);

namespace dorvika {

struct LineRowTraits
{
    QStringView key(const LineRow &row) const { return row.line->link; } // views the book's text
    QVariant value(const LineRow &row, int role) const;
};
using LineRowModel = RowsOf<LineRow, LineRowTraits>;

// The controller as the screens see it: the QML singleton AppController, which the application
// installs before the first screen is made, so that it is there for every screen. Everything is
// read through properties that notify with `changed()`, once per controller notification; the views
// are computed then and reused by every reader until the next one. Lists are models whose rows
// change in place.
//
//  - State: ready, loadFailed with loadFailureFile and loadFailureReason, notice (a message to show
//    once, "" when none; dismissNotice() clears it), onboarded, status
//    (TunnelStatus.*), message, link, connectedAt, resumeAt (Date or null), live, measuring,
//    coreVersion, missingCore (where to put the missing proxy core, "" while it is there), coreHelp (the
//    page on putting it there, "" when there is none), shortMessage (the status line's part of
//    message), lastFailure ({reason, at, lines: the core's last lines then} or null), log (this run's
//    log lines {time, source, line}), choice (text form: "auto", "country:JP", "city:jp-tokyo",
//    "line:<link>"), recent
//    (codes), chinaDirect, threatBlock, adBlock, signedIn, email, membership (map or null),
//    memberCentreHost, latency (link -> ms or null), revision (grows with every notification).
//  - Lists (models; `count`, `get(i)`): lines, countries, recentCountries, unplacedLines, subscriptions.
//  - Views: activeLine, target, focusLine, aiExitLine (line map or null), aiElsewhere (country name
//    or ""), pins (the map's pins), homeCamera (the home map card's camera), fullMapCamera (where the
//    full map opens).
//  - Views with arguments, invokables: citiesIn(countryCode), measured(link), latencyOf(link) (ms or
//    null), bestLatencyOf(links). A binding that calls only these does not follow changes by itself:
//    read `revision` in it too. (A place's lines reach the screens as RegionRows.)
//  - Operations end in "Async" and return a QmlTask (`.then(result => ...)`); none fails in QML, every
//    failure is the message the screen that asked shows. Operations without a value, connect requests
//    (chooseAsync, toggleAsync) and signInAsync resolve to "" or the message to show (a connect
//    outcome's message, a refused sign-in, "没有保存：…" for a change that could not be written);
//    importTextAsync, importFileAsync, importClipboardAsync and subscribeAsync to {added: number,
//    error: message or ""}; updateSubscriptionsAsync to "" or what failed; refreshAccountAsync and
//    refreshFeedAsync to {stored: bool, error: message or "", loginExpired: bool (the error says the
//    sign-in expired)}; openMemberCentreAsync and openCoreHelpAsync to whether the browser opened; trafficAsync to {rx, tx}
//    or null. Lines are named by their link, places by country code or city id, choices by their text
//    form.
//
// Rows: a line {name, link, feed, subscription (its address, "" for none), placedByHand, cityId, cityName,
// cityLabel, countryCode, countryName, measurable (a TCP handshake says something of it), measured,
// latency (ms or null)} ("" for a missing place); a subscription {address, name, lineCount, usage
// (its text, "" when the provider gave none), failure (why the last update failed, "" when it went
// through)}; a country {code, name, nameEn, flag,
// flagAlign}; a city {id, name, nameEn, label, countryCode, lat, lng}; the membership {planName,
// expiresAt (Date or null), expiryUnknown (the end is no date that can be shown), daysLeft (or null),
// expired, usedBytes, totalBytes (null when unknown), subscribeUrl}.
class ControllerFace : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AppController)
    QML_SINGLETON
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(QString loadFailureFile READ loadFailureFile NOTIFY changed)
    Q_PROPERTY(QString loadFailureReason READ loadFailureReason NOTIFY changed)
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY changed)
    Q_PROPERTY(int status READ status NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString shortMessage READ shortMessage NOTIFY changed)
    Q_PROPERTY(QVariant lastFailure READ lastFailure NOTIFY changed)
    Q_PROPERTY(QAbstractListModel *log READ log NOTIFY logChanged)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QVariant connectedAt READ connectedAt NOTIFY changed)
    Q_PROPERTY(QVariant resumeAt READ resumeAt NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
    Q_PROPERTY(QString coreVersion READ coreVersion NOTIFY changed)
    Q_PROPERTY(QString missingCore READ missingCore NOTIFY changed)
    Q_PROPERTY(QString coreHelp READ coreHelp NOTIFY changed)
    Q_PROPERTY(QString choice READ choice NOTIFY changed)
    Q_PROPERTY(QStringList recent READ recent NOTIFY changed)
    Q_PROPERTY(bool chinaDirect READ chinaDirect NOTIFY changed)
    Q_PROPERTY(bool threatBlock READ threatBlock NOTIFY changed)
    Q_PROPERTY(bool adBlock READ adBlock NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QVariant membership READ membership NOTIFY changed)
    Q_PROPERTY(QString memberCentreHost READ memberCentreHost NOTIFY changed)
    Q_PROPERTY(QVariantMap latency READ latency NOTIFY changed)
    Q_PROPERTY(dorvika::RowListModel *lines READ lines CONSTANT)
    Q_PROPERTY(dorvika::RowListModel *countries READ countries CONSTANT)
    Q_PROPERTY(dorvika::RowListModel *recentCountries READ recentCountries CONSTANT)
    Q_PROPERTY(dorvika::RowListModel *unplacedLines READ unplacedLines CONSTANT)
    Q_PROPERTY(dorvika::RowListModel *subscriptions READ subscriptions CONSTANT)
    Q_PROPERTY(QVariant activeLine READ activeLine NOTIFY changed)
    Q_PROPERTY(QVariant target READ target NOTIFY changed)
    Q_PROPERTY(QVariant focusLine READ focusLine NOTIFY changed)
    Q_PROPERTY(QVariant aiExitLine READ aiExitLine NOTIFY changed)
    Q_PROPERTY(QString aiElsewhere READ aiElsewhere NOTIFY changed)
    Q_PROPERTY(QList<dorvika::MapPin> pins READ pins NOTIFY changed)
    Q_PROPERTY(dorvika::MapCamera homeCamera READ homeCamera NOTIFY changed)
    Q_PROPERTY(dorvika::MapCamera fullMapCamera READ fullMapCamera NOTIFY changed)

public:
    // Takes the controller; the face goes with it.
    explicit ControllerFace(std::unique_ptr<AppController> controller, QObject *parent = nullptr);
    ~ControllerFace() override;

    // What QML reads as AppController (and its desktop as DesktopLife): the face installed last.
    // Installed before the first component of an engine is made; C++ keeps ownership.
    static void install(ControllerFace *face);
    static ControllerFace *create(QQmlEngine *, QJSEngine *);

    AppController &controller() const { return *_controller; }
    // The desktop life as the screens see it; always there, without a life until setDesktop.
    DesktopFace *desktop() const { return _desktop.get(); }
    // Gives the face its desktop life (made over this face's controller).
    void setDesktop(std::unique_ptr<DesktopLife> life);

    // What replaceController hands back: the controller replaced and its desktop life, disposed (they
    // notify nobody); operations still running on them end quietly while the caller keeps them.
    struct Replaced
    {
        std::unique_ptr<AppController> controller;
        std::unique_ptr<DesktopLife> life; // goes before the controller it watches
    };
    // Puts controller in the place of the present one, without a desktop life; the views follow at
    // once. The QML tests give each test a controller of its own this way.
    Replaced replaceController(std::unique_ptr<AppController> controller);

    bool ready() const { return _controller->ready(); }
    bool loadFailed() const { return _controller->loadFailure().has_value(); }
    QString loadFailureFile() const;
    QString loadFailureReason() const;
    QString notice() const { return _controller->notice().value_or(QString()); }
    int revision() const { return _revision; }
    bool onboarded() const;
    int status() const;
    QString message() const;
    QString shortMessage() const { return failureHeadline(message()); }
    QVariant lastFailure() const;
    QAbstractListModel *log() const { return &_controller->vpn().log(); }
    QString link() const;
    QVariant connectedAt() const;
    QVariant resumeAt() const;
    bool live() const { return _controller->live(); }
    bool measuring() const { return _controller->measuring(); }
    QString coreVersion() const { return _controller->coreVersion(); }
    QString missingCore() const;
    QString coreHelp() const { return _controller->vpn().coreHelp(); }
    QString choice() const;
    QStringList recent() const;
    bool chinaDirect() const;
    bool threatBlock() const;
    bool adBlock() const;
    bool signedIn() const;
    QString email() const;
    QVariant membership() const { return _view.membership; }
    QString memberCentreHost() const;
    QVariantMap latency() const;
    RowListModel *lines() const { return _lines; }
    RowListModel *countries() const { return _countries; }
    RowListModel *recentCountries() const { return _recentCountries; }
    RowListModel *unplacedLines() const { return _unplacedLines; }
    RowListModel *subscriptions() const { return _subscriptions; }
    QVariant activeLine() const { return _view.activeLine; }
    QVariant target() const { return _view.target; }
    QVariant focusLine() const { return _view.focusLine; }
    QVariant aiExitLine() const { return _view.aiExitLine; }
    QString aiElsewhere() const { return _view.aiElsewhere; }
    QList<MapPin> pins() const { return _view.pins; }
    MapCamera homeCamera() const { return _view.homeCamera; }
    MapCamera fullMapCamera() const { return _view.fullMapCamera; }

    Q_INVOKABLE QVariantList citiesIn(const QString &countryCode) const;
    Q_INVOKABLE bool measured(const QString &link) const;
    Q_INVOKABLE QVariant latencyOf(const QString &link) const;
    Q_INVOKABLE QVariant bestLatencyOf(const QStringList &links) const;

    // The whole catalogue of cities in catalogue order; a country by its code (or null); the Chinese
    // name of the city recognised from a line's name ("" when none is).
    Q_INVOKABLE QVariantList catalogueCities() const;
    Q_INVOKABLE QVariant countryOf(const QString &code) const;
    Q_INVOKABLE QString recognisedCityName(const QString &lineName) const;
    // How a line runs: {protocol, transport, security, host, port}, or null for a link the desktop
    // cannot use.
    Q_INVOKABLE QVariant lineFacts(const QString &link) const;

    // The log as text, one line each, for the clipboard; clearing it keeps the last failure.
    Q_INVOKABLE QString logText() const { return _controller->vpn().log().text(); }
    Q_INVOKABLE void clearLog() { _controller->vpn().log().clear(); }

    // What the requesting screen shows for a connect request's outcome; "" for started.

    // Runs the start sequence without waiting for it; after a failed load it tries again.
    Q_INVOKABLE void start();
    // The user has read the notice: it is cleared.
    Q_INVOKABLE void dismissNotice() { _controller->dismissNotice(); }
    // Stops the tunnel and the core (the platform controller's shutdown); resolves when done.
    Q_INVOKABLE QCoro::QmlTask shutdownAsync();
    Q_INVOKABLE QCoro::QmlTask chooseAsync(const QString &choice);
    Q_INVOKABLE QCoro::QmlTask toggleAsync();
    Q_INVOKABLE QCoro::QmlTask disconnectAsync();
    Q_INVOKABLE QCoro::QmlTask pauseAsync(int minutes);
    Q_INVOKABLE QCoro::QmlTask measureAsync();
    Q_INVOKABLE QCoro::QmlTask importTextAsync(const QString &text);
    // A text file of links, a subscription body or a picture of a code (a local file URL).
    Q_INVOKABLE QCoro::QmlTask importFileAsync(const QUrl &file);
    // The links on the clipboard, else those of the code in a picture there.
    Q_INVOKABLE QCoro::QmlTask importClipboardAsync();
    Q_INVOKABLE QCoro::QmlTask subscribeAsync(const QString &address);
    Q_INVOKABLE QCoro::QmlTask updateSubscriptionAsync(const QString &address);
    Q_INVOKABLE QCoro::QmlTask updateSubscriptionsAsync();
    Q_INVOKABLE QCoro::QmlTask renameSubscriptionAsync(const QString &address, const QString &name);
    Q_INVOKABLE QCoro::QmlTask removeSubscriptionAsync(const QString &address);
    Q_INVOKABLE QCoro::QmlTask removeAsync(const QString &link);
    Q_INVOKABLE QCoro::QmlTask renameAsync(const QString &link, const QString &name);
    // An empty city id clears the hand placement.
    Q_INVOKABLE QCoro::QmlTask placeAsync(const QString &link, const QString &cityId);
    Q_INVOKABLE QCoro::QmlTask signInAsync(const QString &email, const QString &password, bool registerAccount);
    Q_INVOKABLE QCoro::QmlTask signOutAsync();
    Q_INVOKABLE QCoro::QmlTask refreshAccountAsync();
    Q_INVOKABLE QCoro::QmlTask refreshFeedAsync();
    Q_INVOKABLE QCoro::QmlTask setChinaDirectAsync(bool value);
    Q_INVOKABLE QCoro::QmlTask setThreatBlockAsync(bool value);
    Q_INVOKABLE QCoro::QmlTask setAdBlockAsync(bool value);
    Q_INVOKABLE QCoro::QmlTask finishOnboardingAsync();
    Q_INVOKABLE QCoro::QmlTask openMemberCentreAsync();
    Q_INVOKABLE QCoro::QmlTask openCoreHelpAsync();
    Q_INVOKABLE QCoro::QmlTask trafficAsync();

Q_SIGNALS:
    void changed();
    // Another controller's log is shown (a test's controller replaced the one before).
    void logChanged();

private:
    // The views of one notification.
    struct View
    {
        QVariant membership;
        QVariant activeLine;
        QVariant target;
        QVariant focusLine;
        QVariant aiExitLine;
        QString aiElsewhere;
        QList<MapPin> pins;
        MapCamera homeCamera;
        MapCamera fullMapCamera;
    };

    void _refresh();
    LineRow _lineRow(const Line &line, const City *city) const;
    QVariantMap _lineValues(const Line &line) const;
    QVariant _optionalLine(const std::optional<Line> &line) const;

    std::unique_ptr<AppController> _controller;
    std::unique_ptr<DesktopFace> _desktop; // goes before the controller it watches
    LineRowModel *_lines;
    MapRowModel *_countries;
    MapRowModel *_recentCountries;
    LineRowModel *_unplacedLines;
    MapRowModel *_subscriptions;
    View _view;
    // What the line rows were made of: shared with the controller's own while neither changed. The rows
    // point into these lines.
    struct RowsSource
    {
        QList<Line> lines;
        LatencyTable latency;
    };
    RowsSource _rowsMadeOf;
    int _revision = 0;
};

// The home map card's camera: on the live city with a span of 40, else on the focus line's city with
// 48, the city a little above the middle (clear of the connect panel); the default view without one.
MapCamera homeCameraFor(const City *liveCity, const City *focusCity);
// Where the full map opens: on the active line's city, else the target's, 8 degrees above the middle,
// span 70; the default view without one.
MapCamera fullMapCameraFor(const City *city);

// Registers what the face's operations hand to QML (QCoro's QmlTask); once, before the first engine.
void registerControllerFaceTypes();

} // namespace dorvika
