#include "platform/stop_signals.h"

#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#include <windows.h>
#else
#include <QSocketNotifier>

#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace dorvika::platform {

#ifdef Q_OS_WIN
namespace {

// The console's handler runs on a thread of its own, so it touches nothing of Qt's: it sets an event
// that the event loop watches.
const HANDLE stopAskedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
const HANDLE stoppedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
constexpr DWORD stopBoundMs = 10000; // the core's 5 s grace, its kill, and some to spare

BOOL WINAPI onConsoleControl(DWORD event)
{
    SetEvent(stopAskedEvent);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(stoppedEvent, stopBoundMs);
    return TRUE;
}

} // namespace

StopSignals::StopSignals()
{
    auto notifier = std::make_unique<QWinEventNotifier>(stopAskedEvent);
    connect(notifier.get(), &QWinEventNotifier::activated, this, &StopSignals::stopAsked);
    _notifier = std::move(notifier);
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopSignals::~StopSignals()
{
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

void StopSignals::confirmStopped()
{
    SetEvent(stoppedEvent);
}
#else
namespace {

constexpr int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(stopSignals)];

// A socket pair made once and kept open: a handler may still run on another thread while the object goes.
int signalPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals()
{
    // The handler only writes to the socket; the event loop reads it.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        Q_EMIT stopAsked();
    });
    _notifier = std::move(notifier);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(stopSignals); ++i)
        ::sigaction(stopSignals[i], &action, &previousActions[i]);
}

StopSignals::~StopSignals()
{
    if (!_notifier)
        return;
    for (size_t i = 0; i < std::size(stopSignals); ++i)
        ::sigaction(stopSignals[i], &previousActions[i], nullptr);
}

void StopSignals::confirmStopped()
{
}
#endif

} // namespace dorvika::platform
