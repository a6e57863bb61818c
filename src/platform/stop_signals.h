#pragma once
// A request from outside to stop: SIGINT, SIGTERM or SIGHUP (the terminal closed); on Windows the
// console's Ctrl+C, Ctrl+Break, close, log-off and shut-down. Handled while the object lives.
#include <QObject>

#include <memory>

namespace dorvika::platform {

class StopSignals : public QObject
{
    Q_OBJECT
public:
    StopSignals();
    ~StopSignals() override;

    // What the stop had to end has ended. After a console close, log-off or shut-down Windows ends
    // the process as soon as its handler returns, so the handler waits for this (bounded).
    void confirmStopped();

Q_SIGNALS:
    // On the event loop, never inside the signal handler.
    void stopAsked();

private:
    std::unique_ptr<QObject> _notifier;
};

} // namespace dorvika::platform
