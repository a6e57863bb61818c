/*
 * Gives QML tests a world they can steer: one installed face whose controller is swapped, a
 * loopback HTTPS panel with canned answers, and helpers for clipboard, files, pictures and
 * accessibility. A test first asks for a controller, over memory or over the desktop code on a
 * small disk, and hands the returned object to the calls that take one. These look up the platform
 * controller beneath it and change or read its state. Since the face is shared, an object returned
 * earlier also stands for the controller installed last.
 */
#include "fixture.h"

#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "import/qr_code.h"
#include "ui/face/controller_face.h"

#include "stand_in.h"

#include <QAccessible>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace dorvika::test {
namespace {

// Null for a null object, for one that is no face, and for a face over another kind of Vpn such as
// DesktopVpn. The setters below then do nothing, and the getters return their fallback.
MemoryVpn *memoryVpnOf(QObject *controller)
{
    auto *face = qobject_cast<ControllerFace *>(controller);
    return face ? dynamic_cast<MemoryVpn *>(&face->controller().vpn()) : nullptr;
}

// A controller's options: the given test panel (made by Fixture::panel), or none to reach.
ControllerOptions optionsFor(QObject *panel)
{
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    options.probeTimeout = std::chrono::milliseconds(50);
    if (auto *testPanel = qobject_cast<TestPanel *>(panel)) {
        options.panel.baseUrl = testPanel->baseUrl();
        // This authority signed the certificate that TestPanel's server presents; without it the
        // TLS handshake would be refused.
        options.panel.authorities = QList<QSslCertificate>{TestCertificates::get().authority};
        options.memberCentreUrl = testPanel->baseUrl();
        options.subscriptionAuthorities = options.panel.authorities;
    } else {
        // Nothing to reach: a panel call fails at once instead of going out.
        options.panel.baseUrl = QStringLiteral("https://127.0.0.1:1");
    }
    return options;
}

} // namespace

TestPanel::TestPanel(QObject *parent)
    : QObject(parent)
    , _server(TestCertificates::get().signedByAuthority)
{
}

QString TestPanel::baseUrl() const
{
    return _server.url().toString();
}

QString TestPanel::url(const QString &path) const
{
    return _server.url(path).toString();
}

// Sets the reply for one path. Text goes out as raw UTF-8 without a content type, an object or a
// list as compact JSON with one, and null or undefined as an empty body. The given headers are
// added after these.
void TestPanel::answer(const QString &path, int status, const QVariant &given, const QVariantMap &headers)
{
    // A JavaScript object arrives wrapped.
    const QVariant body = given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant()
                                                                              : given;
    CannedReply reply;
    reply.status = status;
    // Tested before the JSON branch, whose condition a string would meet as well.
    if (body.typeId() == QMetaType::QString) {
        reply.body = body.toString().toUtf8();
    } else if (body.isValid() && !body.isNull()) {
        reply.body = QJsonDocument::fromVariant(body).toJson(QJsonDocument::Compact);
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        reply.headers.append(qMakePair(it.key().toUtf8(), it.value().toString().toUtf8()));
    _server.setReplyFor(path.toUtf8(), reply);
}

QVariantList TestPanel::requests(const QString &path) const
{
    QVariantList bodies;
    for (const RecordedRequest &request : _server.requests()) {
        // The whole target has to equal path. A body that is not JSON still adds an entry, a null
        // one, so the list's length is the number of requests made to path.
        if (request.target == path.toUtf8())
            bodies.append(QJsonDocument::fromJson(request.body).toVariant());
    }
    return bodies;
}

QObject *Fixture::panel()
{
    // Kept for the run, even when the test drops its last reference.
    auto *panel = new TestPanel(this);
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    return panel;
}

// Starts over an empty book with no panel to reach. Later controllers are put under this same
// face, so the installed pointer stays good for the whole run.
Fixture::Fixture(QObject *parent)
    : QObject(parent)
    , _face(new ControllerFace(
          std::make_unique<AppController>(std::make_unique<MemoryVpn>(u"{}"_s), optionsFor(nullptr)), this))
{
    ControllerFace::install(_face);
}

QObject *Fixture::_use(std::unique_ptr<AppController> controller)
{
    // The replaced controller is stored, not destroyed, because its coroutines may still be
    // waiting on objects it owns.
    _replaced.push_back(_face->replaceController(std::move(controller)));
    return _face;
}

QObject *Fixture::controller(const QString &bookText, bool held, QObject *panel)
{
    return _use(std::make_unique<AppController>(std::make_unique<MemoryVpn>(bookText, held), optionsFor(panel)));
}

QObject *Fixture::controllerOnSmallDisk(const QString &bookText, QObject *panel)
{
    if (!_disk) {
        _disk = std::make_unique<SmallDisk>();
        _coreDir = std::make_unique<QTemporaryDir>();
        if (!installStandInCore(_coreDir->path()))
            return nullptr;
    }
    if (!_disk->available())
        return nullptr;
    // An earlier test may have left the disk full, and writing the book below needs room.
    _disk->release();
    // The counter gives data1, data2 and so on, so a controller kept in _replaced does not share
    // its folder with the new one.
    const QString dataDir = _disk->filePath(u"data%1"_s.arg(++_diskFolders));
    if (!writeLinesFile(dataDir, bookText))
        return nullptr;
    auto vpn = std::make_unique<DesktopVpn>(_coreDir->path(), dataDir);
    return _use(std::make_unique<AppController>(std::move(vpn), optionsFor(panel)));
}

void Fixture::fillSmallDisk()
{
    // Before the first controllerOnSmallDisk() there is no disk, and the call does nothing.
    if (_disk)
        _disk->fill();
}

void Fixture::freeSmallDisk()
{
    if (_disk)
        _disk->release();
}

// Reads the file itself, not the controller's idea of it, so a test sees what reached the disk.
// Empty for a controller over memory and when the file cannot be opened.
QString Fixture::linesFileText(QObject *controller) const
{
    auto *face = qobject_cast<ControllerFace *>(controller);
    auto *vpn = face ? dynamic_cast<DesktopVpn *>(&face->controller().vpn()) : nullptr;
    if (!vpn)
        return QString();
    QFile file(linesFilePath(vpn->dataDir));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The desktop life is built over the controller the face holds at this moment, so call this after
// controller(). The object passed has to be a ControllerFace.
void Fixture::addDesktop(QObject *controller, const QString &trouble)
{
    // Static, so the calls share one folder; that is why the settings are cleared below.
    static QTemporaryDir dataDir;
    auto *face = qobject_cast<ControllerFace *>(controller);
    // Each test starts from the defaults.
    const QString settings = DesktopSettings::filePath(dataDir.path());
    // The path may hold a file, or a folder left by "settingsFolder". Each of the two removals
    // deals with one kind and leaves the other alone.
    QFile::remove(settings);
    QDir(settings).removeRecursively();
    if (trouble == u"settingsFolder"_s)
        QDir().mkpath(settings);
    auto life = std::make_unique<DesktopLife>(face->controller(), dataDir.path(), nullptr);
    // The lambda captures nothing: captures would live in the lambda object, not in the
    // coroutine's frame.
    if (trouble == u"autostartRefused"_s)
        life->setAutostart([](bool) -> QCoro::Task<std::optional<QString>> { co_return u"开机启动没有打开：不行"_s; });
    face->setDesktop(std::move(life));
}

void Fixture::release(QObject *controller)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->release();
}

void Fixture::setAllowed(QObject *controller, bool allowed)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->allowed = allowed;
}

void Fixture::setBlocking(QObject *controller, bool on)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->setBlocking(on);
}

void Fixture::setGuardRefusal(QObject *controller, const QString &refusal)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->guardRefusal = refusal;
}

void Fixture::setCoreRights(QObject *controller, bool lacking, const QString &grantRefusal)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller)) {
        vpn->coreLacksRights = lacking;
        vpn->grantRefusal = grantRefusal;
    }
}

int Fixture::grants(QObject *controller) const
{
    const MemoryVpn *vpn = memoryVpnOf(controller);
    // 0 means either that nothing was asked for or that there is no MemoryVpn; pausedFor() and
    // shutdowns() use -1 for the latter.
    return vpn ? vpn->grants : 0;
}

void Fixture::setTraffic(QObject *controller, double rx, double tx)
{
    // rx alone decides whether totals exist: (-1, 500) gives none. Fractions are cut, so 1536.7
    // becomes 1536.
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->totals = rx < 0 ? std::nullopt : std::optional(Traffic{qint64(rx), qint64(tx)});
}

// Builds a state from the parts given and leaves the others at their defaults. MemoryVpn also
// remembers it as current, so a listener that subscribes later starts from it.
void Fixture::sendState(QObject *controller, int status, const QString &link, const QVariantMap &extra)
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    if (!vpn)
        return;
    TunnelState state;
    state.status = TunnelStatus(status);
    if (!link.isEmpty())
        state.link = link;
    if (extra.contains(u"message"_s))
        state.message = extra.value(u"message"_s).toString();
    // A given time is used whatever the status is; the current time is filled in for a connected
    // state alone.
    if (extra.contains(u"connectedAt"_s))
        state.connectedAt = extra.value(u"connectedAt"_s).toDateTime();
    else if (state.status == TunnelStatus::connected)
        state.connectedAt = QDateTime::currentDateTime();
    if (extra.contains(u"resumeAt"_s))
        state.resumeAt = extra.value(u"resumeAt"_s).toDateTime();
    vpn->send(state);
}

void Fixture::setUnreadable(QObject *controller, const QString &reason)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->unreadable = reason;
}

void Fixture::setBookCopy(QObject *controller, const QString &path)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->bookCopy = path;
}

int Fixture::pausedFor(QObject *controller) const
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    return vpn ? vpn->pausedFor : -1;
}

int Fixture::shutdowns(QObject *controller) const
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    return vpn ? vpn->shutdowns : -1;
}

QVariantList Fixture::pins(QObject *controller) const
{
    QVariantList list;
    auto *face = qobject_cast<ControllerFace *>(controller);
    for (const MapPin &pin : face ? face->pins() : QList<MapPin>()) {
        // Keeps what follows the first dot, so a name ending in ".live" becomes "live".
        const QString kind = toString(pin.kind).section(u'.', 1);
        list.append(QVariantMap{{u"id"_s, pin.id}, {u"kind"_s, kind}});
    }
    return list;
}

QVariantMap Fixture::savedBook(QObject *controller) const
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    // Before any save this is the book the controller was given. Text that is not a JSON object
    // gives an empty map.
    return vpn ? QJsonDocument::fromJson(vpn->bookText().toUtf8()).object().toVariantMap() : QVariantMap();
}

void Fixture::setClipboard(const QString &text) const
{
    QGuiApplication::clipboard()->setText(text);
}

namespace {

// The item's part of its window, as drawn.
QImage pictureOf(QQuickItem *item)
{
    if (!item || !item->window())
        return {};
    // Grabs the whole window, so whatever is drawn over the item is in the picture too.
    const QImage whole = item->window()->grabWindow();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Scene coordinates are logical while the grab is in device pixels. At ratio 1.5 an item at x
    // 10 and 100 wide is cut from pixel 15, 150 wide.
    const qreal ratio = whole.devicePixelRatio();
    const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                       qRound(area.height() * ratio));
    return whole.copy(pixels);
}

} // namespace

bool Fixture::shoot(QQuickItem *item, const QString &name) const
{
    const QImage picture = pictureOf(item);
    if (picture.isNull())
        return false;
    // QImage::save() does not create folders, so the directory has to exist first.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return picture.save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name + u".png"_s));
}

QString Fixture::readCode(QQuickItem *item) const
{
    // Decodes the drawn pixels and not the item's `text`, so a code that is hidden or badly drawn
    // does not pass.
    return qr::decode(pictureOf(item)).value_or(QString());
}

void Fixture::setClipboardPicture(const QString &codeText, const QString &text) const
{
    QImage screen(640, 480, QImage::Format_RGB32);
    screen.fill(QColor(0x30, 0x33, 0x3b));
    // The block ends the painter before the image is handed to the mime data. The code sits off
    // centre on a dark ground, so a reader has to find it within the picture.
    if (!codeText.isEmpty()) {
        QPainter painter(&screen);
        painter.drawImage(QPoint(200, 100), qr::encode(codeText, 4));
    }
    auto *data = new QMimeData;
    data->setImageData(screen);
    if (!text.isEmpty())
        data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard takes it
}

// Writing to the same name again replaces the file. Its content is flushed when `file` closes on
// return, before the caller can use the URL.
QUrl Fixture::writeFile(const QString &name, const QString &text) const
{
    QFile file(_files.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text.toUtf8());
    return QUrl::fromLocalFile(file.fileName());
}

QUrl Fixture::writeCodePicture(const QString &name, const QString &codeText) const
{
    const QString path = _files.filePath(name);
    // The format is PNG whatever extension name has. A text too long for a code gives a null
    // image, which cannot be saved, and so an empty URL.
    return qr::encode(codeText).save(path, "PNG") ? QUrl::fromLocalFile(path) : QUrl();
}

// True says that the press action was offered and called, not that it had an effect, since
// doAction() reports nothing back.
bool Fixture::pressAccessibly(QQuickItem *item) const
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface *actions = accessible ? accessible->actionInterface() : nullptr;
    const QString press = QAccessibleActionInterface::pressAction();
    if (!actions || !actions->actionNames().contains(press))
        return false;
    actions->doAction(press);
    return true;
}

QVariantMap Fixture::announced(QQuickItem *item) const
{
    QAccessibleInterface *accessible = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!accessible)
        return {};
    const QAccessible::State state = accessible->state();
    // The state flags are bit fields, so they are turned into plain bools before they go into the
    // map; the role goes as a number that QML can compare with its Accessible values.
    return {{u"role"_s, int(accessible->role())}, {u"checkable"_s, bool(state.checkable)},
            {u"checked"_s, bool(state.checked)}};
}

} // namespace dorvika::test
