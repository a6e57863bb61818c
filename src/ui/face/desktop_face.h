#pragma once

#include "core/desktop_life.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

#include <memory>

namespace dorvika {

// The desktop life as the screens and the tray icon see it: the three switches of the "启动"
// section with why a switch did not change, and what only the window side can show (a notification
// that goes through the tray icon's balloon, the message of a refused connect on start).
class DesktopFace : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(DesktopLife)
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool startAtLogin READ startAtLogin NOTIFY changed)
    Q_PROPERTY(bool connectOnStart READ connectOnStart NOTIFY changed)
    Q_PROPERTY(bool notifications READ notifications NOTIFY changed)

public:
    // Notifications go to the desktop's service, or to `balloon` where the tray shows them; none
    // while the program's window is active.
    explicit DesktopFace(std::unique_ptr<DesktopLife> life, QObject *parent = nullptr);
    ~DesktopFace() override;

    DesktopLife &life() const { return *_life; }
    bool startAtLogin() const { return _life->settings().startAtLogin; }
    bool connectOnStart() const { return _life->settings().connectOnStart; }
    bool notifications() const { return _life->settings().notifications; }

    // Resolves to whether the system now does as asked.
    Q_INVOKABLE QCoro::QmlTask setStartAtLoginAsync(bool on);
    Q_INVOKABLE void setConnectOnStart(bool on) { _life->setConnectOnStart(on); }
    Q_INVOKABLE void setNotifications(bool on) { _life->setNotifications(on); }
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
    std::unique_ptr<DesktopLife> _life;
    std::unique_ptr<platform::SystemEvents> _events;
};

} // namespace dorvika
