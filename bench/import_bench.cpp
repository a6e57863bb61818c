// Importing 10,000 share links of every kind and saving the book, beside the yardstick: a bare parse
// of the same links' JSON form and a write of the book's JSON (bare_book_write.h).
// - `dorvika-cli import` into a fresh data folder and the minimal program, each run as a child process:
//   time to its exit, processor time, and peak resident memory (/usr/bin/time).
// - The window's import (AppController::importText, which the clipboard and file imports end in; the
//   screens' face is not attached) and the yardstick, in this process: time, processor time, and how far
//   the peak resident memory rose above what was resident before.
// The ratios are printed after the benchmarks. `import_bench --links` prints the links instead, to
// profile a command by itself: `import_bench --links | valgrind --tool=callgrind dorvika-cli --data-dir
// <new folder> import`.
#include "bare_book_write.h"

#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "model/lines.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <random>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

extern char **environ;

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

constexpr int kLinks = 10000;

// ---- the links ----

class LinkMaker
{
public:
    QString link(int i)
    {
        const QString host = hostFor(i);
        const QString name = nameFor(i);
        const QString tag = name.isEmpty() ? QString() : u'#' + QString::fromLatin1(QUrl::toPercentEncoding(name));
        switch (i % 9) {
        case 0: // VLESS with REALITY
            return u"vless://%1@%2:443?encryption=none&flow=xtls-rprx-vision&security=reality&sni=www.microsoft.com"
                   u"&fp=chrome&pbk=%3&sid=%4&type=tcp&headerType=none%5"_s
                .arg(uuid(), host, base64Url(32), hex(8), tag);
        case 1: // VLESS over WebSocket with TLS
            return u"vless://%1@%2:%3?encryption=none&security=tls&sni=%2&fp=randomized&type=ws&host=%2"_s
                       .arg(uuid(), host, QString::number(port()))
                   + u"&path=%2Fws%3Fed%3D2048"_s + tag; // escapes that arg() must not see
        case 2: // VLESS over gRPC
            return u"vless://%1@%2:443?encryption=none&security=tls&sni=%2&alpn=h2&type=grpc&serviceName=%3&mode=gun%4"_s
                .arg(uuid(), host, hex(12), tag);
        case 3: { // VMess in its base64 JSON form
            const QString json = u"{\"v\":\"2\",\"ps\":\"%1\",\"add\":\"%2\",\"port\":\"%3\",\"id\":\"%4\",\"aid\":\"0\","
                                 u"\"scy\":\"auto\",\"net\":\"ws\",\"type\":\"none\",\"host\":\"%2\",\"path\":\"/%5\","
                                 u"\"tls\":\"tls\",\"sni\":\"%2\",\"alpn\":\"\",\"fp\":\"chrome\"}"_s
                                     .arg(name, host, QString::number(port()), uuid(), hex(6));
            return u"vmess://"_s + QString::fromLatin1(json.toUtf8().toBase64());
        }
        case 4: // Trojan
            return u"trojan://%1@%2:443?security=tls&sni=%2&type=tcp&headerType=none%3"_s.arg(hex(16), host, tag);
        case 5: // Shadowsocks, SIP002 with the user info in base64
            return u"ss://%1@%2:%3%4"_s.arg(QString::fromLatin1(QByteArray("chacha20-ietf-poly1305:" + hex(12).toLatin1())
                                                                   .toBase64(QByteArray::Base64UrlEncoding
                                                                             | QByteArray::OmitTrailingEquals)),
                                           host, QString::number(port()), tag);
        case 6: // Shadowsocks 2022, the key percent-encoded
            return u"ss://2022-blake3-aes-128-gcm%3A%1@%2:%3%4"_s.arg(
                QString::fromLatin1(QUrl::toPercentEncoding(base64(16))), host, QString::number(port()), tag);
        case 7: // Shadowsocks in the all-base64 form
            return u"ss://%1%2"_s.arg(QString::fromLatin1(
                                         (u"aes-256-gcm:%1@%2:%3"_s.arg(hex(10), host, QString::number(port()))).toUtf8().toBase64()),
                                     tag);
        default: // Hysteria2
            return u"%1://%2@%3:%4?sni=%3&obfs=salamander&obfs-password=%5&insecure=0%6"_s.arg(
                i % 2 ? u"hysteria2"_s : u"hy2"_s, hex(16), host, QString::number(port()), hex(8), tag);
        }
    }

private:
    std::mt19937 _random{30};

    int below(int n) { return int(_random() % unsigned(n)); }
    int port() { return below(5) == 0 ? 443 : 10000 + below(50000); }

    QString hex(int bytes)
    {
        QByteArray raw(bytes, Qt::Uninitialized);
        for (char &c : raw)
            c = char(below(256));
        return QString::fromLatin1(raw.toHex());
    }
    QString base64(int bytes) { return QString::fromLatin1(QByteArray::fromHex(hex(bytes).toLatin1()).toBase64()); }
    QString base64Url(int bytes)
    {
        return QString::fromLatin1(QByteArray::fromHex(hex(bytes).toLatin1())
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    QString uuid()
    {
        const QString h = hex(16);
        return u"%1-%2-%3-%4-%5"_s.arg(h.first(8), h.sliced(8, 4), h.sliced(12, 4), h.sliced(16, 4), h.sliced(20));
    }

    QString hostFor(int i)
    {
        switch (below(10)) {
        case 0:
            return u"203.0.%1.%2"_s.arg(below(256)).arg(1 + below(254));
        case 1:
            return u"[2001:db8:%1::%2]"_s.arg(below(65536), 0, 16).arg(1 + below(65535), 0, 16);
        default:
            return u"n%1-%2.edge%3.example.net"_s.arg(i).arg(hex(3)).arg(below(40));
        }
    }

    QString nameFor(int i)
    {
        static const QStringList stems{u"🇭🇰 香港 IPLC"_s, u"🇯🇵 东京"_s,       u"🇸🇬 新加坡 BGP"_s, u"🇺🇸 美国 洛杉矶"_s,
                                       u"🇰🇷 首尔"_s,       u"🇹🇼 台北 HiNet"_s, u"🇩🇪 Frankfurt"_s,  u"🇬🇧 London"_s,
                                       u"US-Seattle"_s,     u"日本 大阪 中转"_s};
        if (below(20) == 0)
            return {}; // unnamed: numbered on import
        QString name = stems[below(int(stems.size()))] + u' ' + QString::number(i % 100).rightJustified(2, u'0');
        if (below(3) == 0)
            name += u" | %1x"_s.arg(below(4) * 0.5 + 1.0);
        return name;
    }
};

// kLinks lines of pasted text: a link each, with a few repeats and a subscription's notes among them.
QString linksText()
{
    LinkMaker maker;
    QStringList lines;
    lines.reserve(kLinks);
    for (int i = 0; i < kLinks; ++i) {
        if (i % 97 == 96)
            lines.append(lines[i - 50]);
        else if (i % 331 == 330)
            lines.append(u"剩余流量：128.5GB"_s);
        else
            lines.append(maker.link(i));
    }
    return lines.join(u'\n') + u'\n';
}

// The same links as the book's lines array holds them: what the yardstick parses.
std::string linesJson(const QString &links)
{
    QString out = u"["_s;
    for (const Line &line : parseShareLinks(links, 1)) {
        if (out.size() > 1)
            out += u',';
        out += line.toJson();
    }
    out += u']';
    return out.toStdString();
}

struct Input
{
    QTemporaryDir dir;
    QString links = linksText();
    std::string json = linesJson(links);
    QString linksFile = dir.filePath(u"links.txt"_s);
    QString jsonFile = dir.filePath(u"lines.json"_s);

    Input()
    {
        for (const auto &[path, bytes] : {std::pair{linksFile, links.toUtf8()},
                                          std::pair{jsonFile, QByteArray::fromStdString(json)}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
};

Input &input()
{
    static Input shared;
    return shared;
}

// ---- measuring ----

using Clock = std::chrono::steady_clock;

// One import: the time until it ended, the processor time it took (the figure to trust on a busy
// machine) and its peak resident memory.
struct Run
{
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKB = 0;
};

struct Figures
{
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKB = 0;
    int runs = 0;
};
std::map<std::string, Figures> figures;

void record(benchmark::State &state, const char *key, const Run &run)
{
    state.SetIterationTime(run.seconds);
    Figures &f = figures[key];
    f.seconds += run.seconds;
    f.cpuSeconds += run.cpuSeconds;
    f.peakKB = std::max(f.peakKB, run.peakKB);
    ++f.runs;
}

void report(benchmark::State &state, const char *key)
{
    const Figures &f = figures[key];
    state.counters["cpuMs"] = f.runs ? 1000 * f.cpuSeconds / f.runs : 0;
    state.counters["peakKB"] = double(f.peakKB);
}

double seconds(timeval time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

// A child with standard input from `in`, its output dropped. Its peak resident memory is what
// /usr/bin/time reports: this process's own wait4 would count what this process held when the child
// was made. None when it could not run or failed.
std::optional<Run> runChild(const QStringList &arguments, const QString &in)
{
    QTemporaryDir dir;
    const QString peakFile = dir.filePath(u"peak"_s);
    std::vector<QByteArray> owned{"/usr/bin/time", "-f", "%M", "-o", peakFile.toLocal8Bit()};
    for (const QString &argument : arguments)
        owned.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &each : owned)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    const QByteArray inPath = in.toLocal8Bit();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{}; // /usr/bin/time's and the program's together
    if (wait4(child, &status, 0, &usage) != child)
        return std::nullopt;
    Run run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    QFile peak(peakFile);
    if (!peak.open(QIODevice::ReadOnly))
        return std::nullopt;
    run.peakKB = peak.readAll().trimmed().toLong();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.peakKB <= 0)
        return std::nullopt;
    return run;
}

long statusKB(const char *field)
{
    long kb = 0;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0 && line[length] == ':')
                kb = std::atol(line + length + 1);
        }
        std::fclose(status);
    }
    return kb;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Something done in this process: from the start, the peak resident memory counts anew from what is
// resident, the heap's free pages given back first so that reusing them counts as growth too.
class InProcess
{
public:
    InProcess()
    {
        malloc_trim(0);
        if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", refs);
            std::fclose(refs);
        }
        _residentKB = statusKB("VmRSS");
        _cpu = processCpuSeconds();
        _start = Clock::now();
    }

    Run done() const
    {
        Run run;
        run.seconds = std::chrono::duration<double>(Clock::now() - _start).count();
        run.cpuSeconds = processCpuSeconds() - _cpu;
        run.peakKB = statusKB("VmHWM") - _residentKB;
        return run;
    }

private:
    long _residentKB = 0;
    double _cpu = 0;
    Clock::time_point _start;
};

// ---- the benchmarks ----

// The build's dorvika-cli, or another build's named by $DORVIKA_CLI (to compare two builds in one run).
QString cliPath()
{
    const QString other = qEnvironmentVariable("DORVIKA_CLI");
    return other.isEmpty() ? QString::fromUtf8(DORVIKA_CLI) : other;
}

void BM_CliImport(benchmark::State &state)
{
    const Input &in = input();
    for (auto _ : state) {
        QTemporaryDir data;
        const auto run = runChild({cliPath(), u"--data-dir"_s, data.path(), u"import"_s}, in.linksFile);
        if (!run || !QFile::exists(data.filePath(u"lines.json"_s))) {
            state.SkipWithError("dorvika-cli import failed");
            break;
        }
        record(state, "BM_CliImport", *run);
    }
    report(state, "BM_CliImport");
}
BENCHMARK(BM_CliImport)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareProgram(benchmark::State &state)
{
    const Input &in = input();
    for (auto _ : state) {
        QTemporaryDir data;
        const auto run = runChild({QString::fromUtf8(BARE_BOOK_WRITE), data.filePath(u"lines.json"_s)}, in.jsonFile);
        if (!run) {
            state.SkipWithError("bare_book_write failed");
            break;
        }
        record(state, "BM_BareProgram", *run);
    }
    report(state, "BM_BareProgram");
}
BENCHMARK(BM_BareProgram)->UseManualTime()->Unit(benchmark::kMillisecond);

QCoro::Task<> loadThenQuit(AppController &controller, QEventLoop &loop)
{
    co_await controller.load();
    loop.quit();
}

QCoro::Task<> importThenQuit(AppController &controller, const QString &text, QEventLoop &loop, int &added)
{
    added = co_await controller.importText(text);
    loop.quit();
}

void BM_WindowImport(benchmark::State &state)
{
    const Input &in = input();
    for (auto _ : state) {
        QTemporaryDir root;
        ControllerOptions options;
        options.followUps = false; // no probes of the new lines
        AppController controller(
            std::make_unique<DesktopVpn>(root.filePath(u"core"_s), root.filePath(u"data"_s)), options);
        QEventLoop loop;
        auto loading = loadThenQuit(controller, loop);
        if (!controller.ready())
            loop.exec();

        int added = 0;
        const InProcess measured;
        auto importing = importThenQuit(controller, in.links, loop, added);
        if (added == 0)
            loop.exec();
        const Run run = measured.done();
        if (added == 0) {
            state.SkipWithError("nothing imported");
            break;
        }
        record(state, "BM_WindowImport", run);
    }
    report(state, "BM_WindowImport");
}
BENCHMARK(BM_WindowImport)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareInProcess(benchmark::State &state)
{
    const Input &in = input();
    for (auto _ : state) {
        QTemporaryDir data;
        const std::string path = data.filePath(u"lines.json"_s).toStdString();
        const InProcess measured;
        const bool written = bareParseAndWrite(in.json, path);
        const Run run = measured.done();
        if (!written) {
            state.SkipWithError("bare write failed");
            break;
        }
        record(state, "BM_BareInProcess", run);
    }
    report(state, "BM_BareInProcess");
}
BENCHMARK(BM_BareInProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

void printRatio(const char *what, const std::string &ours, const std::string &yardstick)
{
    const auto a = figures.find(ours), b = figures.find(yardstick);
    if (a == figures.end() || b == figures.end() || !a->second.runs || !b->second.runs)
        return;
    const Figures &o = a->second, &y = b->second;
    const auto line = [](const char *figure, double ours, double yardstick, const char *unit) {
        std::printf("  %-12s %9.1f %s vs %9.1f %s = %5.2fx\n", figure, ours, unit, yardstick, unit,
                    ours / std::max(yardstick, 1e-9));
    };
    std::printf("%s:\n", what);
    line("time", 1000 * o.seconds / o.runs, 1000 * y.seconds / y.runs, "ms");
    line("CPU time", 1000 * o.cpuSeconds / o.runs, 1000 * y.cpuSeconds / y.runs, "ms");
    line("peak memory", double(o.peakKB), double(y.peakKB), "KB");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--links") == 0) {
        std::fputs(linksText().toUtf8().constData(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("%d lines of links, %zu KB; their JSON form %zu KB\n", kLinks,
                size_t(input().links.toUtf8().size() / 1024), input().json.size() / 1024);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nagainst a bare parse and write of the same JSON with nlohmann::json:\n");
    printRatio("dorvika-cli import", "BM_CliImport", "BM_BareProgram");
    printRatio("the window's import (growth of the peak)", "BM_WindowImport", "BM_BareInProcess");
    return 0;
}
