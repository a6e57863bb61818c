#pragma once

#include "core/lines_file.h"
#include "core/vpn.h"
#include "ui/face/controller_face.h"
#include "https_test_server.h"
#include "small_disk.h"

#include <QCoroSignal>
#include <QObject>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>
#include <vector>

namespace dorvika::test {

// An in-memory platform controller: serves a given book and sends the states a test asks for.
// A held book is served only once the test releases it.
class MemoryVpn : public Vpn
{
    Q_OBJECT
public:
    explicit MemoryVpn(QString bookText, bool held = false)
        : _bookText(std::move(bookText))
        , _held(held)
    {
    }

    void release()
    {
        _held = false;
        emit released();
    }

    void send(const TunnelState &state)
    {
        _current = state;
        _channel.send(state);
    }
    int shutdowns = 0;

    void states(QObject *receiver, StateListener listener) override
    {
        _channel.subscribe(receiver, _current, std::move(listener));
    }
    // Non-empty: the saved book cannot be read, for this reason.
    QString unreadable;
    // Where a saved book that held no book was set aside.
    std::optional<QString> bookCopy;
    std::optional<QString> unreadableBookCopy() const override { return bookCopy; }

    // The text of the book as last saved (or as given, before any save).
    QString bookText() const { return _bookText; }

    QCoro::Task<QString> loadLines() override
    {
        if (_held)
            co_await qCoro(this, &MemoryVpn::released);
        if (!unreadable.isEmpty())
            throw UnreadableBook(QStringLiteral("/home/user/.local/share/Dorvika/lines.json"), unreadable);
        co_return _bookText;
    }
    QCoro::Task<> saveLines(QString text) override
    {
        _bookText = text;
        co_return;
    }
    QCoro::Task<DebugHandoff> takeDebugHandoff() override { co_return DebugHandoff{}; }
    QCoro::Task<QString> coreVersion() override { co_return QString(); }
    bool allowed = true; // false: the system refuses the tunnel
    std::optional<Traffic> totals; // what the traffic counters answer
    QCoro::Task<bool> prepare() override { co_return allowed; }
    QCoro::Task<> connect(QString, QString) override { co_return; }
    QCoro::Task<> disconnect() override { co_return; }
    int pausedFor = 0; // the minutes of the last pause asked for
    QCoro::Task<> pause(int minutes) override
    {
        pausedFor = minutes;
        co_return;
    }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<std::optional<Traffic>> traffic() override { co_return totals; }
    QCoro::Task<bool> openUrl(QString) override { co_return false; }
    QCoro::Task<> shutdown() override
    {
        ++shutdowns;
        co_return;
    }

    // The kill switch: what the guard answers ("" done) and whether it blocks; the core's right.
    QString guardRefusal;
    bool blockingNow = false;
    bool coreLacksRights = false;
    QString grantRefusal;
    int grants = 0;
    KillSwitch switches;
    bool guardAvailable() const override { return true; }
    void followKillSwitch(KillSwitch value) override { switches = value; }
    KillSwitch killSwitch() const override { return switches; }
    QCoro::Task<QString> setKillSwitch(KillSwitch value) override
    {
        if (!guardRefusal.isEmpty())
            co_return guardRefusal;
        switches = value;
        if (!value.on)
            setBlocking(false);
        co_return QString();
    }
    bool blocking() const override { return blockingNow; }
    QCoro::Task<QString> liftBlock() override
    {
        if (!guardRefusal.isEmpty())
            co_return guardRefusal;
        setBlocking(false);
        co_return QString();
    }
    void setBlocking(bool on)
    {
        blockingNow = on;
        emit guardChanged();
    }
    bool coreNeedsRights() const override { return coreLacksRights; }
    QCoro::Task<QString> grantCoreRights() override
    {
        ++grants;
        if (grantRefusal.isEmpty())
            coreLacksRights = false;
        co_return grantRefusal;
    }

signals:
    void released();

private:
    QString _bookText;
    bool _held = false;
    StateChannel _channel;
    TunnelState _current = TunnelState::disconnected();
};

// An account panel on loopback over real TLS, with a certificate of the test authority that the
// fixture's controllers trust. Answers per path; a held panel answers only once released.
class TestPanel : public QObject
{
    Q_OBJECT
public:
    explicit TestPanel(QObject *parent = nullptr);

    QString baseUrl() const;
    // The address of a path on this panel (for a subscription address).
    Q_INVOKABLE QString url(const QString &path) const;
    // Answers requests to path with status and body: an object or a list is sent as JSON, a text as
    // it stands; with the given response headers (name: value).
    Q_INVOKABLE void answer(const QString &path, int status, const QVariant &body, const QVariantMap &headers = {});
    Q_INVOKABLE void hold() { _server.hold(); }
    Q_INVOKABLE void release() { _server.release(); }
    // The bodies (decoded JSON, or null) of the requests made to path, oldest first.
    Q_INVOKABLE QVariantList requests(const QString &path) const;

private:
    HttpsTestServer _server;
};

// What the QML tests need from C++: controllers over memory, tunnel states, screenshots. Its face is
// the AppController every screen reads, installed as the fixture is made (before any test runs);
// each test gives it a controller of its own.
class Fixture : public QObject
{
    Q_OBJECT
public:
    explicit Fixture(QObject *parent = nullptr);

    // The face, now over an AppController (not started) whose saved book is bookText; no feed; the
    // given panel (made by panel()) or none. A held book keeps the controller from becoming ready
    // until release().
    Q_INVOKABLE QObject *controller(const QString &bookText, bool held = false, QObject *panel = nullptr);
    // The face, now over an AppController (not started) over the real platform controller with the
    // stand-in core, its data folder (a fresh one, holding bookText as lines.json) on a small disk of
    // the fixture's own. Null where no small disk can be made (the test skips).
    Q_INVOKABLE QObject *controllerOnSmallDisk(const QString &bookText, QObject *panel = nullptr);
    // Takes every free byte of the small disk, or gives them back.
    Q_INVOKABLE void fillSmallDisk();
    Q_INVOKABLE void freeSmallDisk();
    // lines.json of a controller made by controllerOnSmallDisk, as the file holds it.
    Q_INVOKABLE QString linesFileText(QObject *controller) const;
    // A new loopback panel that lives as long as the fixture.
    Q_INVOKABLE QObject *panel();
    Q_INVOKABLE void release(QObject *controller);
    // Gives the controller its desktop life over a data folder of this fixture's own; start at login
    // is only recorded there (the system is not asked). `trouble`: "settingsFolder" puts a folder in
    // the place of settings.json (no switch can be saved), "autostartRefused" makes the system refuse
    // start at login with "开机启动没有打开：不行".
    Q_INVOKABLE void addDesktop(QObject *controller, const QString &trouble = QString());
    // Makes the controller's platform controller report a state: status (a TunnelStatus), the line's link;
    // `extra` may give message (text), connectedAt and resumeAt (Date). Connected without a
    // connectedAt means connected now.
    Q_INVOKABLE void sendState(QObject *controller, int status, const QString &link,
                               const QVariantMap &extra = {});
    // The system refuses (false) or allows the tunnel.
    Q_INVOKABLE void setAllowed(QObject *controller, bool allowed);
    // The traffic counters' totals; negative: not available.
    Q_INVOKABLE void setTraffic(QObject *controller, double rx, double tx);
    Q_INVOKABLE int shutdowns(QObject *controller) const;
    // The kill switch's block in place or not; what the guard says when asked to apply or lift ("":
    // done); whether the core lacks its network right and what granting it says ("": granted).
    Q_INVOKABLE void setBlocking(QObject *controller, bool on);
    Q_INVOKABLE void setGuardRefusal(QObject *controller, const QString &refusal);
    Q_INVOKABLE void setCoreRights(QObject *controller, bool lacking, const QString &grantRefusal);
    Q_INVOKABLE int grants(QObject *controller) const;
    Q_INVOKABLE int pausedFor(QObject *controller) const;
    // Makes the controller's saved book unreadable for `reason`; "" makes it readable again.
    Q_INVOKABLE void setUnreadable(QObject *controller, const QString &reason);
    // Makes the saved book one that was set aside as `path` when read.
    Q_INVOKABLE void setBookCopy(QObject *controller, const QString &path);
    // The pins as plain maps {id, kind: "normal" | "chosen" | "live"}.
    Q_INVOKABLE QVariantList pins(QObject *controller) const;
    // Puts text on the system clipboard.
    Q_INVOKABLE void setClipboard(const QString &text) const;
    // Puts a picture on the clipboard: a screenshot holding the QR code of text ("" for none), with
    // text beside it as a browser puts an image's address.
    Q_INVOKABLE void setClipboardPicture(const QString &codeText, const QString &text = {}) const;
    // A file of the test run named name holding text, or the QR code of codeText as a PNG picture;
    // its URL.
    Q_INVOKABLE QUrl writeFile(const QString &name, const QString &text) const;
    Q_INVOKABLE QUrl writeCodePicture(const QString &name, const QString &codeText) const;
    // The text of the QR code the item shows, read from the window's pixels ("" when none is read).
    Q_INVOKABLE QString readCode(QQuickItem *item) const;
    // The book as the controller last saved it, as an object.
    Q_INVOKABLE QVariantMap savedBook(QObject *controller) const;
    // Presses the item through its accessibility interface's press action, as a screen reader does;
    // false when the item offers no such action.
    Q_INVOKABLE bool pressAccessibly(QQuickItem *item) const;
    // How the accessibility interface announces the item: {role (an Accessible role), checkable,
    // checked}; empty when the item has no interface.
    Q_INVOKABLE QVariantMap announced(QQuickItem *item) const;
    // Saves the item's part of its window as build/screenshots/<name>.png.
    Q_INVOKABLE bool shoot(QQuickItem *item, const QString &name) const;

private:
    QObject *_use(std::unique_ptr<AppController> controller);

    ControllerFace *_face;
    // The controllers of earlier tests, kept so that their operations still running end quietly.
    std::vector<ControllerFace::Replaced> _replaced;
    std::unique_ptr<SmallDisk> _disk;
    std::unique_ptr<QTemporaryDir> _coreDir;
    QTemporaryDir _files;
    int _diskFolders = 0;
};

} // namespace dorvika::test
