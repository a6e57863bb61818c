// A measurement run probes every line at once: 1,000 probes against loopback listeners, next to a
// single probe, show what running them together costs.
#include "core/latency.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <memory>
#include <vector>

using namespace dorvika;

namespace {

// Listeners that accept and drop every connection, so their queues never fill up.
class Listeners
{
public:
    explicit Listeners(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto server = std::make_unique<QTcpServer>();
            server->setListenBacklogSize(1024);
            if (!server->listen(QHostAddress::LocalHost, 0))
                qFatal("cannot listen: %s", qPrintable(server->errorString()));
            QTcpServer *raw = server.get();
            QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
                while (QTcpSocket *socket = raw->nextPendingConnection())
                    delete socket;
            });
            _servers.push_back(std::move(server));
        }
    }

    Line line(int i) const
    {
        const quint16 port = _servers[size_t(i) % _servers.size()]->serverPort();
        return Line{QStringLiteral("bench"), QStringLiteral("vless://id@127.0.0.1:%1#bench").arg(port), std::nullopt, false};
    }

private:
    std::vector<std::unique_ptr<QTcpServer>> _servers;
};

struct Run
{
    int left = 0;
    int failed = 0;
    QEventLoop loop;
};

QCoro::Task<> probe(Line line, Run *run)
{
    const auto ms = co_await handshakeMs(line);
    if (!ms)
        ++run->failed;
    if (--run->left == 0)
        run->loop.quit();
}

// Starts all probes at once and runs the event loop until the last one completes.
int probeAll(const Listeners &listeners, int count)
{
    Run run;
    run.left = count;
    std::vector<QCoro::Task<>> probes;
    probes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        probes.push_back(probe(listeners.line(i), &run));
    if (run.left > 0)
        run.loop.exec();
    return run.failed;
}

void oneProbe(benchmark::State &state)
{
    const Listeners listeners(1);
    int failed = 0;
    for (auto _ : state)
        failed += probeAll(listeners, 1);
    state.counters["failed"] = failed;
}

void thousandProbesAtOnce(benchmark::State &state)
{
    const Listeners listeners(8);
    int failed = 0;
    for (auto _ : state)
        failed += probeAll(listeners, 1000);
    state.counters["failed"] = failed;
}

} // namespace

BENCHMARK(oneProbe)->Unit(benchmark::kMicrosecond)->UseRealTime();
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
