#include "fixture.h"

#include "core/controller.h"
#include "ui/app_control.h"

#include <QDir>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace dorvika::test {
namespace {

MemoryVpn *memoryVpnOf(QObject *controller)
{
    auto *app = qobject_cast<AppController *>(controller);
    return app ? dynamic_cast<MemoryVpn *>(&app->vpn()) : nullptr;
}

} // namespace

QObject *Fixture::controller(const QString &bookText, bool held)
{
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    options.probeTimeout = std::chrono::milliseconds(50);
    return new AppController(std::make_unique<MemoryVpn>(bookText, held), options, this);
}

void Fixture::release(QObject *controller)
{
    if (MemoryVpn *vpn = memoryVpnOf(controller))
        vpn->release();
}

void Fixture::sendState(QObject *controller, int status, const QString &link)
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    if (!vpn)
        return;
    TunnelState state;
    state.status = TunnelStatus(status);
    if (!link.isEmpty())
        state.link = link;
    if (state.status == TunnelStatus::connected)
        state.connectedAt = QDateTime::currentDateTime();
    vpn->send(state);
}

int Fixture::shutdowns(QObject *controller) const
{
    MemoryVpn *vpn = memoryVpnOf(controller);
    return vpn ? vpn->shutdowns : -1;
}

QVariantList Fixture::pins(QObject *controller) const
{
    QVariantList list;
    AppControl control;
    for (const MapPin &pin : control.mapPinsFor(controller)) {
        const QString kind = toString(pin.kind).section(u'.', 1);
        list.append(QVariantMap{{u"id"_s, pin.id}, {u"kind"_s, kind}});
    }
    return list;
}

bool Fixture::shoot(QQuickItem *item, const QString &name) const
{
    if (!item || !item->window())
        return false;
    const QImage whole = item->window()->grabWindow();
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const qreal ratio = whole.devicePixelRatio();
    const QRect pixels(qRound(area.x() * ratio), qRound(area.y() * ratio), qRound(area.width() * ratio),
                       qRound(area.height() * ratio));
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return whole.copy(pixels).save(QDir(QStringLiteral(SCREENSHOT_DIR)).filePath(name + u".png"_s));
}

} // namespace dorvika::test
