#pragma once

#include "core/account_api.h"
#include "core/line_feed.h"
#include "core/subscriptions.h"
#include "core/tunnel_plan.h"
#include "core/vpn.h"
#include "model/account.h"
#include "model/choice.h"
#include "model/lines.h"
#include "model/places.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace dorvika {

// The answer to every connect request.
enum class ConnectOutcome { started, noLine, denied };

QString toString(ConnectOutcome outcome); // "ConnectOutcome.noLine"
// The message the requesting screen shows; empty for started.
QString outcomeMessage(ConnectOutcome outcome);
// What the screen that asked shows for a failed operation: the message of a failure meant for the user
// (a refused sign-in, a change that was not saved), else the failure's own text.
QString failureMessage(const std::exception &error);

// What the controller is given besides the platform controller; tests point it at loopback servers
// and shorten the waits.
struct ControllerOptions
{
    PanelApi panel = PanelApi::fromSettings();
    std::optional<FeedConfig> feedConfig = FeedConfig::fromSettings(); // none: no public feed
    QString memberCentreUrl = defaultMemberCentreUrl();
    std::chrono::milliseconds probeTimeout = std::chrono::seconds(3);
    std::chrono::milliseconds feedTimeout = std::chrono::seconds(8);
    std::chrono::milliseconds subscriptionTimeout = std::chrono::seconds(12);
    // The certificate authorities subscriptions are checked against; none: the system's. A private
    // panel's authority (a test or try-out run) stands in for them as for the panel.
    std::optional<QList<QSslCertificate>> subscriptionAuthorities = PanelApi::fromSettings().authorities;
    // Work started and not waited for: measuring new lines, the public feed after signing out. A caller
    // that ends with its command (the CLI) turns it off, since it would still be on the network at exit.
    bool followUps = true;

    static QString defaultMemberCentreUrl(); // the build's member-centre address
};

class BookWriter;

// Why the saved book could not be read: the file and the reason, for the user.
struct BookLoadFailure
{
    QString file;   // empty when the platform controller does not name it
    QString reason;

    bool operator==(const BookLoadFailure &) const = default;
};

// The one object every screen talks to: owns the line book, the latest tunnel state, the latency
// table and the membership; runs the connect flow and the line, feed and account operations. Every
// change of anything the screens read is announced by `changed()`. The operations are QCoro tasks;
// the views return model values and are computed afresh at each call. The screens reach it through
// its QML face in the UI layer.
class AppController : public QObject
{
    Q_OBJECT

public:
    explicit AppController(std::unique_ptr<Vpn> vpn, ControllerOptions options = {}, QObject *parent = nullptr);
    ~AppController() override;

    // ---- state ----
    Vpn &vpn() const { return *_vpn; }
    // outcomeMessage(), with the platform controller's own reason for a refused preparation.
    QString outcomeMessage(ConnectOutcome outcome) const;
    const LineBook &book() const { return _book; }
    const TunnelState &state() const { return _state; }
    const LatencyTable &latency() const { return _latency; }
    bool measuring() const { return _measuring; }
    bool ready() const { return _ready; }
    bool disposed() const { return _disposed; }
    // Set while the saved book cannot be read: nothing is shown or written until a start succeeds.
    const std::optional<BookLoadFailure> &loadFailure() const { return _loadFailure; }
    // A message the user is shown once, or none: the saved lines could not be read and were copied
    // aside (the message names the copy), or the saved sign-in cannot be opened any more.
    const std::optional<QString> &notice() const { return _notice; }
    QString coreVersion() const { return _coreVersion; }
    const std::optional<Membership> &membership() const { return _membership; }
    const std::optional<FeedConfig> &feedConfig() const { return _options.feedConfig; }
    const PanelApi &panel() const { return _options.panel; }
    const QString &memberCentreUrl() const { return _options.memberCentreUrl; }

    // ---- start-up and end ----
    // The whole start sequence: load, refresh the delivered lines, the hand-off's connect, measure.
    QCoro::Task<> start();
    // Its first part alone: subscribe to the tunnel states, read the book (adding the hand-off's
    // lines), ask the core version, become ready. For tools that must not touch the network. When
    // the book cannot be read it records `loadFailure` and stays not ready; calling it again retries.
    QCoro::Task<> load();
    void dispose();
    // The user has read the notice.
    void dismissNotice();

    // ---- connect flow ----
    std::optional<TunnelPlan> planFor(const Choice &choice) const;
    QCoro::Task<ConnectOutcome> choose(Choice choice);
    // Connects through the saved choice, as a connect tap does while disconnected.
    QCoro::Task<ConnectOutcome> connectSavedChoice();
    QCoro::Task<std::optional<ConnectOutcome>> toggle();
    QCoro::Task<> disconnect();
    QCoro::Task<> pause(int minutes);
    QCoro::Task<> measure();
    bool measured(const Line &line) const;
    std::optional<int> latencyOf(const Line &line) const;
    std::optional<int> bestLatencyOf(const QList<Line> &lines) const;
    // Line::measurable() for the book's lines, without reading their links again.
    bool measurable(const Line &line) const;
    // Whether any of them is (true for none at all).
    bool anyMeasurable(const QList<Line> &lines) const;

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

    // ---- subscriptions ----
    // Adds the subscription at address, or updates it when the book holds it; how many lines it holds
    // now. Throws SubscriptionError (nothing changes) or NotSaved.
    QCoro::Task<int> subscribe(QString address);
    // Fetches every subscription again (only those whose interval has passed unless `all`); each
    // failure's message by address. A failed update keeps the subscription's lines as they were.
    QCoro::Task<QHash<QString, QString>> updateSubscriptions(bool all);
    // Fetches the subscription again now. Throws SubscriptionError or NotSaved, and keeps the message
    // as its failure until an update goes through; a subscription removed meanwhile stays removed.
    QCoro::Task<> updateSubscription(QString address);
    // Why the subscription's last update failed, while none has gone through since.
    std::optional<QString> subscriptionFailure(const QString &address) const;
    QCoro::Task<> renameSubscription(QString address, QString name);
    // The subscription goes, and its lines with it.
    QCoro::Task<> removeSubscription(QString address);

    // ---- derived views ----
    // What the views read of the book alone, from one walk over the book made at the first view that
    // needs it after the book changed: recognising a line's place is the costly part, and every view
    // and every screen's rows read this one.
    struct BookViews
    {
        QList<const City *> cityOf;                      // each line's, in book order (nullptr: none)
        QList<const City *> cities;                      // with lines, each once, in the order of its first line
        QList<const Country *> countries;                // with lines, in the catalogue's order
        QHash<QString, QList<const City *>> citiesByCountry; // by country code, in the catalogue's order
        QHash<QString, QList<Line>> linesByCountry;      // by country code, in book order
        QHash<QString, QList<Line>> linesByCity;         // by city id, in book order
        QList<Line> unplaced;
        QSet<QString> unmeasurable;                      // the links of the lines measurable() refuses
        QHash<QString, int> lineCountBySubscription;    // by the subscription's address
        QList<Line> candidates;                          // candidatesFor the book's choice
        QList<Line> aiExits;                             // aiExitFor the book's choice
    };
    const BookViews &bookViews() const;
    // The same, kept for as long as the caller points into it.
    std::shared_ptr<const BookViews> heldBookViews() const;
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
    // The book's line with this link, if it still holds one.
    std::optional<Line> lineByLink(const QString &link) const;

Q_SIGNALS:
    // Anything the screens read may have changed.
    void changed();
    // The panel refused the saved sign-in as expired; the account has been signed out.
    void signInExpired();

private:
    // A save's change of the book, made on the book as it is when the save's turn comes; none: nothing
    // to write.
    using BookChange = std::function<std::optional<LineBook>(const LineBook &)>;

    void _notify();
    void _setBook(LineBook book);
    QCoro::Task<> _save(BookChange change);
    QCoro::Task<ConnectOutcome> _connect();
    QCoro::Task<> _switch(LineBook::Changes changes);
    QCoro::Task<int> _storeSubscription(QString address, SubscriptionFetch fetched);

    std::unique_ptr<Vpn> _vpn;
    ControllerOptions _options;
    LineBook _book = LineBook::empty();
    mutable std::shared_ptr<const BookViews> _bookViews; // of _book; none until a view needs it
    // target() of _book and _latency, none until asked: every screen asks at every notification, and
    // it walks the candidates' latencies.
    mutable std::optional<std::optional<Line>> _target;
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
    std::optional<BookLoadFailure> _loadFailure;
    std::optional<QString> _notice;
    QTimer _subscriptionClock;
    QHash<QString, QString> _subscriptionFailures; // by address
};

} // namespace dorvika
