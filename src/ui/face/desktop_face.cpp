/*
 * Stands between QML and an optional DesktopLife: while none is set, settings read as defaults and
 * requests resolve to false or "". setLife does the wiring in both directions, and the life's
 * signals are passed on as this object's own, so a screen stays connected when the life behind it
 * is replaced. watchSystem needs a life to be set first, and has to be called again after each
 * setLife, which drops the event source.
 */
#include "ui/face/desktop_face.h"

#include "ui/face/controller_face.h"

#include <QGuiApplication>
#include <QJSEngine>

#include <QCoro/QCoroQml>

namespace dorvika {

namespace {

QCoro::Task<QVariant> settleSwitch(QCoro::Task<bool> task)
{
    const bool done = co_await task;
    co_return QVariant(done);
}

QCoro::Task<bool> nothingSwitched()
{
    co_return false;
}

// A task's "" or message for the user, as QML reads it.
QCoro::Task<QVariant> settleMessage(QCoro::Task<QString> task)
{
    const QString refused = co_await task;
    co_return QVariant(refused);
}

QCoro::Task<QString> noMessage()
{
    co_return QString();
}

} // namespace

DesktopFace::DesktopFace(QObject *parent)
    : QObject(parent)
{
}

DesktopFace::~DesktopFace() = default;

DesktopFace *DesktopFace::create(QQmlEngine *engine, QJSEngine *js)
{
    DesktopFace *desktop = ControllerFace::create(engine, js)->desktop();
    // The QML engine would otherwise take ownership of the singleton it gets from create and
    // delete an object that belongs to the controller face.
    QJSEngine::setObjectOwnership(desktop, QJSEngine::CppOwnership);
    return desktop;
}

std::unique_ptr<DesktopLife> DesktopFace::setLife(std::unique_ptr<DesktopLife> life)
{
    std::unique_ptr<DesktopLife> old = std::exchange(_life, std::move(life));
    if (old) {
        QObject::disconnect(old.get(), nullptr, this, nullptr);
        // The notifier is a stored callback that captures this, so disconnecting signals does not
        // remove it; left in place, the returned life could still call into this face.
        old->setNotifier({});
    }
    _events.reset(); // the old life heard the system through it; the next watchSystem asks again
    if (_life) {
        // The desktop's notification service is tried first, and the balloon signal is emitted
        // only when that reports failure.
        _life->setNotifier([this](const QString &title, const QString &body) {
            if (!platform::sendNotification(title, body))
                Q_EMIT balloon(title, body);
        });
        _life->setWindowShowsNews([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
        QObject::connect(_life.get(), &DesktopLife::changed, this, &DesktopFace::changed);
        QObject::connect(_life.get(), &DesktopLife::connectRefused, this, &DesktopFace::connectRefused);
        QObject::connect(_life.get(), &DesktopLife::switchRefused, this, &DesktopFace::switchRefused);
    }
    // Emitted only after the new life is in place and connected, since listeners read the
    // properties again at once.
    Q_EMIT changed();
    return old;
}

const DesktopSettings &DesktopFace::settings() const
{
    // The function returns a reference, so the defaults need static storage to outlive the call.
    static const DesktopSettings defaults;
    return _life ? _life->settings() : defaults;
}

QCoro::QmlTask DesktopFace::setStartAtLoginAsync(bool on)
{
    return settleSwitch(_life ? _life->setStartAtLogin(on) : nothingSwitched());
}

void DesktopFace::setConnectOnStart(bool on)
{
    if (_life)
        _life->setConnectOnStart(on);
}

void DesktopFace::setNotifications(bool on)
{
    if (_life)
        _life->setNotifications(on);
}

bool DesktopFace::blocking() const
{
    return _life && _life->blocking();
}

QCoro::QmlTask DesktopFace::setKillSwitchAsync(bool on)
{
    return settleSwitch(_life ? _life->setKillSwitch(on) : nothingSwitched());
}

QCoro::QmlTask DesktopFace::setAllowLanAsync(bool allow)
{
    return settleSwitch(_life ? _life->setAllowLan(allow) : nothingSwitched());
}

QCoro::QmlTask DesktopFace::liftBlockAsync()
{
    return settleMessage(_life ? _life->liftBlock() : noMessage());
}

bool DesktopFace::coreNeedsRights() const
{
    return _life && _life->coreNeedsRights();
}

QCoro::QmlTask DesktopFace::grantCoreRightsAsync()
{
    return settleMessage(_life ? _life->grantCoreRights() : noMessage());
}

void DesktopFace::watchSystem()
{
    // A second call does nothing while events are being followed. Without a life no event source
    // is made, so a later call can still start it.
    if (_events || !_life)
        return;
    _events = platform::SystemEvents::forThisComputer();
    _life->listenTo(_events.get());
}

} // namespace dorvika
