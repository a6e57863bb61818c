// A measurement run probes every line at once: 1,000 probes against loopback listeners, beside the
// floor, the same 1,000 connects made the fastest raw way (one thread, one epoll set), and a single
// probe alone.
#include "core/latency.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

using namespace dorvika;

namespace {

// Listening sockets with room for every connection of a round in their queues, emptied between
// rounds outside the timing: neither the probes nor the floor pay for the server side.
class Listeners
{
public:
    explicit Listeners(int count)
    {
        for (int i = 0; i < count; ++i) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t size = sizeof address;
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(fd, 4096) != 0
                || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0)
                qFatal("cannot listen");
            _fds.push_back(fd);
            _addresses.push_back(address);
        }
    }
    ~Listeners()
    {
        for (int fd : _fds)
            ::close(fd);
    }
    Listeners(const Listeners &) = delete;
    Listeners &operator=(const Listeners &) = delete;

    const sockaddr_in &address(int i) const { return _addresses[size_t(i) % _addresses.size()]; }

    Line line(int i) const
    {
        const int port = ntohs(address(i).sin_port);
        return Line{QStringLiteral("bench"), QStringLiteral("vless://id@127.0.0.1:%1#bench").arg(port), std::nullopt, false};
    }

    void drain() const
    {
        for (int fd : _fds) {
            for (int accepted; (accepted = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
                ::close(accepted);
        }
    }

private:
    std::vector<int> _fds;
    std::vector<sockaddr_in> _addresses;
};

QList<Line> linesTo(const Listeners &listeners, int count)
{
    QList<Line> lines;
    for (int i = 0; i < count; ++i)
        lines.append(listeners.line(i));
    return lines;
}

struct Run
{
    int failed = 0;
    bool done = false;
    QEventLoop loop;
};

QCoro::Task<> probe(QList<Line> lines, Run *run)
{
    const QList<std::optional<int>> results = co_await handshakesMs(lines);
    for (const auto &ms : results)
        run->failed += ms ? 0 : 1;
    run->done = true;
    run->loop.quit();
}

// Probes the lines all at once and runs the event loop until the last one completes.
int probeAll(const QList<Line> &lines)
{
    Run run;
    auto probing = probe(lines, &run);
    if (!run.done)
        run.loop.exec();
    return run.failed;
}

// The floor: socket, non-blocking connect, wait in one epoll set, read the outcome, close.
int connectAll(const Listeners &listeners, int count)
{
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    int failed = 0;
    int open = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in &address = listeners.address(i);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            ::close(fd);
        } else if (errno == EINPROGRESS) {
            epoll_event interest{};
            interest.events = EPOLLOUT;
            interest.data.fd = fd;
            ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &interest);
            ++open;
        } else {
            ::close(fd);
            ++failed;
        }
    }
    epoll_event events[256];
    while (open > 0) {
        const int ready = ::epoll_wait(poller, events, 256, 3000);
        if (ready <= 0)
            return failed + open;
        for (int i = 0; i < ready; ++i) {
            int error = 0;
            socklen_t size = sizeof error;
            ::getsockopt(events[i].data.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            failed += error != 0;
            ::close(events[i].data.fd);
            --open;
        }
    }
    ::close(poller);
    return failed;
}

constexpr int kListeners = 8;

void oneProbe(benchmark::State &state)
{
    const Listeners listeners(1);
    const QList<Line> lines = linesTo(listeners, 1);
    int failed = 0;
    for (auto _ : state) {
        failed += probeAll(lines);
        state.PauseTiming();
        listeners.drain();
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
}

// Each round of probes is followed, outside the timing, by a round of the floor, so that the ratio
// compares the two under the same load of a shared machine.
void thousandProbesAtOnce(benchmark::State &state)
{
    const Listeners listeners(kListeners);
    const QList<Line> lines = linesTo(listeners, 1000);
    int failed = 0;
    std::chrono::steady_clock::duration probes{}, floor{};
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        failed += probeAll(lines);
        probes += std::chrono::steady_clock::now() - started;
        state.PauseTiming();
        listeners.drain();
        const auto floorStarted = std::chrono::steady_clock::now();
        failed += connectAll(listeners, 1000);
        floor += std::chrono::steady_clock::now() - floorStarted;
        listeners.drain();
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
    state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / double(state.iterations());
    state.counters["x_floor"] = double(probes.count()) / double(floor.count());
}

void thousandRawConnects(benchmark::State &state)
{
    const Listeners listeners(kListeners);
    int failed = 0;
    for (auto _ : state) {
        failed += connectAll(listeners, 1000);
        state.PauseTiming();
        listeners.drain();
        state.ResumeTiming();
    }
    state.counters["failed"] = failed;
}

} // namespace

BENCHMARK(oneProbe)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(thousandRawConnects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(thousandProbesAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // 1,000 sockets at once need more descriptors than the usual soft limit.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
