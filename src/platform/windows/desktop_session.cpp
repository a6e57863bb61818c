/*
 * Starts the program at logon through a scheduled task, and reports wakes from sleep and network
 * changes through SystemEvents. setStartAtLogin writes the task's XML to a temporary file and has
 * the schtasks tool load it, or has the tool delete the task; each run of the tool is awaited, so
 * the event loop goes on meanwhile. Wakes come from a native event filter that lives as long as
 * the SystemEvents object, while network changes are left to watchNetworkThroughQt.
 */
#include "platform/desktop_session.h"
#include "platform/file_error.h"
#include "platform/processes.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

#include <QCoro/QCoroProcess>

#include <windows.h>

namespace dorvika::platform {
namespace {

// Create, delete and query all find the task by this name; after a change of name, a task made
// under the former one would no longer be found.
const auto taskName = QStringLiteral("Brassvane");

QString xmlEscaped(QString text)
{
    // The ampersand goes first, or those of the new entities would be escaped again: a<b&c gives
    // a&lt;b&amp;c.
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;")).replace(u'>', QStringLiteral("&gt;"));
}

// At this user's logon, elevated, with no time limit and on battery too.
QString taskXml(const QString &program)
{
    const QString user = xmlEscaped(qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME"));
    // Both values go in with one arg call, so a %1 or %2 inside a path stays as it is. The
    // declared UTF-16 has to match the bytes that setStartAtLogin writes.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
               "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
               "  <Triggers><LogonTrigger><Enabled>true</Enabled><UserId>%1</UserId></LogonTrigger></Triggers>\n"
               "  <Principals><Principal id=\"Author\"><UserId>%1</UserId><LogonType>InteractiveToken</LogonType>"
               "<RunLevel>HighestAvailable</RunLevel></Principal></Principals>\n"
               "  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>"
               "<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
               "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
               "<ExecutionTimeLimit>PT0S</ExecutionTimeLimit></Settings>\n"
               "  <Actions Context=\"Author\"><Exec><Command>%2</Command></Exec></Actions>\n"
               "</Task>\n")
        .arg(user, xmlEscaped(QDir::toNativeSeparators(program)));
}

// True only when the tool started, ended within 15 seconds and returned 0. The QProcess lives in
// the coroutine's frame, so after a timeout its destructor kills the tool.
QCoro::Task<bool> schtasks(QStringList arguments)
{
    QProcess process;
    process.setProgram(QStringLiteral("schtasks"));
    process.setArguments(arguments);
    const bool started = co_await startProcess(&process, QIODevice::ReadOnly);
    if (!started)
        co_return false;
    const std::chrono::milliseconds limit = std::chrono::seconds(15);
    const bool ended = co_await qCoro(&process).waitForFinished(limit);
    co_return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Hears the power broadcast that follows a wake from sleep.
class PowerFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    explicit PowerFilter(SystemEvents *events)
        : QObject(events)
        , _events(events)
    {
        // Needs no matching removal: the destructor of QAbstractNativeEventFilter takes the filter
        // out of the application.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        if (type == "windows_generic_MSG" && msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC)
            Q_EMIT _events->woke();
        // The broadcast is only observed; false lets it go on to Qt.
        return false;
    }

private:
    SystemEvents *_events;
};

} // namespace

QString autostartEntryPath()
{
    // The start at logon is a scheduled task here, so there is no entry file to name.
    return QString();
}

QString autostartLauncherPath()
{
    return QString();
}

// None means success; otherwise the text tells the user why it failed.
QCoro::Task<std::optional<QString>> setStartAtLogin(bool on, QString program)
{
    // Named arguments: GCC 12 mishandles temporaries made inside a co_await expression.
    if (!on) {
        const QStringList remove{QStringLiteral("/Delete"), QStringLiteral("/TN"), taskName, QStringLiteral("/F")};
        const bool deleted = co_await schtasks(remove);
        if (deleted)
            co_return std::nullopt;
        // Deleting also fails when there was no task, which is the state asked for. So only a task
        // that the query still finds counts as a failure.
        const QStringList query{QStringLiteral("/Query"), QStringLiteral("/TN"), taskName};
        const bool present = co_await schtasks(query);
        if (present)
            co_return QStringLiteral("开机启动没有关闭：任务计划程序没有删掉它的任务");
        co_return std::nullopt;
    }
    // schtasks reads a task definition as UTF-16 with its byte order mark.
    QTemporaryFile definition(QDir::temp().filePath(QStringLiteral("dorvika-task-XXXXXX.xml")));
    const QString xml = QChar(0xFEFF) + taskXml(program);
    // The size is in bytes, two for each UTF-16 unit: 10 units make 20 bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(xml.utf16()), xml.size() * qsizetype(sizeof(char16_t)));
    if (!definition.open() || definition.write(bytes) != bytes.size() || !definition.flush())
        co_return QStringLiteral("开机启动没有打开：")
            + fileErrorReason(0, definition.errorString(), QStringLiteral("写不进 %1").arg(definition.fileName()));
    // Closed so that schtasks can open it; the file itself stays until definition is destroyed,
    // after the awaited call below.
    definition.close();
    // /F replaces a task of the same name, so turning it on again updates the program's path.
    const QStringList create{QStringLiteral("/Create"), QStringLiteral("/F"), QStringLiteral("/TN"), taskName,
                             QStringLiteral("/XML"), QDir::toNativeSeparators(definition.fileName())};
    const bool created = co_await schtasks(create);
    if (!created)
        co_return QStringLiteral("开机启动没有打开：任务计划程序没有接受它的任务");
    co_return std::nullopt;
}

bool sendNotification(const QString &, const QString &)
{
    return false; // the tray icon's balloon shows them here
}

void watchSleep(SystemEvents *events)
{
    // The filter is a child of events and is deleted with it.
    if (QCoreApplication::instance())
        new PowerFilter(events);
}

void watchNetwork(SystemEvents *events)
{
    watchNetworkThroughQt(events); // the network list manager
}

} // namespace dorvika::platform
