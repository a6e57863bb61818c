// The face itself: installing it for QML, its controller and desktop life, and the views taken once
// per notification.
#include "ui/face/controller_face.h"

#include "ui/face/controller_face_values.h"
#include "ui/face/map_pins.h"

#include "model/names.h"

#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

#include <QCoro/QCoroQml>

#include <exception>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace face {

// No value is sent as nullptr, which QML reads as null; an invalid QVariant would arrive there as
// undefined and fail a `=== null` test.
QVariant optionalInt(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant optionalNumber(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant::fromValue(nullptr);
}

QVariant optionalTime(const std::optional<QDateTime> &time)
{
    return time ? QVariant(*time) : QVariant::fromValue(nullptr);
}

QVariantMap countryRow(const Country &country)
{
    return {{u"code"_s, country.code},       {u"name"_s, country.name},
            {u"nameEn"_s, country.nameEn},   {u"flag"_s, country.flag()},
            {u"flagAlign"_s, country.flagAlign}};
}

QVariantMap cityRow(const City &city)
{
    return {{u"id"_s, city.id},         {u"name"_s, city.name}, {u"nameEn"_s, city.nameEn},
            {u"label"_s, city.label()}, {u"countryCode"_s, city.country().code},
            {u"lat"_s, city.lat},       {u"lng"_s, city.lng}};
}

const Country *countryByCode(const QString &code)
{
    for (const Country &country : Places::countries()) {
        if (country.code == code)
            return &country;
    }
    return nullptr;
}

// QML gets a value, never an exception: "" when the operation went through, else the message to show.
QCoro::Task<QVariant> settle(QCoro::Task<> task)
{
    try {
        // A failed task throws at the co_await, so the await has to stand inside the try block.
        co_await task;
    } catch (const std::exception &error) {
        co_return failureMessage(error);
    }
    co_return QString();
}

} // namespace face

using namespace face;

namespace {

// The line rows' roles, in the order of kLineRoles.
enum LineRole { nameRole, linkRole, feedRole, subscriptionRole, placedByHandRole, cityIdRole, cityNameRole,
                cityLabelRole, countryCodeRole, countryNameRole, measurableRole, measuredRole, latencyRole };

// A name's position is its LineRole number: _lineValues() counts through this list and passes each
// index to LineRowTraits::value(), so `latency`, at index 12, must meet latencyRole. Add or move a
// role in both lists together.
const QStringList kLineRoles{u"name"_s,        u"link"_s,         u"feed"_s,       u"subscription"_s,
                             u"placedByHand"_s, u"cityId"_s,      u"cityName"_s,   u"cityLabel"_s,
                             u"countryCode"_s, u"countryName"_s,  u"measurable"_s, u"measured"_s,
                             u"latency"_s};

const QStringList kSubscriptionRoles{u"address"_s, u"name"_s, u"lineCount"_s, u"usage"_s, u"failure"_s};

const QStringList kCountryRoles{u"code"_s, u"name"_s, u"nameEn"_s, u"flag"_s, u"flagAlign"_s};

// A QPointer goes null when the face is destroyed, so create() then stops with its message and
// hands out no dangling pointer.
QPointer<ControllerFace> installed;

} // namespace

void ControllerFace::install(ControllerFace *face)
{
    installed = face;
}

ControllerFace *ControllerFace::create(QQmlEngine *, QJSEngine *)
{
    if (!installed)
        qFatal("No controller face is installed: install one before QML reads AppController");
    // The engine would otherwise take the object from create() as its own and delete it on
    // teardown, though C++ code owns the face.
    QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
    return installed;
}

void ControllerFace::setDesktop(std::unique_ptr<DesktopLife> life)
{
    _desktop->setLife(std::move(life));
}

// The order matters: the desktop life is taken out before the controller it watches is disposed,
// and the old controller is disconnected first, so nothing it emits while being disposed reaches
// _refresh(). The new controller must not be null, since it is used at once.
ControllerFace::Replaced ControllerFace::replaceController(std::unique_ptr<AppController> controller)
{
    Replaced replaced;
    replaced.life = _desktop->setLife(nullptr);
    QObject::disconnect(_controller.get(), nullptr, this, nullptr);
    _controller->dispose();
    replaced.controller = std::exchange(_controller, std::move(controller));
    QObject::connect(_controller.get(), &AppController::changed, this, &ControllerFace::_refresh);
    _refresh();
    // The log property notifies by its own signal, not by changed(), so the new controller's log
    // has to be announced separately.
    Q_EMIT logChanged();
    return replaced;
}

ControllerFace::ControllerFace(std::unique_ptr<AppController> controller, QObject *parent)
    : QObject(parent)
    , _controller(std::move(controller))
    , _desktop(std::make_unique<DesktopFace>(nullptr))
    , _lines(new LineRowModel(kLineRoles, {}, this))
    , _countries(new MapRowModel(u"code"_s, kCountryRoles, this))
    , _recentCountries(new MapRowModel(u"code"_s, kCountryRoles, this))
    , _unplacedLines(new LineRowModel(kLineRoles, {}, this))
    , _subscriptions(new MapRowModel(u"address"_s, kSubscriptionRoles, this))
{
    QObject::connect(_controller.get(), &AppController::changed, this, &ControllerFace::_refresh);
    _refresh();
}

ControllerFace::~ControllerFace()
{
    _controller->dispose();
}

// Every view once per notification: the lines' places come from the controller's one walk over the
// book, and each line's row is made once and the lists share it.
void ControllerFace::_refresh()
{
    const AppController &c = *_controller;
    // The line rows are made of the book's lines and the latency table alone: after a notification that
    // changed neither (a tunnel state, the account) they stay as they are, without a walk over the book.
    if (!_rowsMadeOf.lines.isSharedWith(c.book().lines) || !_rowsMadeOf.latency.isSharedWith(c.latency())) {
        // Runs parallel to the book's lines: cities[i] belongs to lines[i] and is null for a line
        // without a place.
        const QList<const City *> &cities = c.bookViews().cityOf;
        QList<LineRow> lineRows;
        QList<LineRow> unplacedRows;
        lineRows.reserve(c.book().lines.size());
        for (qsizetype i = 0; i < c.book().lines.size(); ++i) {
            // The row holds a pointer to this element. Copying the list into _rowsMadeOf below
            // shares its buffer, so the pointer stays good when the controller later edits its
            // book: the edit detaches to a new buffer, and the next isSharedWith() test then sees
            // the difference.
            LineRow row = _lineRow(c.book().lines[i], cities[i]);
            if (!row.city)
                unplacedRows.append(row);
            lineRows.append(std::move(row));
        }
        // The rows shown until now point into the lines they were made of, kept until both lists are applied.
        const RowsSource shown = std::exchange(_rowsMadeOf, {c.book().lines, c.latency()});
        _lines->setRows(std::move(lineRows));
        _unplacedLines->setRows(std::move(unplacedRows));
    }

    QList<QVariantMap> subscriptionRows;
    for (const Subscription &each : c.book().subscriptions) {
        const int lineCount = c.bookViews().lineCountBySubscription.value(each.address);
        subscriptionRows.append({{u"address"_s, each.address},
                                 {u"name"_s, each.name},
                                 {u"lineCount"_s, lineCount},
                                 {u"usage"_s, each.usage ? each.usage->text() : QString()},
                                 {u"failure"_s, c.subscriptionFailure(each.address).value_or(QString())}});
    }
    _subscriptions->setRows(subscriptionRows);

    QList<QVariantMap> countryRows;
    for (const Country *country : c.countries())
        countryRows.append(countryRow(*country));
    _countries->setRows(countryRows);
    QList<QVariantMap> recentRows;
    for (const Country *country : c.recentCountries())
        recentRows.append(countryRow(*country));
    _recentCountries->setRows(recentRows);

    // Filled aside and moved into _view in one piece below. Whoever reacts to the setRows() calls
    // above still reads the previous notification's views.
    View view;
    if (const auto &membership = c.membership()) {
        // One clock reading for both, so daysLeft and expired cannot disagree about the moment.
        const QDateTime now = QDateTime::currentDateTime();
        const auto daysLeft = membership->daysLeftAt(now);
        view.membership = QVariantMap{
            {u"planName"_s, membership->planName},
            {u"expiresAt"_s, optionalTime(membership->expiresAt)},
            {u"expiryUnknown"_s, membership->expiryUnknown},
            {u"daysLeft"_s, daysLeft ? QVariant(*daysLeft) : QVariant::fromValue(nullptr)},
            {u"expired"_s, membership->expiredAt(now)},
            {u"usedBytes"_s, optionalNumber(membership->usedBytes)},
            {u"totalBytes"_s, optionalNumber(membership->totalBytes)},
            {u"subscribeUrl"_s, membership->subscribeUrl},
        };
    } else {
        view.membership = QVariant::fromValue(nullptr);
    }
    const std::optional<Line> active = c.activeLine();
    const std::optional<Line> target = c.target();
    view.activeLine = _optionalLine(active);
    view.target = _optionalLine(target);
    view.focusLine = active ? view.activeLine : view.target;
    view.aiExitLine = _optionalLine(c.aiExitLine());
    view.aiElsewhere = c.aiElsewhere().value_or(QString());
    view.pins = mapPinsFor(c.bookViews().cities, c.state(), active, target);
    const std::optional<Line> &focus = active ? active : target;
    // Set only while live() is true and a line is active. Until then a focus line in Tokyo gives
    // the home camera its span of 48; once that line is live, the same city gives 40.
    const City *liveCity = c.live() && active ? active->city() : nullptr;
    view.homeCamera = homeCameraFor(liveCity, focus ? focus->city() : nullptr);
    // An active line decides alone: if it has no city, the map opens on the default view even when
    // the target has one.
    const City *startCity = active ? active->city() : target ? target->city() : nullptr;
    view.fullMapCamera = fullMapCameraFor(startCity);
    _view = std::move(view);

    // Raised after the models and views are in place and before the signal, so a binding woken by
    // changed() reads the new number together with the new values.
    ++_revision;
    Q_EMIT changed();
}

// Stores the address of line, so the line has to outlive the row: _refresh() passes the book's own
// elements, and _lineValues() drops its row before it returns.
LineRow ControllerFace::_lineRow(const Line &line, const City *city) const
{
    return {&line, city, _controller->measured(line), _controller->latencyOf(line)};
}

// Works a value out from the row's pointers when asked. Without a city the five place roles give
// "", a missing latency gives null, and a number outside LineRole gives an invalid QVariant.
QVariant LineRowTraits::value(const LineRow &row, int role) const
{
    const Line &line = *row.line;
    const City *city = row.city;
    switch (role) {
    case nameRole: return cleanName(line.name); // shown clean whichever way the line came
    case linkRole: return line.link;
    case feedRole: return line.feed;
    case subscriptionRole: return line.subscription.value_or(QString());
    case placedByHandRole: return line.placedByHand();
    case cityIdRole: return city ? city->id : QString();
    case cityNameRole: return city ? city->name : QString();
    case cityLabelRole: return city ? city->label() : QString();
    case countryCodeRole: return city ? city->country().code : QString();
    case countryNameRole: return city ? city->country().name : QString();
    case measurableRole: return line.measurable();
    case measuredRole: return row.measured;
    case latencyRole: return optionalInt(row.latency);
    }
    return {};
}

// Goes through the same traits as the list models, so a line map such as activeLine has the same
// fields and values as a list row. The city is asked of the line itself, since a single line
// brings no index into cityOf.
QVariantMap ControllerFace::_lineValues(const Line &line) const
{
    const LineRow row = _lineRow(line, line.city());
    const LineRowTraits traits;
    QVariantMap values;
    for (qsizetype i = 0; i < kLineRoles.size(); ++i)
        values.insert(kLineRoles[i], traits.value(row, int(i)));
    return values;
}

QVariant ControllerFace::_optionalLine(const std::optional<Line> &line) const
{
    return line ? QVariant(_lineValues(*line)) : QVariant::fromValue(nullptr);
}

// Builds the whole map on every read, unlike the stored views. A link whose entry has no number
// reads as null; one that is not in the table has no key, so QML sees undefined.
QVariantMap ControllerFace::latency() const
{
    QVariantMap table;
    for (auto it = _controller->latency().cbegin(); it != _controller->latency().cend(); ++it)
        table.insert(it.key(), optionalInt(it.value()));
    return table;
}

QString ControllerFace::loadFailureFile() const
{
    const auto &failure = _controller->loadFailure();
    return failure ? failure->file : QString();
}

QString ControllerFace::loadFailureReason() const
{
    const auto &failure = _controller->loadFailure();
    return failure ? failure->reason : QString();
}

bool ControllerFace::onboarded() const
{
    return _controller->book().onboarded;
}

// The number has to equal the one in TunnelStatusQml, where Connected is 2; a state added or moved
// in one enumeration needs the same in the other.
int ControllerFace::status() const
{
    return int(_controller->state().status);
}

QString ControllerFace::message() const
{
    return _controller->state().message.value_or(QString());
}

QVariant ControllerFace::lastFailure() const
{
    const auto &failure = _controller->vpn().log().lastFailure();
    if (!failure)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{u"reason"_s, failure->reason}, {u"at"_s, failure->at}, {u"lines"_s, failure->coreLines}};
}

// Cuts at the first full-width colon followed, after optional spaces, by a printable ASCII
// character, digits and signs included. In "连接内核停了：Failed to start: …" the match starts at index
// 6, so the first 6 characters stay. A colon before Chinese text leaves the message whole.
QString failureHeadline(const QString &message)
{
    // A colon followed by Latin letters: the detail is the core's or the system's own words.
    static const QRegularExpression detail(u"：\\s*[\\x21-\\x7E]"_s);
    const QRegularExpressionMatch match = detail.match(message);
    return match.hasMatch() ? message.first(match.capturedStart()) : message;
}

QString ControllerFace::link() const
{
    return _controller->state().link.value_or(QString());
}

QVariant ControllerFace::connectedAt() const
{
    return optionalTime(_controller->state().connectedAt);
}

QVariant ControllerFace::resumeAt() const
{
    return optionalTime(_controller->state().resumeAt);
}

QString ControllerFace::choice() const
{
    return encodeChoice(_controller->book().choice);
}

QStringList ControllerFace::recent() const
{
    return _controller->book().recent;
}

bool ControllerFace::chinaDirect() const
{
    return _controller->book().chinaDirect;
}

bool ControllerFace::threatBlock() const
{
    return _controller->book().threatBlock;
}

bool ControllerFace::adBlock() const
{
    return _controller->book().adBlock;
}

bool ControllerFace::signedIn() const
{
    return _controller->book().account.has_value();
}

QString ControllerFace::email() const
{
    const auto &account = _controller->book().account;
    return account ? account->email : QString();
}

QString ControllerFace::memberCentreHost() const
{
    return QUrl(_controller->memberCentreUrl()).host();
}

void ControllerFace::start()
{
    _controller->start(); // not waited for: the screens follow its notifications
}

QCoro::QmlTask ControllerFace::shutdownAsync()
{
    return _controller->vpn().shutdown();
}

void registerControllerFaceTypes()
{
    // QML needs QCoro's types registered before it can call then() on what the Async methods
    // return.
    QCoro::Qml::registerTypes();
}

} // namespace dorvika
