#include "core/latency.h"

#include "platform/connect_batch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostInfo>
#include <QThread>
#include <QTimer>
#include <QCoroSignal>

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace dorvika {

namespace {

constexpr qint64 kNsPerMs = 1'000'000;

// One measurement run: every line's connect in one batch, one timer for all the deadlines, one
// look-up per host name. Each line is timed from its own start: the look-up of its host and then
// its connect, to each address of the host in turn until one opens.
class ProbeRun
{
public:
    ProbeRun(const QList<Line> &lines, std::chrono::milliseconds timeout)
        : _timeoutNs(qint64(timeout.count()) * kNsPerMs)
        , _batch([this](int id, bool opened) { _connected(id, opened); })
        , _probes(size_t(lines.size()))
        , _results(lines.size())
        , _left(int(lines.size()))
    {
        _wake.setSingleShot(true);
        _wake.setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
        _clock.start();
        for (int i = 0; i < int(lines.size()); ++i)
            _begin(i, lines[i]);
        _arm();
    }

    bool finished() const { return _left == 0; }
    // Fires at the next deadline, or at once when the last line is done.
    QTimer &wake() { return _wake; }
    const QList<std::optional<int>> &results() const { return _results; }

    // Gives up on the lines whose time is up.
    void expire()
    {
        const qint64 now = _clock.nsecsElapsed();
        for (int i = 0; i < int(_probes.size()); ++i) {
            Probe &probe = _probes[size_t(i)];
            if ((probe.stage == Stage::lookingUp || probe.stage == Stage::connecting)
                && now - probe.startedNs >= _timeoutNs) {
                _batch.abandon(i);
                _finish(i, false);
            }
        }
        _startQueued();
        _arm();
    }

private:
    enum class Stage { lookingUp, connecting, queued, done };

    struct Probe
    {
        Stage stage = Stage::done;
        int host = -1;
        int nextAddress = 0;
        quint16 port = 0;
        qint64 startedNs = 0;
    };

    struct Host
    {
        bool resolved = false;
        QList<QHostAddress> addresses;
        QList<int> waiting; // lines waiting for the look-up
    };

    void _begin(int i, const Line &line)
    {
        const auto host = line.host();
        const auto port = line.port();
        if (!host || !port || *port < 0 || *port > 65535) {
            _finish(i, false);
            return;
        }
        Probe &probe = _probes[size_t(i)];
        probe.host = _hostIndex(*host);
        probe.port = quint16(*port);
        probe.startedNs = _clock.nsecsElapsed();
        Host &entry = _hosts[size_t(probe.host)];
        if (entry.resolved) {
            _connectNext(i);
        } else {
            probe.stage = Stage::lookingUp;
            entry.waiting.append(i);
        }
    }

    int _hostIndex(const QString &name)
    {
        if (const auto found = _hostIndexes.constFind(name); found != _hostIndexes.cend())
            return *found;
        const int index = int(_hosts.size());
        _hostIndexes.insert(name, index);
        _hosts.emplace_back();
        QHostAddress literal;
        if (literal.setAddress(name)) {
            _hosts.back().resolved = true;
            _hosts.back().addresses = {literal};
        } else {
            // The look-up is part of each line's time; it answers through the event loop.
            QHostInfo::lookupHost(name, &_wake, [this, index](const QHostInfo &info) { _resolved(index, info); });
        }
        return index;
    }

    void _resolved(int index, const QHostInfo &info)
    {
        Host &host = _hosts[size_t(index)];
        host.resolved = true;
        if (info.error() == QHostInfo::NoError)
            host.addresses = info.addresses();
        const QList<int> waiting = std::exchange(host.waiting, {});
        for (const int i : waiting) {
            if (_probes[size_t(i)].stage == Stage::lookingUp)
                _connectNext(i);
        }
        _wakeIfDone();
    }

    // Tries the host's addresses in turn from where the line left off; none when all fail.
    void _connectNext(int i)
    {
        Probe &probe = _probes[size_t(i)];
        const QList<QHostAddress> &addresses = _hosts[size_t(probe.host)].addresses;
        while (probe.nextAddress < addresses.size()) {
            switch (_batch.start(i, addresses[probe.nextAddress], probe.port)) {
            case platform::ConnectBatch::Start::waiting:
                ++probe.nextAddress;
                probe.stage = Stage::connecting;
                return;
            case platform::ConnectBatch::Start::opened:
                _finish(i, true);
                return;
            case platform::ConnectBatch::Start::failed:
                ++probe.nextAddress;
                continue;
            case platform::ConnectBatch::Start::noDescriptor:
                // Waits for one of this run's sockets to close; none open means none will.
                if (_batch.waiting() == 0)
                    break;
                probe.stage = Stage::queued;
                _queue.push_back(i);
                return;
            }
            break;
        }
        _finish(i, false);
    }

    void _connected(int i, bool opened)
    {
        if (opened)
            _finish(i, true);
        else
            _connectNext(i);
        _startQueued();
        _wakeIfDone();
    }

    // Lines that waited for a socket start now, their clocks and deadlines with them: a line is
    // timed by its own connect, not by the others'.
    void _startQueued()
    {
        while (!_queue.empty()) {
            const int i = _queue.front();
            _queue.pop_front();
            Probe &probe = _probes[size_t(i)];
            probe.startedNs = _clock.nsecsElapsed();
            _connectNext(i);
            if (probe.stage == Stage::queued) {
                // Still no socket: it went to the back; put it first again and wait for the next close.
                _queue.pop_back();
                _queue.push_front(i);
                return;
            }
        }
    }

    void _finish(int i, bool opened)
    {
        Probe &probe = _probes[size_t(i)];
        const qint64 elapsedNs = _clock.nsecsElapsed() - probe.startedNs;
        if (opened && elapsedNs <= _timeoutNs)
            _results[i] = int(elapsedNs / kNsPerMs);
        probe.stage = Stage::done;
        --_left;
    }

    void _wakeIfDone()
    {
        if (_left == 0)
            _wake.start(0);
    }

    // At the earliest deadline still running.
    void _arm()
    {
        if (_left == 0)
            return;
        qint64 earliest = std::numeric_limits<qint64>::max();
        for (const Probe &probe : _probes) {
            if (probe.stage == Stage::lookingUp || probe.stage == Stage::connecting)
                earliest = std::min(earliest, probe.startedNs + _timeoutNs);
        }
        if (earliest == std::numeric_limits<qint64>::max())
            return; // only queued lines: a close starts them
        const qint64 leftNs = std::max<qint64>(0, earliest - _clock.nsecsElapsed());
        _wake.start(int((leftNs + kNsPerMs - 1) / kNsPerMs));
    }

    const qint64 _timeoutNs;
    QElapsedTimer _clock;
    QTimer _wake;
    platform::ConnectBatch _batch;
    std::vector<Probe> _probes;
    QList<std::optional<int>> _results;
    int _left;
    std::vector<Host> _hosts;
    QHash<QString, int> _hostIndexes;
    std::deque<int> _queue;
};

// A run on a thread of its own, so that the window's busy moments (its first frame, a page being
// made) do not count into the lines' times: a connect is timed when it opens, not when the window
// gets round to hearing of it.
class ProbeThread : public QThread
{
public:
    ProbeThread(QList<Line> lines, std::chrono::milliseconds timeout)
        : _lines(std::move(lines))
        , _timeout(timeout)
    {
    }

    // A run given up (its caller is gone) ends at once, closing its sockets.
    ~ProbeThread() override
    {
        quit();
        wait();
    }

    QList<std::optional<int>> results;

protected:
    void run() override
    {
        ProbeRun probes(_lines, _timeout);
        QObject::connect(&probes.wake(), &QTimer::timeout, &probes.wake(), [this, &probes] {
            probes.expire();
            if (probes.finished())
                quit();
        });
        if (!probes.finished())
            exec();
        results = probes.results();
    }

private:
    const QList<Line> _lines;
    const std::chrono::milliseconds _timeout;
};

} // namespace

QCoro::Task<QList<std::optional<int>>> handshakesMs(QList<Line> lines, std::chrono::milliseconds timeout)
{
    ProbeThread thread(std::move(lines), timeout);
    // The thread's end, heard on this thread's event loop, which runs only once this waits below.
    QTimer ended;
    ended.setSingleShot(true);
    QObject::connect(&thread, &QThread::finished, &ended, [&ended] { ended.start(0); });
    thread.start();
    co_await qCoro(&ended, &QTimer::timeout);
    co_return thread.results;
}

QCoro::Task<std::optional<int>> handshakeMs(Line line, std::chrono::milliseconds timeout)
{
    const QList<Line> lines{line};
    const QList<std::optional<int>> results = co_await handshakesMs(lines, timeout);
    co_return results.first();
}

} // namespace dorvika
