#include "core/desktop_vpn.h"

#include "core/data_folder.h"
#include "core/desktop_config.h"
#include "core/http_exchange.h"
#include "core/lines_file.h"
#include "core/share_link.h"
#include "platform/desktop_session.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrl>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <dorvika/settings.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace dorvika {

// One start of the core: its process, and the one-shot signal that says whether it came up.
class CoreRun : public QObject
{
    Q_OBJECT
public:
    QProcess *const process = new QProcess(this);
    std::optional<bool> started;
    bool recorded = false; // core.pid names this run's core
    // The unfinished output line of stdout and of stderr, as far as it is kept.
    struct Partial
    {
        QByteArray kept;
        bool cut = false; // the line outgrew the cap: the rest of it is dropped up to its end
    } partial[2];

    void give(bool value)
    {
        if (started)
            return;
        started = value;
        Q_EMIT startedGiven(value);
    }

Q_SIGNALS:
    void startedGiven(bool value);
};

namespace {

constexpr int kRecentLines = 20;
// Bytes kept of one output line: a core that prints an endless line must not fill the memory.
constexpr qsizetype kLongestLine = 64 * 1024;
constexpr int kLongestDetail = 120;
// The wall clock may drift this far from the steady one before a pause's end is told again.
constexpr std::chrono::milliseconds kClockSlack = std::chrono::seconds(2);
// How long the kill switch waits for a server's name to be looked up.
constexpr std::chrono::milliseconds kLookUpWait = std::chrono::seconds(5);

std::shared_ptr<CoreRun> makeRun()
{
    // Deleted in a later turn: the last reference may go inside one of its own signals.
    return std::shared_ptr<CoreRun>(new CoreRun, [](CoreRun *run) { run->deleteLater(); });
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != std::floor(number) || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace

QDateTime Clock::now() const
{
    return QDateTime::currentDateTime();
}

std::chrono::milliseconds Clock::steady() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

DesktopVpn::DesktopVpn(QString coreDir, QString dataDir, VpnTimings timings, QObject *parent)
    : Vpn(parent)
    , coreDir(std::move(coreDir))
    , dataDir(std::move(dataDir))
    , _timings(std::move(timings))
{
    _resumeTimer.setSingleShot(true);
    QObject::connect(&_resumeTimer, &QTimer::timeout, this, &DesktopVpn::_checkPause);
}

DesktopVpn::~DesktopVpn() = default;

std::unique_ptr<DesktopVpn> DesktopVpn::forThisComputer()
{
    auto vpn = std::make_unique<DesktopVpn>(QDir(platform::programFolder()).filePath(u"core"_s),
                                            platform::defaultDataFolder());
    vpn->holdDataFolder();
    vpn->setGuard(platform::trafficGuard());
    return vpn;
}

QString coreInUseMessage()
{
    return u"另一个 Brassvane 正在用这台电脑的连接内核，请先断开它"_s;
}

QString coreNotRecordedMessage(const platform::WriteFailure &failure)
{
    return u"记不下连接内核（core.pid）："_s + failure.reason();
}

QString DesktopVpn::coreExecutable() const
{
    return QDir(coreDir).filePath(platform::coreFileName());
}

QString DesktopVpn::pidFile() const
{
    return QDir(dataDir).filePath(u"core.pid"_s);
}

void DesktopVpn::_emit(const TunnelState &state)
{
    _lastState = state;
    _stateChannel.send(state);
}

void DesktopVpn::states(QObject *receiver, StateListener listener)
{
    _stateChannel.subscribe(receiver, _lastState, std::move(listener));
}

void DesktopVpn::listenTo(platform::SystemEvents *events)
{
    QObject::connect(events, &platform::SystemEvents::woke, this, &DesktopVpn::_checkPause);
}

// ---- the line book file ----

QCoro::Task<QString> DesktopVpn::loadLines()
{
    QPointer self(this);
    if (_holdsDataFolder && !_appPresence) {
        // From here on dorvika-cli refuses to change the book; one that is changing it now is let finish,
        // however long it takes. app.lock is tried at each turn: a command looks at it for a moment.
        _appPresence = std::make_unique<QLockFile>(appLockFile(dataDir));
        _appPresence->setStaleLockTime(0);
        const bool folder = ensureDataFolder(dataDir);
        while (true) {
            if (folder && !_appPresence->isLocked())
                _appPresence->tryLock(0); // another copy of the app on this folder: go on all the same
            if (!commandHoldsBook(dataDir))
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20));
            if (!self)
                co_return QString();
        }
    }
    const QString text = readLinesFile(dataDir);
    if (!text.isEmpty() && !holdsBook(text))
        _unreadableBookCopy = setAsideUnreadableBook(dataDir); // before anything is written over it
    _bookKept = true;
    co_return text;
}

QCoro::Task<> DesktopVpn::saveLines(QString text)
{
    // Once the file was read (and kept aside if need be) or written here, saves need not read it
    // again: nobody else writes it while this program holds the folder.
    // A command's write is refused once the app has started meanwhile.
    if (!_holdsDataFolder)
        refuseWhileAppRuns(dataDir);
    platform::WriteFailure failure;
    const bool written = _bookKept ? replaceLinesFile(dataDir, text, &failure) : writeLinesFile(dataDir, text, &failure);
    if (!written)
        throw platform::NotSaved(failure);
    _bookKept = true;
    co_return;
}

void DesktopVpn::holdDataFolder()
{
    _holdsDataFolder = true;
}

// ---- starting and stopping the core ----

QCoro::Task<> DesktopVpn::connect(QString config, QString link)
{
    _cancelResume();
    _config = config;
    _link = link;
    QPointer self(this);
    co_await _stopCore();
    if (!self)
        co_return;
    co_await _startCore();
}

QCoro::Task<> DesktopVpn::disconnect()
{
    _cancelResume();
    ++_starts;
    QPointer self(this);
    co_await _stopCore();
    if (!self)
        co_return;
    _emit(TunnelState::disconnected());
    co_await _liftIfBlocking();
}

QCoro::Task<> DesktopVpn::_startCore()
{
    if (!_config)
        co_return;
    const QString config = *_config;
    const std::optional<QString> link = _link;
    const int start = ++_starts;
    QPointer self(this);

    _emit({TunnelStatus::connecting, std::nullopt, link});
    // Blocked before the core starts: nothing leaves beside the tunnel while it comes up. Without the
    // protection the user asked for there is no connect.
    if (_killSwitch.on && _guard) {
        const QString refused = co_await _applyBlock(config);
        if (!self || _starts != start)
            co_return;
        if (!refused.isEmpty()) {
            _emit({TunnelStatus::disconnected, u"没能打开断网保护，所以没有连接：%1"_s.arg(refused)});
            co_return;
        }
    }
    _metricsPort = co_await _freePort();
    QString rewritten;
    try {
        rewritten = desktopConfig(config, _metricsPort);
    } catch (const UnsupportedLink &refused) {
        _emit({TunnelStatus::disconnected, refused.message()});
        co_return;
    }
    _recentOutput.clear();

    if (!_holdCore()) {
        _emit({TunnelStatus::disconnected, coreInUseMessage()});
        co_return;
    }
    const auto run = makeRun();
    QProcess *process = run->process;
    platform::endWithThisProgram(process); // no core outlives this program, however it ends
    process->setProgram(coreExecutable());
    process->setArguments({u"run"_s, u"-c"_s, u"stdin:"_s});
    process->setWorkingDirectory(coreDir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XRAY_LOCATION_ASSET"_s, QDir::toNativeSeparators(coreDir));
    process->setProcessEnvironment(environment);
    const std::weak_ptr<CoreRun> weakRun = run;
    QObject::connect(process, &QProcess::readyReadStandardOutput, run.get(), [this, self, weakRun] {
        if (auto current = weakRun.lock(); current && self)
            _readOutput(current, false);
    });
    QObject::connect(process, &QProcess::readyReadStandardError, run.get(), [this, self, weakRun] {
        if (auto current = weakRun.lock(); current && self)
            _readOutput(current, true);
    });
    QObject::connect(process, &QProcess::finished, run.get(), [this, self, weakRun] {
        if (auto current = weakRun.lock()) {
            if (self)
                _onExit(current);
            else
                current->give(false);
        }
    });

    // The field arbitrates from here on: whoever takes the run out of it reports the outcome.
    _process = run;
    const bool launched = co_await platform::startProcess(process);
    if (!self || _process != run)
        co_return;
    if (!launched) {
        _process.reset();
        _releaseCore();
        _emit({TunnelStatus::disconnected, u"找不到连接内核，请重新安装"_s});
        co_return;
    }
    // Recorded before it is given its configuration: a core that cannot be found after a crash
    // never carries the computer's traffic.
    if (const std::optional<platform::WriteFailure> unrecorded = _rememberPid(process->processId())) {
        co_await _stopCore();
        if (self)
            _emit({TunnelStatus::disconnected, coreNotRecordedMessage(*unrecorded)});
        co_return;
    }
    run->recorded = true;

    process->write(rewritten.toUtf8());
    process->closeWriteChannel();

    bool started = false;
    if (run->started) {
        started = *run->started;
    } else {
        const auto given = co_await qCoro(run.get(), &CoreRun::startedGiven, _timings.startTimeout);
        started = given.value_or(false);
    }
    if (!self || _process != run)
        co_return;
    if (started) {
        _emit({TunnelStatus::connected, std::nullopt, link, QDateTime::currentDateTime()});
        co_return;
    }
    // The core was ended here, for want of a start line: it did not stop by itself.
    co_await _stopCore();
    if (self)
        _emit({TunnelStatus::disconnected, u"连接内核没有按时启动"_s});
}

void DesktopVpn::_readOutput(const std::shared_ptr<CoreRun> &run, bool fromStderr)
{
    CoreRun::Partial &partial = run->partial[fromStderr ? 1 : 0];
    const QByteArray data = fromStderr ? run->process->readAllStandardError() : run->process->readAllStandardOutput();
    const auto takeLine = [&partial] {
        QByteArray line = std::exchange(partial.kept, {});
        if (line.endsWith('\r'))
            line.chop(1);
        return QString::fromUtf8(line); // bytes that are not UTF-8 become U+FFFD
    };
    // Only what arrived now is searched: the kept part holds no line end.
    for (qsizetype from = 0; from < data.size();) {
        const qsizetype newline = data.indexOf('\n', from);
        const QByteArrayView piece(data.constData() + from, (newline < 0 ? data.size() : newline) - from);
        if (!partial.cut) {
            const qsizetype room = kLongestLine - partial.kept.size();
            partial.kept += piece.first(std::min(piece.size(), room));
            if (piece.size() > room) {
                // What is kept of a line too long still counts, at once: its end may never come.
                partial.cut = true;
                _addOutputLine(run, takeLine());
            }
        }
        if (newline < 0)
            break;
        if (!std::exchange(partial.cut, false))
            _addOutputLine(run, takeLine());
        from = newline + 1;
    }
}

qsizetype DesktopVpn::unfinishedOutput() const
{
    return _process ? _process->partial[0].kept.size() + _process->partial[1].kept.size() : 0;
}

void DesktopVpn::_addOutputLine(const std::shared_ptr<CoreRun> &run, const QString &line)
{
    static const QRegularExpression startLine(u"Xray \\S+ started"_s);
    log().append(LogStore::Source::core, line);
    _recentOutput.append(line);
    while (_recentOutput.size() > kRecentLines)
        _recentOutput.removeFirst();
    if (!run->started && startLine.match(line).hasMatch())
        run->give(true);
}

void DesktopVpn::_onExit(const std::shared_ptr<CoreRun> &run)
{
    _readOutput(run, false);
    _readOutput(run, true);
    for (CoreRun::Partial &rest : run->partial) {
        if (!rest.kept.isEmpty())
            _addOutputLine(run, QString::fromUtf8(std::exchange(rest.kept, {})));
    }
    // Report before waking the start sequence, so that it finds the run already taken.
    if (_process == run) {
        _process.reset();
        _releaseCore();
        _emit({TunnelStatus::disconnected, _why()});
    }
    run->give(false);
}

QCoro::Task<> DesktopVpn::_stopCore()
{
    const std::shared_ptr<CoreRun> run = std::exchange(_process, nullptr);
    if (!run)
        co_return;
    QProcess *process = run->process;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        // Awaited into a variable: GCC 12 miscompiles co_await inside a condition.
        const bool ended = co_await qCoro(process).waitForFinished(_timings.stopGrace);
        if (!ended) {
            process->kill();
            co_await qCoro(process).waitForFinished(_timings.stopGrace);
        }
    }
    if (run->recorded) // a marker this run did not write is left for the next prepare
        QFile::remove(pidFile());
    if (!_process)
        _releaseCore();
}

bool DesktopVpn::_holdCore()
{
    if (!_coreLock) {
        _coreLock = std::make_unique<QLockFile>(QDir(dataDir).filePath(u"core.lock"_s));
        _coreLock->setStaleLockTime(0); // stale only when its owner is gone
    }
    if (_coreLock->isLocked())
        return true;
    return ensureDataFolder(dataDir) && _coreLock->tryLock(0);
}

void DesktopVpn::_releaseCore()
{
    if (_coreLock)
        _coreLock->unlock();
}

QCoro::Task<int> DesktopVpn::_freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    const int port = server.serverPort();
    server.close();
    co_return port;
}

std::optional<platform::WriteFailure> DesktopVpn::_rememberPid(qint64 pid)
{
    // The start time and the program file tell this core from a later process with the same id.
    const platform::ProcessIdentity core = platform::identifyProcess(pid).value_or(
        platform::ProcessIdentity{pid, QString(), QFileInfo(coreExecutable()).absoluteFilePath()});
    const QByteArray marker = QByteArray::number(pid) + '\n' + core.started.toUtf8() + '\n' + core.executable.toUtf8();
    if (!ensureDataFolder(dataDir))
        return platform::WriteFailure{pidFile(), 0, u"the folder cannot be made"_s};
    return platform::writeFileAtomically(pidFile(), marker);
}

std::optional<platform::ProcessIdentity> DesktopVpn::_readMarker() const
{
    QFile file(pidFile());
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("core.pid cannot be read");
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList parts = text.split(u'\n');
    bool isNumber = false;
    const qint64 pid = parts[0].trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return std::nullopt;
    if (parts.size() >= 3) // pid, start time, program file
        return platform::ProcessIdentity{pid, parts[1], parts.mid(2).join(u'\n')};
    // The earlier form, the id alone: the core of this installation is the only program it can be.
    return platform::ProcessIdentity{pid, QString(), QFileInfo(coreExecutable()).canonicalFilePath()};
}

QCoro::Task<> DesktopVpn::_killLeftover()
{
    // A folder in its place names no core; the next connect says why it cannot record its own.
    if (_process || !QFile::exists(pidFile()) || QFileInfo(pidFile()).isDir())
        co_return;
    // A core that a live program runs from this data folder is no leftover.
    if (!_holdCore())
        co_return;
    const std::optional<platform::ProcessIdentity> leftover = _readMarker();
    QPointer self(this);
    if (leftover)
        co_await platform::endLeftoverCore(*leftover);
    if (!self)
        co_return;
    _releaseCore();
    if (QFile::exists(pidFile()) && !QFile::remove(pidFile()))
        throw std::runtime_error("core.pid cannot be deleted");
}

QString DesktopVpn::_why() const
{
    QString picked;
    for (auto line = _recentOutput.crbegin(); line != _recentOutput.crend(); ++line) {
        if (line->contains(u"rror"_s) || line->contains(u"ailed"_s)) {
            picked = *line;
            break;
        }
    }
    if (picked.isNull() && !_recentOutput.isEmpty())
        picked = _recentOutput.constLast();
    if (platform::saysAccessDenied(picked))
        return u"需要以管理员身份运行"_s;
    const qsizetype brace = picked.indexOf(u'{');
    const QString detail = (brace >= 0 ? picked.first(brace) : picked).trimmed();
    if (detail.isEmpty())
        return u"连接内核停了"_s;
    return u"连接内核停了："_s + detail.first(std::min<qsizetype>(detail.size(), kLongestDetail));
}

// ---- desktop services ----

void DesktopVpn::_cancelResume()
{
    _resumeTimer.stop();
    _resumeAt.reset();
}

// The pause ends at its wall-clock end (a sleep or a clock set forward may have passed it), or once
// its length has run on the steady clock (a clock set back does not stretch it; its end is told again).
void DesktopVpn::_checkPause()
{
    if (!_resumeAt)
        return;
    const QDateTime now = _timings.clock->now();
    const std::chrono::milliseconds steadyLeft = _resumeBy - _timings.clock->steady();
    std::chrono::milliseconds wallLeft(now.msecsTo(*_resumeAt));
    if (wallLeft <= std::chrono::milliseconds::zero() || steadyLeft <= std::chrono::milliseconds::zero()) {
        _cancelResume();
        _startCore(); // nobody waits; its states are emitted as usual
        return;
    }
    if (wallLeft > steadyLeft + kClockSlack) {
        _resumeAt = now.addMSecs(steadyLeft.count());
        wallLeft = steadyLeft;
        _emit({TunnelStatus::paused, std::nullopt, _link, std::nullopt, _resumeAt});
    }
    _resumeTimer.start(std::min({_timings.pauseCheck, steadyLeft, wallLeft}));
}

QCoro::Task<bool> DesktopVpn::prepare()
{
    QPointer self(this);
    co_await _killLeftover();
    co_return self && QFile::exists(coreExecutable());
}

QString DesktopVpn::notPreparedReason() const
{
    const QString folder = missingCoreFolder();
    if (folder.isEmpty())
        return {};
    return u"没有找到连接内核：请把 %1 放到 %2"_s.arg(platform::coreFileName(), folder);
}

QString DesktopVpn::missingCoreFolder() const
{
    return QFile::exists(coreExecutable()) ? QString() : QDir::toNativeSeparators(coreDir);
}

QString DesktopVpn::coreHelp() const
{
    // The README installed with the program; its section "The proxy core" says what goes where.
    const QString readme = QDir(platform::programFolder()).filePath(QString::fromUtf8(settings::readmeFromProgram));
    if (!QFile::exists(readme))
        return {};
    return QUrl::fromLocalFile(QDir::cleanPath(readme)).toString();
}

QCoro::Task<> DesktopVpn::pause(int minutes)
{
    if (!_config)
        co_return;
    _cancelResume();
    QPointer self(this);
    ++_starts;
    co_await _stopCore();
    if (!self)
        co_return;
    // The user asked for time without the tunnel: nothing is blocked meanwhile. The resume blocks again.
    co_await _liftIfBlocking();
    if (!self)
        co_return;
    const auto length = _timings.minute * minutes;
    _cancelResume(); // a pause that overlapped this one
    _resumeAt = _timings.clock->now().addMSecs(length.count());
    _resumeBy = _timings.clock->steady() + length;
    _emit({TunnelStatus::paused, std::nullopt, _link, std::nullopt, _resumeAt});
    _checkPause();
}

QCoro::Task<> DesktopVpn::resume()
{
    _cancelResume();
    if (_config)
        co_await _startCore();
}

QCoro::Task<std::optional<Traffic>> DesktopVpn::traffic()
{
    if (!_process || _lastState.status != TunnelStatus::connected)
        co_return std::nullopt;
    HttpExchange request{"GET", QNetworkRequest(QUrl(u"http://127.0.0.1:%1/debug/vars"_s.arg(_metricsPort)))};
    request.stageTimeout = _timings.metricsTimeout;
    request.maxBodyBytes = settings::maxMetricsBytes;
    const std::optional<HttpAnswer> answer = co_await exchange(request); // any status: only the body counts
    if (!answer || answer->overLimit)
        co_return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer->body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        co_return std::nullopt;
    const QJsonValue tun = document.object().value(u"stats"_s)[u"inbound"_s][u"tun-in"_s];
    const auto downlink = wholeNumber(tun[u"downlink"_s]);
    const auto uplink = wholeNumber(tun[u"uplink"_s]);
    if (!downlink || !uplink)
        co_return std::nullopt;
    co_return Traffic{*downlink, *uplink};
}

QCoro::Task<QString> DesktopVpn::coreVersion()
{
    if (!QFile::exists(coreExecutable()))
        co_return QString();
    QProcess process;
    process.setProgram(coreExecutable());
    process.setArguments({u"version"_s});
    process.setWorkingDirectory(coreDir);
    const bool started = co_await platform::startProcess(&process, QIODevice::ReadOnly);
    if (!started)
        throw std::runtime_error("the core cannot be run");
    // A core that hangs must not hold up the start of the program.
    const bool ended = co_await qCoro(&process).waitForFinished(_timings.versionTimeout);
    if (!ended) {
        process.kill();
        co_await qCoro(&process).waitForFinished(_timings.stopGrace);
        co_return QString();
    }
    static const QRegularExpression version(u"Xray (\\S+)"_s);
    co_return version.match(QString::fromUtf8(process.readAllStandardOutput())).captured(1);
}

QCoro::Task<bool> DesktopVpn::openUrl(QString url)
{
    if (!url.startsWith(u"https://"_s) && (url.isEmpty() || url != coreHelp()))
        co_return false;
    co_return co_await platform::openInBrowser(url);
}

QCoro::Task<DebugHandoff> DesktopVpn::takeDebugHandoff()
{
    co_return DebugHandoff{};
}

QCoro::Task<> DesktopVpn::shutdown()
{
    _cancelResume();
    ++_starts;
    QPointer self(this);
    co_await _stopCore();
    if (self)
        co_await _liftIfBlocking();
}

// ---- the kill switch ----

void DesktopVpn::setGuard(std::shared_ptr<const platform::TrafficGuard> guard)
{
    _guard = std::move(guard);
    // Where the guard can tell at once (Windows, whose block also outlives a restart), it says whether a
    // block was left; elsewhere the record does: a block this program put in place during this boot and
    // never lifted, because it crashed or was killed.
    const std::optional<bool> now = _guard ? _guard->blockingNow() : std::nullopt;
    _blocking = now ? *now : _guard && blockRecorded(dataDir);
    if (now && !*now)
        forgetBlock(dataDir);
    Q_EMIT guardChanged();
}

void DesktopVpn::followKillSwitch(KillSwitch value)
{
    if (std::exchange(_killSwitch, value) != value)
        Q_EMIT guardChanged();
}

QCoro::Task<QString> DesktopVpn::setKillSwitch(KillSwitch value)
{
    if (value.on && !_guard)
        co_return u"这台电脑上还不能用断网保护"_s;
    const KillSwitch before = std::exchange(_killSwitch, value);
    QPointer self(this);
    const bool live = _config && (_lastState.status == TunnelStatus::connecting
                                  || _lastState.status == TunnelStatus::connected);
    QString refused;
    if (value.on && live) {
        const QString config = *_config;
        refused = co_await _applyBlock(config);
    } else if (!value.on && _blocking) {
        refused = co_await liftBlock();
    }
    if (!self)
        co_return refused;
    if (!refused.isEmpty())
        _killSwitch = before;
    Q_EMIT guardChanged();
    co_return refused;
}

QCoro::Task<QString> DesktopVpn::_applyBlock(QString config)
{
    QPointer self(this);
    QStringList unresolved;
    const std::vector<platform::killswitch::Server> servers = co_await coreServers(config, kLookUpWait, &unresolved);
    if (!self)
        co_return QString();
    for (const QString &name : std::as_const(unresolved))
        qWarning().noquote() << u"断网保护：找不到 %1 的地址，这台服务器在断网保护下连不上"_s.arg(name);
    const platform::killswitch::Block block{kTunDevice, _killSwitch.allowLan, kTunnelDns, servers};
    if (_blocking && _applied == block)
        co_return QString();
    // Recorded first: a crash during the apply must not leave a block this program does not know of.
    if (!recordBlock(dataDir))
        co_return u"记不下断网保护的状态（kill-switch.on）"_s;
    const QString corePath = QFileInfo(coreExecutable()).absoluteFilePath();
    const platform::GuardOutcome outcome = co_await _guard->apply(block, corePath);
    if (!self)
        co_return QString();
    if (!outcome.done) {
        if (!_blocking)
            forgetBlock(dataDir);
        co_return outcome.message;
    }
    _applied = block;
    _setBlocking(true);
    co_return QString();
}

QCoro::Task<QString> DesktopVpn::liftBlock()
{
    if (!_guard)
        co_return QString();
    QPointer self(this);
    const platform::GuardOutcome outcome = co_await _guard->lift();
    if (!self || !outcome.done)
        co_return outcome.message;
    forgetBlock(dataDir);
    _applied.reset();
    _setBlocking(false);
    co_return QString();
}

bool DesktopVpn::coreNeedsRights() const
{
    return _guard && _guard->coreNeedsRights(coreExecutable());
}

QCoro::Task<QString> DesktopVpn::grantCoreRights()
{
    if (!_guard)
        co_return QString();
    const platform::GuardOutcome outcome = co_await _guard->grantCore(QFileInfo(coreExecutable()).absoluteFilePath());
    co_return outcome.message;
}

QCoro::Task<> DesktopVpn::_liftIfBlocking()
{
    if (!_blocking)
        co_return;
    const QString refused = co_await liftBlock();
    if (!refused.isEmpty())
        qWarning().noquote() << u"断网保护没能解除："_s + refused;
}

void DesktopVpn::_setBlocking(bool on)
{
    if (std::exchange(_blocking, on) != on)
        Q_EMIT guardChanged();
}

} // namespace dorvika

#include "desktop_vpn.moc"
