#pragma once

#include "core/desktop_life.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace dorvika {

// The desktop life as the screens and the tray icon see it: the three switches of the "启动"
// section with why a switch did not change, and what only the window side can show (a notification
// that goes through the tray icon's balloon, the message of a refused connect on start). The QML
// singleton DesktopLife, the desktop of the installed controller face; without a desktop life
// (where none was given) it is not `available` and its switches keep their defaults.
class DesktopFace : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DesktopLife)
    QML_SINGLETON
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY changed)
    Q_PROPERTY(bool connectOnStart READ connectOnStart NOTIFY changed)
    Q_PROPERTY(bool notifications READ notifications NOTIFY changed)
    // The kill switch: its two switches, and whether a block is in place now (also one a run that
    // ended without lifting it left).
    Q_PROPERTY(bool killSwitch READ killSwitch NOTIFY changed)
    Q_PROPERTY(bool allowLan READ allowLan NOTIFY changed)
    Q_PROPERTY(bool blocking READ blocking NOTIFY changed)

public:
    // No default: Qt 6.4 would make a default-constructible singleton itself instead of calling create.
    explicit DesktopFace(QObject *parent);
    ~DesktopFace() override;

    // The installed controller face's desktop.
    static DesktopFace *create(QQmlEngine *engine, QJSEngine *js);

    // Takes life (or none) in place of the present one, which is handed back disconnected from this
    // face. Notifications go to the desktop's service, or to `balloon` where the tray shows them;
    // none while the program's window is active.
    std::unique_ptr<DesktopLife> setLife(std::unique_ptr<DesktopLife> life);

    bool available() const { return _life != nullptr; }
    bool startAtLogin() const { return settings().startAtLogin; }
    bool connectOnStart() const { return settings().connectOnStart; }
    bool notifications() const { return settings().notifications; }
    bool killSwitch() const { return settings().killSwitch; }
    bool allowLan() const { return settings().allowLan; }
    bool blocking() const;

    // Resolves to whether the system now does as asked.
    Q_INVOKABLE QCoro::QmlTask setStartAtLoginAsync(bool on);
    Q_INVOKABLE void setConnectOnStart(bool on);
    Q_INVOKABLE void setNotifications(bool on);
    // Resolve to whether the switch changed; a refusal is told through switchRefused.
    Q_INVOKABLE QCoro::QmlTask setKillSwitchAsync(bool on);
    Q_INVOKABLE QCoro::QmlTask setAllowLanAsync(bool allow);
    // Lifts the block; resolves to "" or why not.
    Q_INVOKABLE QCoro::QmlTask liftBlockAsync();
    // Whether the core lacks the right to open its TUN device, read from its file now; granting it
    // resolves to "" or why not.
    Q_INVOKABLE bool coreNeedsRights() const;
    Q_INVOKABLE QCoro::QmlTask grantCoreRightsAsync();
    // Starts following wakes and network changes; once, after the first frame (it asks the system).
    Q_INVOKABLE void watchSystem();

Q_SIGNALS:
    void changed();
    void balloon(const QString &title, const QString &body);
    // A ConnectOutcome value: the message the connect button would show.
    void connectRefused(const QString &message);
    // A switch did not change (its value stays as settings.json holds it); the message says why.
    void switchRefused(const QString &message);

private:
    const DesktopSettings &settings() const;

    std::unique_ptr<DesktopLife> _life;
    std::unique_ptr<platform::SystemEvents> _events;
};

} // namespace dorvika
