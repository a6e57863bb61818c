// dorvika-guard run for real: its command line, the core files it must not grant, its polkit action, and
// (as root) the kill switch's table applied with real nftables in network namespaces the test makes,
// with a second namespace playing the outside world for the leak table. The machine's own ruleset is
// checked to be untouched.
#include "core/desktop_vpn.h"
#include "core/kill_switch.h"
#include "core/xray_config.h"
#include "fast_timings.h"
#include "platform/core_rights.h"
#include "platform/kill_switch_rules.h"
#include "platform/linux/guard_helper.h"
#include "run_task.h"
#include "stand_in.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <vector>
#include <optional>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorvika::platform::killswitch;
using namespace Qt::StringLiterals;
using dorvika::test::runTask;

namespace {

// Starts the helper and the system's own tools as child processes and judges them by exit code,
// output and effect. run() turns each call into a Ran, Namespace keeps a network namespace for the
// life of an object, and the fixtures skip where root or namespaces are not to be had. The leak
// tests wire a client namespace to one that runs probe servers, bring the block into one state
// after another, and compare the probes that get through with a table. Object lifetimes matter:
// servers stop and the thread returns home before the namespaces are deleted.
struct Ran
{
    int code = -1;  // -1: did not run or did not end
    QString out;
    QString err;
};

// A bound on a hung tool, not a timing: every command here ends in well under a second.
Ran run(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, args);
    // A program that cannot be started gives -1 with Qt's reason in err, so callers need only look
    // at one result.
    if (!process.waitForStarted())
        return {-1, {}, process.errorString()};
    process.write(input);
    // Ends the child's standard input, without which a tool that reads up to the end would wait
    // for more.
    process.closeWriteChannel();
    if (!process.waitForFinished(60'000)) {
        // Killed and then waited for, so no child outlives the call.
        process.kill();
        process.waitForFinished();
        return {-1, {}, u"did not end"_s};
    }
    // After a crash exitCode() means nothing, so that case is also reported as -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// As root, in a network namespace of its own that ends with it: a helper that wrongly took a command
// could then not block this machine's network.
Ran guard(const QStringList &args, const QByteArray &input = {})
{
    // Tried once and remembered. Being root is not enough, since a container may still forbid new
    // namespaces, so a harmless command is run in one first.
    static const bool isolated = geteuid() == 0 && run(u"unshare"_s, {u"-n"_s, u"true"_s}).code == 0;
    if (isolated)
        return run(u"unshare"_s, QStringList{u"-n"_s, QStringLiteral(DORVIKA_GUARD)} + args, input);
    return run(QStringLiteral(DORVIKA_GUARD), args, input);
}

TEST(Guard, RefusesAnyOtherCommandLine)
{
    // A command counts only as the exact lower-case word with exactly its own arguments: an extra
    // option, a second path, no path at all, or two commands joined by a semicolon are each
    // refused.
    const QList<QStringList> lines = {
        {},
        {u"flush"_s},
        {u"APPLY"_s},
        {u"apply"_s, u"extra"_s},
        {u"lift"_s, u"--all"_s},
        {u"status"_s, u"-a"_s},
        {u"grant-core"_s},
        {u"grant-core"_s, u"/usr/bin/true"_s, u"/usr/bin/false"_s},
        {u"apply;lift"_s},
    };
    for (const QStringList &line : lines) {
        // The input is a valid description, so only the command line can be the reason for the
        // refusal.
        const Ran ran = guard(line, "tun bv0\nallow-lan yes\n");
        // 64 stands for a wrong command line, apart from the 2 that refused content gets in the
        // tests below.
        EXPECT_EQ(ran.code, 64) << line.join(' ').toStdString();
        EXPECT_EQ(ran.err, u"用法：dorvika-guard apply | lift | status | grant-core PATH\n"_s);
    }
}

TEST(Guard, RefusesADescriptionBeforeNftSeesIt)
{
    struct Case
    {
        const char *name;
        QByteArray input;
        QString message;
    };
    // The loop runs up to and including maxServers and so adds one line too many: 4097 where 4096
    // are allowed.
    QByteArray tooMany = "tun bv0\nallow-lan yes\n";
    for (std::size_t i = 0; i <= maxServers; ++i)
        tooMany += "server 192.0.2.1 443 tcp\n";
    // The inputs also show the order of the checks. The over-long one has no final newline, yet it
    // is refused for its length, and a shell's characters are refused before the line holding them
    // is interpreted.
    const QList<Case> cases = {
        {"nothing", "", u"描述要以换行结束"_s},
        {"a shell's command", "tun bv0\nallow-lan yes\nserver 192.0.2.1 443 tcp; rm -rf /\n", u"描述里有不允许的字符"_s},
        {"a command substitution", "tun $(reboot)\nallow-lan yes\n", u"描述里有不允许的字符"_s},
        {"an nft statement", "tun bv0\nallow-lan yes\nflush ruleset\n", u"描述里有看不懂的一行：flush"_s},
        {"a device name too long", "tun brassvane-tunnel\nallow-lan yes\n", u"TUN 网卡名不是可用的网卡名"_s},
        {"a port out of range", "tun bv0\nallow-lan yes\nserver 192.0.2.1 70000 udp\n",
         u"第 1 个服务器的端口不在 1 到 65535 之间"_s},
        {"too many servers", tooMany, u"服务器太多：最多 4096 个"_s},
        // Megabytes on standard input: read up to the bound, then refused without reading the rest.
        {"over-long input", QByteArray(8 << 20, 'a'), u"描述太长"_s},
    };
    for (const Case &c : cases) {
        const Ran ran = guard({u"apply"_s}, c.input);
        EXPECT_EQ(ran.code, 2) << c.name;
        // Compared whole: the helper prints its one reason and nothing else, so no message from
        // nft can have slipped in.
        EXPECT_EQ(ran.err, c.message + u"\n"_s) << c.name;
    }
}

// pkexec's refusal (exit 126) in the user's words, with pkexec's own reason when it gives one.
TEST(GuardHelperOutcome, ARefusedAuthenticationSaysSo)
{
    struct Case
    {
        // Run by sh in the place of pkexec, to give its exit code and error text without a
        // password prompt.
        const char *script;
        QString message;
    };
    // The reason shown is what follows the colon in pkexec's line: "Request dismissed". Without
    // such a line the sentence stands without brackets.
    const QList<Case> cases = {
        {"echo 'Error executing command as another user: Request dismissed' >&2; exit 126",
         u"没有得到管理员授权（Request dismissed）"_s},
        {"exit 126", u"没有得到管理员授权"_s},
    };
    for (const Case &c : cases) {
        // The helper's own command word lands after the script, where sh takes it as $0 and the
        // script ignores it.
        const dorvika::platform::GuardHelper helper({u"sh"_s, u"-c"_s, QString::fromLatin1(c.script)});
        const auto outcome = runTask(helper.lift());
        EXPECT_FALSE(outcome.done) << c.script;
        EXPECT_EQ(outcome.message, c.message) << c.script;
    }
}

// A folder of the build, where the chain from / down is root's and writable by no one else, when the
// test runs as root; else why not.
// Whether the folder and every one above it are root's and writable by no one else.
bool onlyRootCanChange(QString folder)
{
    // Climbs from the folder to the root and gives false at the first step that is not root's or
    // that group or others may write to. For /srv/build it looks at /srv/build, /srv and /.
    QDir dir(folder);
    for (int depth = 0; depth < 256; ++depth) {
        // The canonical path is used so that the real folder is judged, not a link to it. A folder
        // that does not exist has an empty canonical path, so stat fails and the answer is false.
        struct stat info {};
        if (stat(QFile::encodeName(dir.canonicalPath()).constData(), &info) != 0 || info.st_uid != 0
            || (info.st_mode & (S_IWGRP | S_IWOTH)))
            return false;
        // Reaching / after all checks passed is the only way to true; a climb that fails earlier
        // gives false.
        if (dir.isRoot() || !dir.cdUp())
            return dir.isRoot();
    }
    return false;
}

TEST(Guard, GrantsOnlyACoreNoOtherUserCanReplace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "granting the core needs root: run the tests as root";
    if (!onlyRootCanChange(QCoreApplication::applicationDirPath()))
        GTEST_SKIP() << "the build folder or one above it is not root's alone, so no core in it may be granted";
    // Under the build folder: root's all the way down. /tmp is writable by everyone.
    QTemporaryDir safe(QCoreApplication::applicationDirPath() + u"/grant-XXXXXX"_s);
    // Made in the system's temporary folder, which the expected messages below take to be /tmp.
    QTemporaryDir open;
    ASSERT_TRUE(safe.isValid() && open.isValid());
    // A temporary folder starts out private to its owner. This opens it for reading but leaves
    // writing to root alone, which is what the grant asks for.
    ASSERT_EQ(chmod(QFile::encodeName(safe.path()).constData(), 0755), 0);
    // Puts a harmless program named like the core into a folder. An older copy is removed first
    // because QFile::copy does not overwrite, and the mode is set explicitly so it does not depend
    // on the source file.
    const auto core = [](const QString &folder, mode_t mode = 0755) {
        const QString path = folder + u"/xray"_s;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(u"/usr/bin/true"_s, path));
        EXPECT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    };
    // The one core that meets all the conditions. It is granted only at the end, after the
    // refusals.
    const QString granted = core(safe.path());

    QDir(safe.path()).mkdir(u"shared"_s);
    const QString shared = safe.filePath(u"shared"_s);
    // Set by chmod, since the umask could take the group's write bit away when the folder is made.
    chmod(QFile::encodeName(shared).constData(), 0775);
    const QString inShared = core(shared);
    QDir(safe.path()).mkdir(u"theirs"_s);
    const QString theirs = core(safe.filePath(u"theirs"_s));
    // Only the file changes hands; its folder stays root's, so the owner of the file must be the
    // reason for the refusal.
    ASSERT_EQ(chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    QDir(safe.path()).mkdir(u"writable"_s);
    // Mode 0757 lets other users write to the file itself, inside a folder that is in order.
    const QString writable = core(safe.filePath(u"writable"_s), 0757);
    const QString link = safe.filePath(u"link"_s);
    // The link points to the good core and is still refused: the last part of the path has to be
    // the file itself.
    ASSERT_TRUE(QFile::link(granted, link));
    const QString linkedFolder = safe.filePath(u"elsewhere"_s);
    // The path begins in the good folder but leads into the open one. The expected message names
    // /tmp, so the real location is what counts.
    ASSERT_TRUE(QFile::link(open.path(), linkedFolder));
    core(open.path());

    struct Case
    {
        const char *name;
        QString path;
        QString message;
    };
    const QString replaceable = u"，别的用户可以换掉它\n"_s;
    // The first four are refused for their text alone, a trailing slash included. The others have
    // an acceptable path, and the message then names the folder or the property of the file that
    // lets another user replace it.
    const QList<Case> refused = {
        {"a relative path", u"core/xray"_s, u"不能给这个内核授权：路径要是绝对路径，只含字母、数字和 . _ - + /\n"_s},
        {"a shell's words in the path", safe.path() + u"/xray;id"_s,
         u"不能给这个内核授权：路径要是绝对路径，只含字母、数字和 . _ - + /\n"_s},
        {"a space in the path", safe.path() + u"/x ray"_s,
         u"不能给这个内核授权：路径要是绝对路径，只含字母、数字和 . _ - + /\n"_s},
        {"a folder", safe.path() + u"/"_s, u"不能给这个内核授权：路径要是绝对路径，只含字母、数字和 . _ - + /\n"_s},
        {"in a folder everyone can write", open.path() + u"/xray"_s,
         u"不能给这个内核授权：所在的文件夹别的用户也能写（/tmp）"_s + replaceable},
        {"through a link to such a folder", linkedFolder + u"/xray"_s,
         u"不能给这个内核授权：所在的文件夹别的用户也能写（/tmp）"_s + replaceable},
        {"in a folder its group can write", inShared,
         u"不能给这个内核授权：所在的文件夹别的用户也能写（"_s + shared + u"）"_s + replaceable},
        {"owned by another user", theirs, u"不能给这个内核授权：内核文件不归 root 所有"_s + replaceable},
        {"writable by others", writable, u"不能给这个内核授权：内核文件别的用户也能写"_s + replaceable},
        {"a symbolic link", link, u"不能给这个内核授权：内核文件是符号链接"_s + replaceable},
    };
    for (const Case &c : refused) {
        const Ran ran = guard({u"grant-core"_s, c.path});
        EXPECT_EQ(ran.code, 2) << c.name;
        EXPECT_EQ(ran.err, c.message) << c.name;
        // getcap prints nothing for a file without capabilities, so a refusal must have left the
        // file unchanged.
        EXPECT_EQ(run(u"getcap"_s, {c.path}).out, QString()) << c.name;
    }
    // Here the path and its folder are fine and only the file is absent, which gets a message of
    // its own.
    const Ran missing = guard({u"grant-core"_s, safe.path() + u"/none"_s});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, u"找不到内核文件（No such file or directory）\n"_s);

    // Checked before as well, so that the same check after the grant proves the helper made the
    // difference.
    EXPECT_FALSE(dorvika::platform::grantsNetAdmin(granted.toStdString()));
    const Ran ran = guard({u"grant-core"_s, granted});
    ASSERT_EQ(ran.code, 0) << ran.err.toStdString();
    // Exactly one capability, permitted and effective ("ep"), and no other beside it.
    EXPECT_EQ(run(u"getcap"_s, {granted}).out, granted + u" cap_net_admin=ep\n"_s);
    EXPECT_TRUE(dorvika::platform::grantsNetAdmin(granted.toStdString()));
}

TEST(CoreRights, ReadFromTheFilesCapabilities)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "setting a file's capabilities needs root: run the tests as root";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(u"xray"_s);
    ASSERT_TRUE(QFile::copy(u"/usr/bin/true"_s, file));
    struct Case
    {
        QStringList setcap;  // empty: no capabilities at all
        bool grants;
    };
    // The right counts only when cap_net_admin is both permitted and effective for everyone who
    // runs the file. Other capabilities beside it neither help nor harm: the third row grants, the
    // sixth does not.
    const QList<Case> cases = {
        {{}, false},
        {{u"cap_net_admin+ep"_s}, true},
        {{u"cap_net_raw,cap_net_admin+ep"_s}, true},
        {{u"cap_net_admin+p"_s}, false},   // permitted but not raised when it runs
        {{u"cap_net_admin+ei"_s}, false},  // effective over an empty permitted set
        {{u"cap_net_raw+ep"_s}, false},
        {{u"-n"_s, u"1000"_s, u"cap_net_admin+ep"_s}, false},  // only for root of another user namespace
    };
    for (const Case &c : cases) {
        // Takes away what the previous case set. The result is not checked, because on the first
        // turn there is nothing to remove.
        run(u"setcap"_s, {u"-r"_s, file});
        if (!c.setcap.isEmpty()) {
            const Ran set = run(u"setcap"_s, c.setcap + QStringList{file});
            ASSERT_EQ(set.code, 0) << c.setcap.join(' ').toStdString() << ": " << set.err.toStdString();
        }
        EXPECT_EQ(dorvika::platform::grantsNetAdmin(file.toStdString()), c.grants) << c.setcap.join(' ').toStdString();
    }
    // A file that does not exist simply grants nothing.
    EXPECT_FALSE(dorvika::platform::grantsNetAdmin(folder.filePath(u"none"_s).toStdString()));
}

TEST(GuardPolicy, ThePolkitActionIsValidAndNamesTheHelper)
{
    const QString file = QStringLiteral(DORVIKA_POLKIT_ACTION);
    const QString dtd = u"/usr/share/polkit-1/policyconfig-1.dtd"_s;
    // The DTD comes with polkit; without it the file is still checked for form and content.
    const QStringList validate = QFile::exists(dtd) ? QStringList{u"--dtdvalid"_s, dtd} : QStringList{};
    // --nonet keeps xmllint from fetching anything, so the result does not depend on a network.
    const Ran valid = run(u"xmllint"_s, QStringList{u"--noout"_s, u"--nonet"_s} + validate + QStringList{file});
    ASSERT_EQ(valid.code, 0) << valid.err.toStdString();

    // Asks xmllint for one value and trims the newline. A node that is not there gives an empty
    // text and so fails the comparison.
    const auto value = [&](const QString &path) {
        return run(u"xmllint"_s, {u"--nonet"_s, u"--xpath"_s, path, file}).out.trimmed();
    };
    EXPECT_EQ(value(u"string(//action/@id)"_s), u"com.dorvika.brassvane.guard"_s);
    // Only the user of an active local session may go on, after an administrator's password that
    // polkit then remembers for a short time.
    EXPECT_EQ(value(u"string(//action/defaults/allow_any)"_s), u"no"_s);
    EXPECT_EQ(value(u"string(//action/defaults/allow_inactive)"_s), u"no"_s);
    EXPECT_EQ(value(u"string(//action/defaults/allow_active)"_s), u"auth_admin_keep"_s);
    EXPECT_EQ(value(u"string(//annotate[@key='org.freedesktop.policykit.exec.path'])"_s), u"@DORVIKA_GUARD_PATH@"_s);
    // string() above takes the first match only, so a second action in the file would go unchecked
    // without this count.
    EXPECT_EQ(value(u"count(//action)"_s), u"1"_s);
}


// A network namespace of the test's own, deleted at the end whatever happened.
class Namespace
{
public:
    // The process id keeps test runs at the same time apart, and the tag keeps apart the
    // namespaces of one test: bvg-1234-client and bvg-1234-world. A failure is kept in error(),
    // since a constructor has no result to give back.
    explicit Namespace(const QString &tag)
        : _name(u"bvg-%1-%2"_s.arg(getpid()).arg(tag))
    {
        const Ran added = run(u"ip"_s, {u"netns"_s, u"add"_s, _name});
        _error = added.code == 0 ? QString() : added.err.trimmed();
    }
    // Deletes only what this object made. If adding failed because the name was taken, the
    // namespace that has it stays.
    ~Namespace()
    {
        if (_error.isEmpty())
            run(u"ip"_s, {u"netns"_s, u"del"_s, _name});
    }
    // Not copyable: two objects with one name would both delete the namespace, the first while the
    // other still uses it.
    Namespace(const Namespace &) = delete;
    Namespace &operator=(const Namespace &) = delete;

    const QString &name() const { return _name; }
    // Why it could not be made; empty when it was.
    const QString &error() const { return _error; }
    // `ip netns exec` hands on the command's own output and exit code, so the result reads like
    // that of a direct run.
    Ran exec(const QStringList &command, const QByteArray &input = {}) const
    {
        return run(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, _name} + command, input);
    }
    Ran guard(const QStringList &args, const QByteArray &input = {}) const
    {
        return exec(QStringList{QStringLiteral(DORVIKA_GUARD)} + args, input);
    }
    QString ruleset() const { return exec({u"nft"_s, u"list"_s, u"ruleset"_s}).out; }
    // Empty when the table does not exist, because nft then writes to standard error only.
    QString ours() const
    {
        return exec({u"nft"_s, u"list"_s, u"table"_s, u"inet"_s, u"brassvane"_s}).out;
    }

private:
    QString _name;
    QString _error;
};

// The text form that `apply` reads from standard input.
QByteArray description(const Block &block)
{
    return QByteArray::fromStdString(encode(block));
}

// Lists the rules of whatever network namespace the calling thread is in. The fixture calls it
// before and after the test body, when that is the machine's own.
QString rootRuleset()
{
    return run(u"nft"_s, {u"list"_s, u"ruleset"_s}).out;
}

// Real nftables in namespaces of the test's own; the machine's own ruleset must be the same after.
class GuardInNamespace : public testing::Test
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "nftables in a network namespace needs root: run the tests as root";
        // Root inside a container may lack this right, so it is tried for real and its error is
        // shown as the reason for the skip.
        const Ran unshare = run(u"unshare"_s, {u"-n"_s, u"true"_s});
        if (unshare.code != 0)
            GTEST_SKIP() << "this machine does not permit network namespaces (unshare -n): "
                         << unshare.err.toStdString();
        // Read after the skips, so it is set only for tests that really run.
        _rootBefore = rootRuleset();
    }
    void TearDown() override
    {
        // A skipped test has no earlier ruleset to compare with.
        if (!IsSkipped()) {
            EXPECT_EQ(rootRuleset(), _rootBefore) << "the machine's own ruleset changed";
        }
    }

private:
    QString _rootBefore;
};

TEST_F(GuardInNamespace, ReplacesAndLiftsItsOwnTableAndNothingElse)
{
    Namespace ns(u"own"_s);
    ASSERT_EQ(ns.error(), QString());
    // Someone else's tables, one of them hooked into the same place, must come through untouched.
    const Ran others = ns.exec({u"nft"_s, u"-f"_s, u"-"_s},
                               "table inet other {\n\tchain out {\n\t\ttype filter hook output priority 10; "
                               "policy accept;\n\t\tip daddr 192.0.2.99 counter accept\n\t}\n}\ntable ip another {\n}\n");
    ASSERT_EQ(others.code, 0) << others.err.toStdString();
    const QString before = ns.ruleset();
    EXPECT_EQ(ns.guard({u"status"_s}).out, u"{\"blocking\":false}\n"_s);

    // One server for each address family and protocol, which fills the IPv4 and the IPv6 set
    // alike.
    const Block first{"bv0", true, "172.19.0.2", {{"198.51.100.7", 443, Protocol::Tcp}, {"2001:db8::5", 8443, Protocol::Udp}}};
    const Ran applied = ns.guard({u"apply"_s}, description(first));
    ASSERT_EQ(applied.code, 0) << applied.err.toStdString();
    QString table = ns.ours();
    // The lines are written the way nft prints them back, so they show what the kernel holds and
    // not just what was sent.
    for (const QString &line : {u"elements = { 198.51.100.7 . tcp . 443 }"_s, u"elements = { 2001:db8::5 . udp . 8443 }"_s,
                                u"type filter hook output priority filter; policy drop;"_s,
                                u"type filter hook input priority filter; policy drop;"_s, u"oifname \"bv0\" accept"_s,
                                u"ip daddr 172.19.0.2 drop"_s, u"meta l4proto { tcp, udp } th dport 53 drop"_s,
                                u"ip daddr . meta l4proto . th dport @servers4 accept"_s, u"ct state established,related accept"_s}) {
        EXPECT_TRUE(table.contains(line)) << line.toStdString() << "\n" << table.toStdString();
    }
    EXPECT_EQ(ns.guard({u"status"_s}).out, u"{\"blocking\":true}\n"_s);

    // Applied again: replaced in place, never a second table, nothing of the first left.
    const Block second{"tun9", false, "", {{"192.0.2.80", 8080, Protocol::Udp}}};
    ASSERT_EQ(ns.guard({u"apply"_s}, description(second)).code, 0);
    table = ns.ours();
    EXPECT_EQ(ns.exec({u"nft"_s, u"list"_s, u"tables"_s}).out.count(u"table inet brassvane"_s), 1);
    EXPECT_TRUE(table.contains(u"elements = { 192.0.2.80 . udp . 8080 }"_s)) << table.toStdString();
    // With the local network not allowed, its address ranges and the rule that drops DNS to it
    // must both be gone.
    for (const QString &gone : {u"198.51.100.7"_s, u"bv0"_s, u"172.19.0.2"_s, u"10.0.0.0/8"_s, u"dport 53"_s}) {
        EXPECT_FALSE(table.contains(gone)) << gone.toStdString() << "\n" << table.toStdString();
    }

    // A refused description leaves the block as it was.
    EXPECT_EQ(ns.guard({u"apply"_s}, "tun bv0\nallow-lan yes\nserver 192.0.2.1 0 tcp\n").code, 2);
    EXPECT_EQ(ns.ours(), table);

    ASSERT_EQ(ns.guard({u"lift"_s}).code, 0);
    EXPECT_EQ(ns.guard({u"status"_s}).out, u"{\"blocking\":false}\n"_s);
    // The whole ruleset is compared, so the other tables must have survived both applies and the
    // lift unchanged.
    EXPECT_EQ(ns.ruleset(), before);
    // Lifting when nothing is in place succeeds and changes nothing, so a caller need not ask
    // first.
    const Ran again = ns.guard({u"lift"_s});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(ns.ruleset(), before);
}

TEST_F(GuardInNamespace, TheProgramsSideSaysWhatCameOfEachCommand)
{
    using dorvika::platform::GuardHelper;
    using dorvika::test::runTask;
    Namespace ns(u"program"_s);
    ASSERT_EQ(ns.error(), QString());
    // The command put before the helper's own words takes it into the namespace, so the test
    // exercises the program's side without pkexec.
    const GuardHelper helper({u"ip"_s, u"netns"_s, u"exec"_s, ns.name(), QStringLiteral(DORVIKA_GUARD)});

    // The answer has three values: true, false, and none when the helper could not be asked, as
    // with the missing program at the end.
    EXPECT_EQ(runTask(helper.blocking()), false);
    auto done = runTask(helper.apply(Block{"bv0", true, "", {{"192.0.2.80", 443, Protocol::Tcp}}}, QString()));
    EXPECT_TRUE(done.done) << done.message.toStdString();
    EXPECT_EQ(runTask(helper.blocking()), true);
    EXPECT_TRUE(ns.ours().contains(u"192.0.2.80 . tcp . 443"_s));

    // Refused before the helper (and its password prompt), in the helper's words.
    const auto refused = runTask(helper.apply(Block{"bv0", true, "", {{"192.0.2.80", 0, Protocol::Tcp}}}, QString()));
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.message, u"第 1 个服务器的端口不在 1 到 65535 之间"_s);
    // The refused block must not have disturbed the one in place.
    EXPECT_TRUE(ns.ours().contains(u"192.0.2.80 . tcp . 443"_s));
    // Refused by the helper itself: its last line is the reason.
    const auto notRoots = runTask(helper.grantCore(u"/tmp/xray"_s));
    // The helper's line ends in a newline; the message handed to the program does not.
    EXPECT_FALSE(notRoots.done);
    EXPECT_EQ(notRoots.message, u"不能给这个内核授权：所在的文件夹别的用户也能写（/tmp），别的用户可以换掉它"_s);

    done = runTask(helper.lift());
    EXPECT_TRUE(done.done) << done.message.toStdString();
    EXPECT_EQ(runTask(helper.blocking()), false);

    // A helper that cannot be started gives no answer to blocking() and a failed outcome with a
    // reason to lift(). Neither may be read as "not blocking".
    const GuardHelper missing({u"/nonexistent/dorvika-guard"_s});
    EXPECT_EQ(runTask(missing.blocking()), std::nullopt);
    const auto unrun = runTask(missing.lift());
    EXPECT_FALSE(unrun.done);
    EXPECT_TRUE(unrun.message.startsWith(u"无法运行权限助手（"_s)) << unrun.message.toStdString();
}

TEST_F(GuardInNamespace, TheLongestListAppliesInOneGo)
{
    Namespace ns(u"many"_s);
    ASSERT_EQ(ns.error(), QString());
    Block block{"bv0", true, "fd00::53", {}};
    for (std::size_t i = 0; i < maxServers; ++i) {
        const int n = static_cast<int>(i);
        block.servers.push_back(i % 2 ? Server{"2001:db8::" + std::to_string(n), 443, Protocol::Udp}
                                      : Server{"198.51." + std::to_string(n % 256) + "." + std::to_string(n / 256), 1 + n,
                                               Protocol::Tcp});
    }
    const Ran applied = ns.guard({u"apply"_s}, description(block));
    ASSERT_EQ(applied.code, 0) << applied.err.toStdString();
    const QString table = ns.ours();
    // These are the last two of the 4096 servers, so the list was not cut short on its way into
    // the table.
    EXPECT_TRUE(table.contains(u"198.51.254.15 . tcp . 4095"_s)) << table.left(2000).toStdString();
    EXPECT_TRUE(table.contains(u"2001:db8::4095 . udp . 443"_s));
    EXPECT_EQ(ns.guard({u"lift"_s}).code, 0);
}


// The leak table: a client namespace and a second one playing the world, joined by a veth pair that
// carries TEST-NET addresses and a private network, and by a second pair named as the tunnel's device.
// For each state of the block, whether each kind of traffic from the client reaches the world.
class LeakTable : public GuardInNamespace
{
public:
    // Stops at the first command that fails and names it, since the later ones build on it. It is
    // public and static so that joinClientToWorld, which is no test, can use it too.
    static bool setUp(const Namespace &ns, const QList<QStringList> &commands)
    {
        for (const QStringList &command : commands) {
            const Ran ran = ns.exec(command);
            if (ran.code != 0) {
                ADD_FAILURE() << command.join(' ').toStdString() << ": " << ran.err.toStdString();
                return false;
            }
        }
        return true;
    }
};

TEST_F(LeakTable, OnlyTheTunnelTheServersAndTheLocalNetworkGetThrough)
{
    Namespace client(u"client"_s), world(u"world"_s);
    ASSERT_EQ(client.error(), QString());
    ASSERT_EQ(world.error(), QString());
    const QString ip = u"ip"_s;
    ASSERT_TRUE(setUp(client, {
        {ip, u"link"_s, u"add"_s, u"bvc"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"bvw"_s, u"netns"_s, world.name()},
        {ip, u"link"_s, u"add"_s, u"bvtun0"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"bvt"_s, u"netns"_s, world.name()},
        {ip, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvc"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvtun0"_s, u"up"_s},
        {ip, u"addr"_s, u"add"_s, u"192.0.2.1/24"_s, u"dev"_s, u"bvc"_s},
        {ip, u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, u"bvc"_s},
        {ip, u"addr"_s, u"add"_s, u"203.0.113.1/24"_s, u"dev"_s, u"bvtun0"_s},
        {ip, u"route"_s, u"add"_s, u"198.51.100.0/24"_s, u"via"_s, u"192.0.2.2"_s},
    }));
    ASSERT_TRUE(setUp(world, {
        {ip, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvw"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvt"_s, u"up"_s},
        {ip, u"addr"_s, u"add"_s, u"192.0.2.2/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"198.51.100.2/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"10.77.0.2/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"10.77.0.53/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"203.0.113.2/24"_s, u"dev"_s, u"bvt"_s},
    }));

    QProcess server;
    server.start(ip, {u"netns"_s, u"exec"_s, world.name(), u"python3"_s, QStringLiteral(DORVIKA_NET_PROBE), u"serve"_s});
    // Waits up to 100 seconds in steps of one for the line that says the servers listen, and gives
    // up at once if the process ends.
    for (int i = 0; i < 100 && !server.canReadLine() && server.state() != QProcess::NotRunning; ++i)
        server.waitForReadyRead(1000);
    ASSERT_EQ(server.readLine(), "ready\n") << server.readAllStandardError().toStdString();
    // Closing its input tells the server to stop; it is killed only if that takes over 10 seconds.
    // This runs before the namespaces above are deleted, as later objects are destroyed first.
    const auto stopServer = qScopeGuard([&] {
        server.closeWriteChannel();
        if (!server.waitForFinished(10'000)) {
            server.kill();
            server.waitForFinished();
        }
    });

    // The line's server: 198.51.100.2, TCP 443. The tunnel's resolver: 10.77.0.53, a private address the
    // world answers on beside the tunnel.
    const Block block{"bvtun0", true, "10.77.0.53", {{"198.51.100.2", 443, Protocol::Tcp}}};
    // The same block with one field changed, so a difference between the two columns can only come
    // from the local network setting.
    Block noLan = block;
    noLan.allowLan = false;

    // The states in the order they are brought about. The last name is their count and sizes the
    // arrays.
    enum State { Open, Blocked, BlockedNoLan, Lifted, States };
    const char *const stateNames[States] = {"before", "blocked", "blocked, no LAN", "lifted"};
    struct Row
    {
        const char *what;
        QString probe;
        // One expectation for each state, in the order of the enum.
        bool reaches[States];
    };
    const auto tcp = [](const char *host, int port) { return u"tcp:%1:%2"_s.arg(QLatin1StringView(host)).arg(port); };
    const auto udp = [](const char *host, int port) { return u"udp:%1:%2"_s.arg(QLatin1StringView(host)).arg(port); };
    const auto icmp = [](const char *host) { return u"icmp:"_s + QLatin1StringView(host); };
    const auto http = [](const char *host) { return u"http:"_s + QLatin1StringView(host); };
    const auto dns = [](const char *host) { return u"dns:"_s + QLatin1StringView(host); };
    // The server is open for its own protocol only: TCP 443 passes and UDP 443 to the same host
    // does not. DNS to the local network is dropped even while that network is allowed, and so is
    // all traffic to the resolver beside the tunnel. Through the tunnel's device everything
    // passes.
    const QList<Row> rows = {
        {"outside: HTTP (TCP 80)", http("198.51.100.2"), {true, false, false, true}},
        {"outside: UDP", udp("198.51.100.2", 9999), {true, false, false, true}},
        {"outside: DNS query (UDP 53)", dns("198.51.100.2"), {true, false, false, true}},
        {"outside: ICMP echo", icmp("198.51.100.2"), {true, false, false, true}},
        {"on-link TEST-NET: HTTP", http("192.0.2.2"), {true, false, false, true}},
        {"the line's server: TCP 443", tcp("198.51.100.2", 443), {true, true, true, true}},
        {"the line's server: UDP 443", udp("198.51.100.2", 443), {true, false, false, true}},
        {"LAN: HTTP", http("10.77.0.2"), {true, true, false, true}},
        {"LAN: UDP", udp("10.77.0.2", 9999), {true, true, false, true}},
        {"LAN: ICMP echo", icmp("10.77.0.2"), {true, true, false, true}},
        {"LAN: DNS query (UDP 53)", dns("10.77.0.2"), {true, false, false, true}},
        {"LAN: DNS over TCP 53", tcp("10.77.0.2", 53), {true, false, false, true}},
        {"tunnel's resolver beside the tunnel: HTTP", http("10.77.0.53"), {true, false, false, true}},
        {"through the tunnel: HTTP", http("203.0.113.2"), {true, true, true, true}},
        {"through the tunnel: DNS query (UDP 53)", dns("203.0.113.2"), {true, true, true, true}},
        {"through the tunnel: ICMP echo", icmp("203.0.113.2"), {true, true, true, true}},
    };

    // There are exactly 16 rows, so the array must grow along with the table.
    bool measured[16][States] = {};
    for (int state = 0; state < States; ++state) {
        // Stays a success in the first state, where nothing is changed.
        Ran changed{0, {}, {}};
        // The second block is applied over the first without a lift in between, as the program
        // does when a setting changes.
        if (state == Blocked)
            changed = client.guard({u"apply"_s}, description(block));
        else if (state == BlockedNoLan)
            changed = client.guard({u"apply"_s}, description(noLan));
        else if (state == Lifted)
            changed = client.guard({u"lift"_s});
        ASSERT_EQ(changed.code, 0) << stateNames[state] << ": " << changed.err.toStdString();
        // All probes of a state in one process, at once: a dropped TCP connect only ends at its own wait.
        QStringList probes{QStringLiteral(DORVIKA_NET_PROBE)};
        for (const Row &row : rows)
            probes << row.probe;
        // The probe program prints one line for each probe in the order given, which lets the loop
        // below match results to rows by index.
        const Ran ran = client.exec(QStringList{u"python3"_s} + probes);
        const QStringList results = ran.out.split(u'\n', Qt::SkipEmptyParts);
        // Stops here if a line is absent, because the rows could then no longer be matched to
        // their results.
        ASSERT_EQ(results.size(), rows.size()) << ran.out.toStdString() << ran.err.toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            measured[r][state] = results[r] == u"reached"_s;
            EXPECT_EQ(measured[r][state], rows[r].reaches[state])
                << rows[r].what << ", " << stateNames[state] << ": " << results[r].toStdString();
        }
    }
    // Printed from the measured values, not the expected ones, so the output stays a true report
    // when a check fails.
    std::string table = "\n| traffic from the client | before | blocked | blocked, no LAN | lifted |\n|---|---|---|---|---|\n";
    for (int r = 0; r < rows.size(); ++r) {
        table += std::string("| ") + rows[r].what;
        for (int state = 0; state < States; ++state)
            table += measured[r][state] ? " | reaches" : " | blocked";
        table += " |\n";
    }
    std::cout << table;
}


// The client and the world of the leak tables: the world answers on TEST-NET and private addresses
// over a veth pair; the client reaches 198.51.100.0/24 through it.
bool joinClientToWorld(const Namespace &client, const Namespace &world)
{
    const QString ip = u"ip"_s;
    // Unlike the wiring in the test above, no second pair plays the tunnel: here the core opens a
    // device of its own. The route is again added last, after the address its gateway depends on.
    return LeakTable::setUp(client, {
        {ip, u"link"_s, u"add"_s, u"bvc"_s, u"type"_s, u"veth"_s, u"peer"_s, u"name"_s, u"bvw"_s, u"netns"_s, world.name()},
        {ip, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvc"_s, u"up"_s},
        {ip, u"addr"_s, u"add"_s, u"192.0.2.1/24"_s, u"dev"_s, u"bvc"_s},
        {ip, u"addr"_s, u"add"_s, u"10.77.0.1/24"_s, u"dev"_s, u"bvc"_s},
        {ip, u"route"_s, u"add"_s, u"198.51.100.0/24"_s, u"via"_s, u"192.0.2.2"_s},
    }) && LeakTable::setUp(world, {
        {ip, u"link"_s, u"set"_s, u"lo"_s, u"up"_s},
        {ip, u"link"_s, u"set"_s, u"bvw"_s, u"up"_s},
        {ip, u"addr"_s, u"add"_s, u"192.0.2.2/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"198.51.100.2/24"_s, u"dev"_s, u"bvw"_s},
        {ip, u"addr"_s, u"add"_s, u"10.77.0.2/24"_s, u"dev"_s, u"bvw"_s},
    });
}

// The world's HTTP, DNS and other servers, for as long as it lives.
class WorldServers
{
public:
    // Returns once the servers say they listen, or once their process has ended; ready() tells
    // which.
    explicit WorldServers(const Namespace &world)
    {
        _server.start(u"ip"_s, {u"netns"_s, u"exec"_s, world.name(), u"python3"_s, QStringLiteral(DORVIKA_NET_PROBE),
                                u"serve"_s});
        for (int i = 0; i < 100 && !_server.canReadLine() && _server.state() != QProcess::NotRunning; ++i)
            _server.waitForReadyRead(1000);
        _ready = _server.readLine() == "ready\n";
    }
    // The server stops when its input closes, so killing it is only the way out after 10 seconds.
    ~WorldServers()
    {
        _server.closeWriteChannel();
        if (!_server.waitForFinished(10'000)) {
            _server.kill();
            _server.waitForFinished();
        }
    }
    bool ready() const { return _ready; }

private:
    QProcess _server;
    bool _ready = false;
};

// A client namespace wired to a world that runs its servers, and a folder with the stand-in core: what
// the program's side of the kill switch is tried against.
class ClientWorldAndCore
{
public:
    // Both names come from one tag: "states" for the client, "statesw" for the world.
    explicit ClientWorldAndCore(const QString &tag) : client(tag), world(tag + u"w"_s) {}
    // Why it could not be made ready; empty when it is.
    QString prepare()
    {
        if (!client.error().isEmpty() || !world.error().isEmpty())
            return client.error() + world.error();
        if (!joinClientToWorld(client, world))
            return u"the client and the world were not wired together"_s;
        // Started only after the wiring, when the world's addresses exist.
        servers.emplace(world);
        if (!servers->ready())
            return u"the world's servers did not start"_s;
        if (!folder.isValid() || !dorvika::test::installStandInCore(coreDir()))
            return u"the stand-in core was not installed"_s;
        return {};
    }
    QString coreDir() const { return folder.filePath(u"core"_s); }
    QString dataDir() const { return folder.filePath(u"data"_s); }

    // The members are destroyed from the last to the first, so the servers stop before the
    // namespace they run in is deleted.
    Namespace client, world;
    std::optional<WorldServers> servers;
    QTemporaryDir folder;
};

// This thread (and every program it starts from here on) inside a namespace, back where it was at the end.
class InsideNamespace
{
public:
    // Opens the thread's present network namespace first, as that is the only way back to it.
    explicit InsideNamespace(const Namespace &ns)
        : _home(open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        // `ip netns add` keeps its namespaces under this folder by name. O_CLOEXEC keeps both
        // handles out of the programs started later.
        const int target = open(QFile::encodeName(u"/run/netns/"_s + ns.name()).constData(), O_RDONLY | O_CLOEXEC);
        // setns moves the calling thread alone, and the children it starts inherit its namespace.
        // It is tried only with a way home in hand.
        _inside = _home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            close(target);
    }
    ~InsideNamespace()
    {
        // Returns only if the thread really moved. The handle is closed in either case.
        if (_inside)
            setns(_home, CLONE_NEWNET);
        if (_home >= 0)
            close(_home);
    }
    bool inside() const { return _inside; }

private:
    int _home;
    bool _inside = false;
};

// The kill switch through the platform controller, with the real helper and the stand-in core opening
// its real TUN device in the client namespace: per state of the tunnel, what reaches the world.
TEST_F(LeakTable, EachStateOfTheTunnelBlocksWhatItShould)
{
    using namespace dorvika;
    ClientWorldAndCore setup(u"states"_s);
    ASSERT_EQ(setup.prepare(), QString());
    const Namespace &client = setup.client;
    const QString coreDir = setup.coreDir(), dataDir = setup.dataDir();
    qputenv("STANDIN_TUN", "1");
    // This fixture does not clear the variables as the one for DesktopVpn does, so they are unset
    // here, also when an ASSERT ends the test early.
    const auto unset = qScopeGuard([] {
        qunsetenv("STANDIN_TUN");
        qunsetenv("STANDIN_MODE");
    });

    // Entered before the controller is made, so the core and the helper it starts inherit the
    // namespace. Being declared after `setup`, it is left again before that namespace is deleted.
    InsideNamespace inside(client);
    ASSERT_TRUE(inside.inside());
    VpnTimings timings = test::fastTimings();
    timings.startTimeout = std::chrono::seconds(60); // a core told to stay silent is still starting
    DesktopVpn vpn(coreDir, dataDir, timings);
    // The helper is run directly, since the test is already root and pkexec would ask for a
    // password.
    vpn.setGuard(std::make_shared<dorvika::platform::GuardHelper>(QStringList{QStringLiteral(DORVIKA_GUARD)}));
    // The first value switches the block on, the second allows the local network.
    vpn.followKillSwitch({true, true});
    TunnelState state;
    QObject receiver;
    vpn.states(&receiver, [&state](const TunnelState &now) { state = now; });

    // The line's server: 198.51.100.2, TCP 443.
    const Line line{u"Tokyo"_s, u"vless://%1@198.51.100.2:443?type=tcp&security=none#Tokyo"_s.arg(test::kTestUserId)};
    const QString config = buildTunnelConfig(TunnelPlan{{line}, {}, false, false, false});
    // Both have to hold at the same moment: the status alone would not show whether the block goes
    // with it.
    const auto waitFor = [&](TunnelStatus status, bool blocking) {
        return QTest::qWaitFor([&] { return state.status == status && vpn.blocking() == blocking; }, 30'000);
    };
    const auto coreRuns = [&] { return test::processRunning(test::corePidIn(dataDir)); };
    const auto tunExists = [] { return run(u"ip"_s, {u"link"_s, u"show"_s, QString::fromLatin1(kTunDevice)}).code == 0; };

    // One column for each step of the test, in the order of the steps; Columns is their count.
    enum Column { Connecting, Connected, CoreDied, Restarting, Paused, Resumed, NoLan, SwitchedOff, Disconnected, Columns };
    const char *const columnNames[Columns] = {"connecting", "connected", "core died", "restarting", "paused",
                                               "resumed", "connected, LAN not allowed", "kill switch off",
                                               "disconnected"};
    struct Row
    {
        const char *what;
        QString probe;
        bool reaches[Columns];
    };
    // The rows differ in one rule: while blocked only the line's server and the local network
    // without DNS get through. A pause, a switched-off kill switch and a disconnect open
    // everything; a core that died does not.
    const QList<Row> rows = {
        {"outside: HTTP", u"http:198.51.100.2"_s, {false, false, false, false, true, false, false, true, true}},
        {"outside: DNS query", u"dns:198.51.100.2"_s, {false, false, false, false, true, false, false, true, true}},
        {"outside: ICMP echo", u"icmp:198.51.100.2"_s, {false, false, false, false, true, false, false, true, true}},
        {"the line's server: TCP 443", u"tcp:198.51.100.2:443"_s, {true, true, true, true, true, true, true, true, true}},
        {"the line's server: UDP 443", u"udp:198.51.100.2:443"_s, {false, false, false, false, true, false, false, true, true}},
        {"LAN: HTTP", u"http:10.77.0.2"_s, {true, true, true, true, true, true, false, true, true}},
        {"LAN: DNS query", u"dns:10.77.0.2"_s, {false, false, false, false, true, false, false, true, true}},
    };
    // Room for 16 rows, of which 7 are used.
    bool measured[16][Columns] = {};
    // Needs no `ip netns exec`, since the thread is already inside the client. A failed ASSERT
    // leaves only this lambda, and the test goes on to the next state.
    const auto measure = [&](Column column) {
        QStringList probes{QStringLiteral(DORVIKA_NET_PROBE)};
        for (const Row &row : rows)
            probes << row.probe;
        const Ran ran = run(u"python3"_s, probes);
        const QStringList results = ran.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(results.size(), rows.size()) << ran.out.toStdString() << ran.err.toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            measured[r][column] = results[r] == u"reached"_s;
            EXPECT_EQ(measured[r][column], rows[r].reaches[column])
                << rows[r].what << ", " << columnNames[column] << ": " << results[r].toStdString();
        }
    };

    // Connecting: the core never says it started.
    qputenv("STANDIN_MODE", "silent");
    // Held and not awaited, because a silent core leaves the start undecided while the probes run.
    auto connecting = vpn.connect(config, line.link);
    ASSERT_TRUE(waitFor(TunnelStatus::connecting, true));
    // The block is up before the core has started, so the core is waited for too; the column is
    // about a tunnel in the middle of connecting.
    ASSERT_TRUE(QTest::qWaitFor(coreRuns, 10'000));
    measure(Connecting);

    qunsetenv("STANDIN_MODE");
    // A second connect takes the place of the silent start, and its core gets the environment
    // without the mode.
    runTask(vpn.connect(config, line.link), std::chrono::seconds(60));
    ASSERT_TRUE(waitFor(TunnelStatus::connected, true));
    EXPECT_TRUE(tunExists()) << "the core opens its TUN device";
    measure(Connected);

    // The core killed: the tunnel is down for good, the block stays.
    ASSERT_EQ(kill(pid_t(test::corePidIn(dataDir)), SIGKILL), 0);
    // Disconnected and still blocking, in contrast to the disconnect at the end, which lifts the
    // block.
    ASSERT_TRUE(waitFor(TunnelStatus::disconnected, true));
    EXPECT_TRUE(state.message.has_value());
    measure(CoreDied);

    qputenv("STANDIN_MODE", "silent");
    // The block must hold through the new start as well, with no gap after the core's death.
    auto restarting = vpn.connect(config, line.link);
    ASSERT_TRUE(waitFor(TunnelStatus::connecting, true));
    measure(Restarting);

    qunsetenv("STANDIN_MODE");
    runTask(vpn.connect(config, line.link), std::chrono::seconds(60));
    ASSERT_TRUE(waitFor(TunnelStatus::connected, true));
    runTask(vpn.pause(5), std::chrono::seconds(60));
    // A pause is the user's wish to go without the tunnel, so the block is lifted with it and
    // comes back on resume.
    ASSERT_TRUE(waitFor(TunnelStatus::paused, false));
    measure(Paused);

    runTask(vpn.resume(), std::chrono::seconds(60));
    ASSERT_TRUE(waitFor(TunnelStatus::connected, true));
    measure(Resumed);

    // An empty string means success. The setting changes while connected, and the status has to
    // stay connected.
    EXPECT_EQ(runTask(vpn.setKillSwitch({true, false}), std::chrono::seconds(60)), QString());
    ASSERT_TRUE(waitFor(TunnelStatus::connected, true));
    measure(NoLan);

    EXPECT_EQ(runTask(vpn.setKillSwitch({false, false}), std::chrono::seconds(60)), QString());
    ASSERT_TRUE(waitFor(TunnelStatus::connected, false));
    measure(SwitchedOff);

    // Switched on again first; otherwise there would be no block left for the disconnect to lift.
    EXPECT_EQ(runTask(vpn.setKillSwitch({true, true}), std::chrono::seconds(60)), QString());
    ASSERT_TRUE(waitFor(TunnelStatus::connected, true));
    runTask(vpn.disconnect(), std::chrono::seconds(60));
    ASSERT_TRUE(waitFor(TunnelStatus::disconnected, false));
    measure(Disconnected);
    // Asks the firewall itself and then the record in the data folder, as both must agree that
    // nothing blocks.
    EXPECT_EQ(client.guard({u"status"_s}).out, u"{\"blocking\":false}\n"_s);
    EXPECT_FALSE(blockRecorded(dataDir));

    std::string table = "\n| traffic from the client |";
    for (const char *name : columnNames)
        table += std::string(" ") + name + " |";
    // The inner function, called on the spot, writes one cell for each column, so the heading
    // follows the enum.
    table += "\n|---|" + [] { std::string cells; for (int c = 0; c < Columns; ++c) cells += "---|"; return cells; }() + "\n";
    for (int r = 0; r < rows.size(); ++r) {
        table += std::string("| ") + rows[r].what;
        for (int column = 0; column < Columns; ++column)
            table += measured[r][column] ? " | reaches" : " | blocked";
        table += " |\n";
    }
    std::cout << table;
}


// A program killed while it blocks leaves the block in place (fail closed); the next start knows of it,
// and lifting it there lets traffic out again.
TEST_F(LeakTable, AProgramKilledWhileBlockingLeavesTheBlockForTheNextStartToLift)
{
    using namespace dorvika;
    ClientWorldAndCore setup(u"killed"_s);
    ASSERT_EQ(setup.prepare(), QString());
    const Namespace &client = setup.client;
    const QString coreDir = setup.coreDir(), dataDir = setup.dataDir();
    // The program followed by its folder options; run() takes the two apart with first() and
    // mid(1).
    const QStringList cli{QStringLiteral(DORVIKA_CLI), u"--data-dir"_s, dataDir, u"--core-dir"_s, coreDir};
    const QString link = u"vless://%1@198.51.100.2:443?type=tcp&security=none#Tokyo"_s.arg(test::kTestUserId);
    // The link is handed over on standard input and stored in the data folder, where `up` finds
    // it.
    ASSERT_EQ(run(cli.first(), cli.mid(1) + QStringList{u"import"_s}, link.toUtf8()).code, 0);
    const auto outside = [&] { return client.exec({u"python3"_s, QStringLiteral(DORVIKA_NET_PROBE), u"http:198.51.100.2"_s}).out; };
    // Proves the way out works before the block, so the later "blocked" can only come from the
    // block.
    ASSERT_EQ(outside(), u"reached\n"_s);

    QProcess up;
    // Goes to this one process only, so the test's own environment needs no clearing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"STANDIN_TUN"_s, u"1"_s);
    up.setProcessEnvironment(environment);
    // `ip netns exec` replaces itself with the command, so killing `up` below hits the program and
    // not a wrapper around it.
    up.start(u"ip"_s, QStringList{u"netns"_s, u"exec"_s, client.name()} + cli + QStringList{u"up"_s, u"--kill-switch"_s});
    QByteArray said;
    // Up to 60 seconds in steps of one. The output is collected, because the line looked for may
    // arrive in pieces.
    for (int i = 0; i < 60 && !said.contains("\"status\":\"connected\"") && up.state() != QProcess::NotRunning; ++i) {
        up.waitForReadyRead(1000);
        said += up.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("\"status\":\"connected\"")) << said.toStdString() << up.readAllStandardError().toStdString();
    // SIGKILL leaves the program no chance to lift the block.
    up.kill();
    up.waitForFinished();

    EXPECT_TRUE(outside().startsWith(u"blocked"_s)) << outside().toStdString();
    const QStringList guard = QStringList{u"netns"_s, u"exec"_s, client.name()} + cli + QStringList{u"guard"_s};
    EXPECT_EQ(run(u"ip"_s, guard).out, u"{\"blocking\":true}\n"_s);

    // The next start: it finds the block this data folder's program left, and lifts it.
    DesktopVpn next(coreDir, dataDir);
    next.setGuard(std::make_shared<dorvika::platform::GuardHelper>(
        QStringList{u"ip"_s, u"netns"_s, u"exec"_s, client.name(), QStringLiteral(DORVIKA_GUARD)}));
    // True before this controller has run any command, so it knows of the block from what the
    // killed program left in the data folder.
    EXPECT_TRUE(next.blocking());
    EXPECT_EQ(runTask(next.liftBlock()), QString());
    EXPECT_FALSE(next.blocking());
    EXPECT_EQ(run(u"ip"_s, guard).out, u"{\"blocking\":false}\n"_s);
    EXPECT_EQ(outside(), u"reached\n"_s);
    // A further controller on the same folder finds nothing, so the lift cleared the record along
    // with the rules.
    EXPECT_FALSE(DesktopVpn(coreDir, dataDir).blocking());
}

}  // namespace
