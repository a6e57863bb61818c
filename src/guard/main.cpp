// dorvika-guard: the one program that runs with root's rights, started through polkit. It does four fixed
// things and nothing a caller can widen: applies the kill switch's nftables table, lifts it, says whether
// it is in place, and grants the installed core CAP_NET_ADMIN. Tools run by execve with fixed paths and a
// fixed environment, never through a shell.
//
//   dorvika-guard apply            the description on standard input (see kill_switch_rules.h)
//   dorvika-guard lift
//   dorvika-guard status           {"blocking":true|false}
//   dorvika-guard grant-core PATH
//
// Exit 0 done, 1 a system tool failed, 2 refused (why on standard error, in Chinese), 64 bad command line.

#include "platform/kill_switch_rules.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ks = dorvika::platform::killswitch;

namespace {

#ifndef DORVIKA_NFT
#define DORVIKA_NFT "/usr/sbin/nft"
#endif
#ifndef DORVIKA_SETCAP
#define DORVIKA_SETCAP "/usr/sbin/setcap"
#endif

constexpr int exitDone = 0, exitFailed = 1, exitRefused = 2, exitUsage = 64;

void say(const std::string &text)
{
    std::fputs((text + "\n").c_str(), stderr);
}

std::string systemWords(int error)
{
    return std::strerror(error);
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Runs PROGRAM with ARGS, INPUT on its standard input; its standard error is ours. Returns its exit
// status, or nullopt when it could not run or was killed. OUTPUT, when given, receives its standard output.
std::optional<int> run(const char *program, std::vector<std::string> args, std::string_view input,
                       std::string *output = nullptr)
{
    int in[2], out[2] = {-1, -1};
    if (pipe2(in, O_CLOEXEC) != 0 || (output && pipe2(out, O_CLOEXEC) != 0)) {
        say(std::string("无法建立管道（") + systemWords(errno) + "）");
        return std::nullopt;
    }
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale[] = "LC_ALL=C";
    char *envp[] = {path, locale, nullptr};

    const pid_t pid = fork();
    if (pid < 0) {
        say(std::string("无法启动 ") + program + "（" + systemWords(errno) + "）");
        return std::nullopt;
    }
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        if (output)
            dup2(out[1], STDOUT_FILENO);
        // Nothing the caller left open reaches the tool.
        close_range(3, ~0U, 0);
        execve(program, argv.data(), envp);
        const std::string text = std::string("无法运行 ") + program + "（" + systemWords(errno) + "）\n";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
        _exit(127);
    }
    close(in[0]);
    if (output)
        close(out[1]);
    const bool written = writeAll(in[1], input);
    close(in[1]);
    if (output) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            output->append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127)
        return std::nullopt;
    return written ? WEXITSTATUS(status) : 1;
}

int nftScript(const std::string &script, const char *what)
{
    const auto status = run(DORVIKA_NFT, {"nft", "-f", "-"}, script);
    if (status == 0)
        return exitDone;
    say(std::string(what) + "（nft " + (status ? "exit " + std::to_string(*status) : "did not run") + "）");
    return exitFailed;
}

int apply()
{
    // One byte more than a description can take tells an over-long one from the longest.
    std::string text;
    char buffer[4096];
    while (text.size() <= ks::maxEncodedSize) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            say(std::string("读不了标准输入（") + systemWords(errno) + "）");
            return exitFailed;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::string script;
    try {
        script = ks::applyScript(ks::decode(text));
    } catch (const ks::Refused &refused) {
        say(refused.message());
        return exitRefused;
    }
    return nftScript(script, "没能挡住流量");
}

int status()
{
    std::string listing;
    const auto result = run(DORVIKA_NFT, {"nft", "list", "tables"}, {}, &listing);
    if (result != 0) {
        say("看不到防火墙的表（nft list tables）");
        return exitFailed;
    }
    const std::string ours = "table " + std::string(ks::family) + " " + std::string(ks::tableName);
    bool blocking = false;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        blocking = blocking || listing.compare(start, end - start, ours) == 0;
        start = end == std::string::npos ? listing.size() : end + 1;
    }
    std::puts(blocking ? "{\"blocking\":true}" : "{\"blocking\":false}");
    return exitDone;
}

// A folder or file the user could change lets the user swap the core for a program of their own, which
// would then run with the granted right.
std::optional<std::string> replaceableBy(const struct stat &info, bool folder)
{
    if (info.st_uid != 0)
        return folder ? "所在的文件夹不归 root 所有" : "内核文件不归 root 所有";
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return folder ? "所在的文件夹别的用户也能写" : "内核文件别的用户也能写";
    return std::nullopt;
}

int grantCore(const std::string &path)
{
    const auto refuse = [](const std::string &why) {
        say("不能给这个内核授权：" + why + "，别的用户可以换掉它");
        return exitRefused;
    };
    const bool plain = path.size() < PATH_MAX && path.find_first_not_of(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-+/") == std::string::npos;
    const std::size_t slash = path.rfind('/');
    if (!plain || path.front() != '/' || slash + 1 == path.size()) {
        say("不能给这个内核授权：路径要是绝对路径，只含字母、数字和 . _ - + /");
        return exitRefused;
    }
    char folder[PATH_MAX];
    if (!realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), folder)) {
        say(std::string("找不到内核所在的文件夹（") + systemWords(errno) + "）");
        return exitRefused;
    }
    // Every folder from the root down to the core's own.
    std::string walked;
    const std::string resolved = folder;
    std::size_t at = 0;
    do {
        const std::size_t next = resolved.find('/', at + 1);
        walked = next == std::string::npos ? resolved : resolved.substr(0, next);
        if (walked.empty())
            walked = "/";
        struct stat info {};
        if (lstat(walked.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return refuse("文件夹 " + walked + " 不是一个普通的文件夹");
        if (const auto why = replaceableBy(info, true))
            return refuse(*why + "（" + walked + "）");
        at = next;
    } while (at != std::string::npos);

    const std::string core = (resolved == "/" ? "" : resolved) + path.substr(slash);
    struct stat info {};
    if (lstat(core.c_str(), &info) != 0) {
        say(std::string("找不到内核文件（") + systemWords(errno) + "）");
        return exitRefused;
    }
    if (S_ISLNK(info.st_mode))
        return refuse("内核文件是符号链接");
    if (!S_ISREG(info.st_mode))
        return refuse("内核文件不是普通文件");
    if (const auto why = replaceableBy(info, false))
        return refuse(*why);
    const auto status = run(DORVIKA_SETCAP, {"setcap", "cap_net_admin+ep", core}, {});
    if (status == 0)
        return exitDone;
    say("没能给内核授权（setcap " + (status ? "exit " + std::to_string(*status) : std::string("did not run")) + "）");
    return exitFailed;
}

int usage()
{
    say("用法：dorvika-guard apply | lift | status | grant-core PATH");
    return exitUsage;
}

}  // namespace

int main(int argc, char **argv)
{
    // A caller that goes away while we write to a tool must not kill us half way.
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2)
        return usage();
    const std::string_view command = argv[1];
    if (command == "apply" && argc == 2)
        return apply();
    if (command == "lift" && argc == 2)
        return nftScript(ks::liftScript(), "没能解除断网保护");
    if (command == "status" && argc == 2)
        return status();
    if (command == "grant-core" && argc == 3)
        return grantCore(argv[2]);
    return usage();
}
