#pragma once

#include "core/vpn.h"
#include "platform/processes.h"
#include "platform/saved_file.h"
#include "platform/traffic_guard.h"

#include <QDateTime>
#include <QLockFile>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

namespace dorvika {

class CoreRun;

// The time as the pause reads it: the system's clocks; tests give their own.
class Clock
{
public:
    virtual ~Clock() = default;
    // The wall clock: runs on while the computer sleeps, and jumps when it is set.
    virtual QDateTime now() const;
    // A clock that never jumps; it may stand still while the computer sleeps.
    virtual std::chrono::milliseconds steady() const;
};

// What a connect reports when another program runs the core of the same data folder.
QString coreInUseMessage();
// What a connect reports when the started core could not be recorded in core.pid (it is ended
// then: a core nobody can find after a crash must not run).
QString coreNotRecordedMessage(const platform::WriteFailure &failure);

// How long the controller waits; tests shorten them.
struct VpnTimings
{
    std::chrono::milliseconds startTimeout = std::chrono::seconds(20);
    std::chrono::milliseconds stopGrace = std::chrono::seconds(5);
    std::chrono::milliseconds metricsTimeout = std::chrono::seconds(1);
    std::chrono::milliseconds minute = std::chrono::minutes(1);
    std::chrono::milliseconds versionTimeout = std::chrono::seconds(10);
    // How often a pause looks at the clocks: a sleep or a clock set forward may have passed its end.
    std::chrono::milliseconds pauseCheck = std::chrono::seconds(5);
    std::shared_ptr<const Clock> clock = std::make_shared<Clock>();
};

// The desktop platform controller: runs and supervises the proxy core, keeps the line book file.
class DesktopVpn : public Vpn
{
    Q_OBJECT
public:
    DesktopVpn(QString coreDir, QString dataDir, VpnTimings timings = {}, QObject *parent = nullptr);
    ~DesktopVpn() override;

    static std::unique_ptr<DesktopVpn> forThisComputer();

    const QString coreDir;
    const QString dataDir;
    const QString productName = QStringLiteral("Brassvane");

    const TunnelState &lastState() const { return _lastState; }
    int metricsPort() const { return _metricsPort; }
    const QStringList &recentOutput() const { return _recentOutput; }
    // Bytes kept of the running core's unfinished output lines; at most 64 KiB a stream.
    qsizetype unfinishedOutput() const;
    bool coreRunning() const { return _process != nullptr; }
    QString coreExecutable() const;
    QString pidFile() const;

    void states(QObject *receiver, StateListener listener) override;
    void listenTo(platform::SystemEvents *events) override;
    // The app's controller holds its data folder from the first load on: dorvika-cli then refuses to
    // change the book, which the app would overwrite at its next save. forThisComputer() does this.
    void holdDataFolder();
    std::optional<QString> unreadableBookCopy() const override { return _unreadableBookCopy; }

    QCoro::Task<QString> loadLines() override;
    QCoro::Task<> saveLines(QString text) override;
    QCoro::Task<DebugHandoff> takeDebugHandoff() override;
    QCoro::Task<QString> coreVersion() override;
    QCoro::Task<bool> prepare() override;
    QString notPreparedReason() const override;
    QString missingCoreFolder() const override;
    QString coreHelp() const override;
    QCoro::Task<> connect(QString config, QString link) override;
    QCoro::Task<> disconnect() override;
    QCoro::Task<> pause(int minutes) override;
    QCoro::Task<> resume() override;
    QCoro::Task<std::optional<Traffic>> traffic() override;
    QCoro::Task<bool> openUrl(QString url) override;
    QCoro::Task<> shutdown() override;

    // The kill switch's guard; forThisComputer() gives this computer's. None: no kill switch.
    void setGuard(std::shared_ptr<const platform::TrafficGuard> guard);
    bool guardAvailable() const override { return _guard != nullptr; }
    void followKillSwitch(KillSwitch value) override;
    QCoro::Task<QString> setKillSwitch(KillSwitch value) override;
    KillSwitch killSwitch() const override { return _killSwitch; }
    bool blocking() const override { return _blocking; }
    QCoro::Task<QString> liftBlock() override;
    bool coreNeedsRights() const override;
    QCoro::Task<QString> grantCoreRights() override;

    // The failure text for the user, from the core's last output lines.
    QString _why() const;

private:
    void _emit(const TunnelState &state);
    QCoro::Task<> _startCore();
    QCoro::Task<> _stopCore();
    QCoro::Task<int> _freePort();
    // Writes core.pid for the core just started; the reason when it cannot be written.
    std::optional<platform::WriteFailure> _rememberPid(qint64 pid);
    QCoro::Task<> _killLeftover();
    std::optional<platform::ProcessIdentity> _readMarker() const;
    // The data folder's core: held while this controller runs one, so that no other program takes
    // that core for a leftover.
    bool _holdCore();
    void _releaseCore();
    void _cancelResume();
    void _checkPause();
    void _readOutput(const std::shared_ptr<CoreRun> &run, bool fromStderr);
    void _addOutputLine(const std::shared_ptr<CoreRun> &run, const QString &line);
    void _onExit(const std::shared_ptr<CoreRun> &run);
    // Blocks all but the tunnel and the servers of config; empty when done, else why not.
    QCoro::Task<QString> _applyBlock(QString config);
    void _setBlocking(bool on);
    // Lifts the block only when this program knows of one in place.
    QCoro::Task<> _liftIfBlocking();

    const VpnTimings _timings;
    StateChannel _stateChannel;
    TunnelState _lastState = TunnelState::disconnected();
    std::shared_ptr<CoreRun> _process; // the core this controller started and has not stopped
    std::optional<QString> _config;
    std::optional<QString> _link;
    // A pending pause ends at its wall-clock time, or once its length has run on the steady clock.
    QTimer _resumeTimer;
    std::optional<QDateTime> _resumeAt;
    std::chrono::milliseconds _resumeBy{};
    int _metricsPort = 0;
    QStringList _recentOutput;
    std::unique_ptr<QLockFile> _coreLock;
    bool _holdsDataFolder = false;
    std::unique_ptr<QLockFile> _appPresence;
    std::optional<QString> _unreadableBookCopy;
    bool _bookKept = false; // lines.json was read or written here: what it holds may be written over
    std::shared_ptr<const platform::TrafficGuard> _guard;
    KillSwitch _killSwitch;
    bool _blocking = false;
    std::optional<platform::killswitch::Block> _applied; // the block this run put in place
    int _starts = 0; // counts the starts and stops: a start that waited on the guard may be overtaken
};

} // namespace dorvika
