#pragma once

#include "core/account_api.h"
#include "core/line_feed.h"
#include "core/tunnel_plan.h"
#include "core/vpn.h"
#include "model/account.h"
#include "model/choice.h"
#include "model/lines.h"
#include "model/places.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace dorvika {

// The answer to every connect request.
enum class ConnectOutcome { started, noLine, denied };

QString toString(ConnectOutcome outcome); // "ConnectOutcome.noLine"
// The message the requesting screen shows; empty for started.
QString outcomeMessage(ConnectOutcome outcome);

// QML names of the enumerations (QML reaches only capitalised values). The numbers are those of the
// C++ enumerations, so `controller.status === TunnelStatus.Connected` and
// `outcome === ConnectOutcome.NoLine` compare as expected.
namespace qml {
class TunnelStatus
{
    Q_GADGET
public:
    enum Value { Disconnected, Connecting, Connected, Paused };
    Q_ENUM(Value)
};
class ConnectOutcome
{
    Q_GADGET
public:
    enum Value { Started, NoLine, Denied };
    Q_ENUM(Value)
};
} // namespace qml

// What the controller is given besides the platform controller; tests point it at loopback servers
// and shorten the waits.
struct ControllerOptions
{
    PanelApi panel = PanelApi::fromSettings();
    std::optional<FeedConfig> feedConfig = FeedConfig::fromSettings(); // none: no public feed
    QString memberCentreUrl = defaultMemberCentreUrl();
    std::chrono::milliseconds probeTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds feedTimeout = std::chrono::seconds(8);

    static QString defaultMemberCentreUrl(); // the build's member-centre address
};

class BookWriter;

// The one object every screen talks to: owns the line book, the latest tunnel state, the latency
// table and the membership; runs the connect flow and the line, feed and account operations.
//
// C++ API: the operations under their own names, as QCoro tasks; the views return model values.
//
// QML API (register with registerControllerQmlTypes):
//  - State is read through properties that all notify with `changed()`:
//      ready, onboarded, status (TunnelStatus.*), message, link, connectedAt, resumeAt (Date or null),
//      live, measuring, coreVersion, choice (text form: "auto", "country:JP", "city:jp-tokyo",
//      "line:<link>"), recent (codes), chinaDirect, threatBlock, adBlock, signedIn, email,
//      membership (map or null), memberCentreHost, lines (list of line maps), latency (link -> ms or null),
//      revision (grows with every notification).
//  - Views without arguments are properties as well, computed afresh at each read, so bindings follow
//    them: countries, recentCountries (country maps), unplacedLines (line maps), activeLine, target,
//    focusLine, aiExitLine (line map or null), aiElsewhere (country name or "").
//  - Views with arguments are invokables: citiesIn(countryCode), linesInCountry(countryCode),
//    linesInCity(cityId), measured(link), latencyOf(link) (ms or null), bestLatencyOf(links) (ms or null).
//    A binding that calls only these does not follow changes by itself: read `revision` in it too.
//  - Operations are the invokables ending in "Async"; each returns a QmlTask (`.then(result => ...)`).
//    Connect requests resolve to a ConnectOutcome value; toggleAsync to one or null. signInAsync
//    resolves to "" or the message to show; refreshAccountAsync and refreshFeedAsync to
//    {stored: bool, error: message or ""}; importTextAsync to the number of lines added;
//    openMemberCentreAsync to whether the browser opened; trafficAsync to {rx, tx} or null.
//    Lines are named by their link, places by country code or city id, choices by their text form.
//
// Maps: a line {name, link, feed, placedByHand, cityId, cityName, cityLabel, countryCode, countryName,
// measured, latency (ms or null)} ("" for a missing place); a country {code, name, nameEn, flag,
// flagAlign}; a city {id, name, nameEn, label, countryCode, lat, lng}; the membership {planName,
// expiresAt (Date or null), daysLeft (or null), expired, usedBytes, totalBytes, subscribeUrl}.
class AppController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool onboarded READ onboarded NOTIFY changed)
    Q_PROPERTY(int status READ statusValue NOTIFY changed)
    Q_PROPERTY(QString message READ messageText NOTIFY changed)
    Q_PROPERTY(QString link READ linkText NOTIFY changed)
    Q_PROPERTY(QVariant connectedAt READ connectedAtValue NOTIFY changed)
    Q_PROPERTY(QVariant resumeAt READ resumeAtValue NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool measuring READ measuring NOTIFY changed)
    Q_PROPERTY(QString coreVersion READ coreVersion NOTIFY changed)
    Q_PROPERTY(QString choice READ choiceText NOTIFY changed)
    Q_PROPERTY(QStringList recent READ recentCodes NOTIFY changed)
    Q_PROPERTY(bool chinaDirect READ chinaDirect NOTIFY changed)
    Q_PROPERTY(bool threatBlock READ threatBlock NOTIFY changed)
    Q_PROPERTY(bool adBlock READ adBlock NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QVariant membership READ membershipValue NOTIFY changed)
    Q_PROPERTY(QString memberCentreHost READ memberCentreHost CONSTANT)
    Q_PROPERTY(QVariantList lines READ lineMaps NOTIFY changed)
    Q_PROPERTY(QVariantMap latency READ latencyMap NOTIFY changed)
    Q_PROPERTY(QVariantList countries READ countryMaps NOTIFY changed)
    Q_PROPERTY(QVariantList recentCountries READ recentCountryMaps NOTIFY changed)
    Q_PROPERTY(QVariantList unplacedLines READ unplacedLineMaps NOTIFY changed)
    Q_PROPERTY(QVariant activeLine READ activeLineValue NOTIFY changed)
    Q_PROPERTY(QVariant target READ targetValue NOTIFY changed)
    Q_PROPERTY(QVariant focusLine READ focusLineValue NOTIFY changed)
    Q_PROPERTY(QVariant aiExitLine READ aiExitLineValue NOTIFY changed)
    Q_PROPERTY(QString aiElsewhere READ aiElsewhereText NOTIFY changed)

public:
    explicit AppController(std::unique_ptr<Vpn> vpn, ControllerOptions options = {}, QObject *parent = nullptr);
    ~AppController() override;

    // ---- state ----
    Vpn &vpn() const { return *_vpn; }
    const LineBook &book() const { return _book; }
    const TunnelState &state() const { return _state; }
    const LatencyTable &latency() const { return _latency; }
    bool measuring() const { return _measuring; }
    bool ready() const { return _ready; }
    bool disposed() const { return _disposed; }
    QString coreVersion() const { return _coreVersion; }
    const std::optional<Membership> &membership() const { return _membership; }
    const std::optional<FeedConfig> &feedConfig() const { return _options.feedConfig; }
    const PanelApi &panel() const { return _options.panel; }

    // ---- start-up and end ----
    // The whole start sequence: load, refresh the delivered lines, the hand-off's connect, measure.
    QCoro::Task<> start();
    // Its first part alone: subscribe to the tunnel states, read the book (adding the hand-off's
    // lines), ask the core version, become ready. For tools that must not touch the network.
    QCoro::Task<> load();
    void dispose();

    // ---- connect flow ----
    std::optional<TunnelPlan> planFor(const Choice &choice) const;
    QCoro::Task<ConnectOutcome> choose(Choice choice);
    QCoro::Task<ConnectOutcome> _connect();
    QCoro::Task<std::optional<ConnectOutcome>> toggle();
    QCoro::Task<> disconnect();
    QCoro::Task<> pause(int minutes);
    QCoro::Task<> measure();
    bool measured(const Line &line) const;
    std::optional<int> latencyOf(const Line &line) const;
    std::optional<int> bestLatencyOf(const QList<Line> &lines) const;

    // ---- lines, feed and account ----
    QCoro::Task<int> importText(QString text);
    QCoro::Task<> remove(Line line);
    QCoro::Task<> rename(Line line, QString name);
    QCoro::Task<> place(Line line, std::optional<QString> cityId);
    QCoro::Task<> signIn(QString email, QString password, bool registerAccount);
    QCoro::Task<> signOut();
    QCoro::Task<bool> refreshAccount();
    QCoro::Task<bool> refreshFeed(std::optional<FeedConfig> config = std::nullopt);
    QCoro::Task<> setChinaDirect(bool value);
    QCoro::Task<> setThreatBlock(bool value);
    QCoro::Task<> setAdBlock(bool value);
    QCoro::Task<> finishOnboarding();
    QCoro::Task<bool> openMemberCentre();

    // ---- derived views ----
    QList<const Country *> countries() const;
    QList<const City *> citiesIn(const Country &country) const;
    QList<Line> linesInCountry(const Country &country) const;
    QList<Line> linesInCity(const City &city) const;
    QList<const Country *> recentCountries() const;
    std::optional<Line> activeLine() const;
    std::optional<Line> target() const;
    std::optional<Line> focusLine() const;
    std::optional<Line> aiExitLine() const;
    std::optional<QString> aiElsewhere() const;
    QList<Line> unplacedLines() const;
    bool live() const;

    // ---- internal steps ----
    void _notify();
    QCoro::Task<> _save(LineBook book);

    // ---- QML ----
    int revision() const { return _revision; }
    bool onboarded() const { return _book.onboarded; }
    int statusValue() const { return int(_state.status); }
    QString messageText() const { return _state.message.value_or(QString()); }
    QString linkText() const { return _state.link.value_or(QString()); }
    QVariant connectedAtValue() const;
    QVariant resumeAtValue() const;
    QString choiceText() const { return encodeChoice(_book.choice); }
    QStringList recentCodes() const { return _book.recent; }
    bool chinaDirect() const { return _book.chinaDirect; }
    bool threatBlock() const { return _book.threatBlock; }
    bool adBlock() const { return _book.adBlock; }
    bool signedIn() const { return _book.account.has_value(); }
    QString email() const { return _book.account ? _book.account->email : QString(); }
    QVariant membershipValue() const;
    QString memberCentreHost() const;
    QVariantList lineMaps() const;
    QVariantMap latencyMap() const;
    QVariantList countryMaps() const;
    QVariantList recentCountryMaps() const;
    QVariantList unplacedLineMaps() const;
    QVariant activeLineValue() const;
    QVariant targetValue() const;
    QVariant focusLineValue() const;
    QVariant aiExitLineValue() const;
    QString aiElsewhereText() const { return aiElsewhere().value_or(QString()); }

    Q_INVOKABLE QVariantList citiesIn(const QString &countryCode) const;
    Q_INVOKABLE QVariantList linesInCountry(const QString &countryCode) const;
    Q_INVOKABLE QVariantList linesInCity(const QString &cityId) const;
    Q_INVOKABLE bool measured(const QString &link) const;
    Q_INVOKABLE QVariant latencyOf(const QString &link) const;
    Q_INVOKABLE QVariant bestLatencyOf(const QStringList &links) const;

    Q_INVOKABLE QCoro::QmlTask chooseAsync(const QString &choice);
    Q_INVOKABLE QCoro::QmlTask toggleAsync();
    Q_INVOKABLE QCoro::QmlTask disconnectAsync();
    Q_INVOKABLE QCoro::QmlTask pauseAsync(int minutes);
    Q_INVOKABLE QCoro::QmlTask measureAsync();
    Q_INVOKABLE QCoro::QmlTask importTextAsync(const QString &text);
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
    Q_INVOKABLE QCoro::QmlTask trafficAsync();

Q_SIGNALS:
    // Anything the screens read may have changed.
    void changed();

private:
    QCoro::Task<> _switch(LineBook book);
    std::optional<Line> _lineByLink(const QString &link) const;
    QVariantMap _lineMap(const Line &line) const;
    QVariant _optionalLine(const std::optional<Line> &line) const;

    std::unique_ptr<Vpn> _vpn;
    ControllerOptions _options;
    LineBook _book = LineBook::empty();
    TunnelState _state = TunnelState::disconnected();
    LatencyTable _latency;
    bool _measuring = false;
    bool _ready = false;
    bool _disposed = false;
    QString _coreVersion;
    std::optional<Membership> _membership;
    QPointer<QObject> _stateSubscription; // deleting it ends the subscription
    BookWriter *_writer;
    DebugHandoff _handoff;
    int _handoffBookSize = 0;
    int _revision = 0;
};

// Registers the controller's QML types under `uri` (1.0): AppController (made in C++ only), the
// TunnelStatus and ConnectOutcome enumerations, and QCoro's QmlTask.
void registerControllerQmlTypes(const char *uri);

} // namespace dorvika
