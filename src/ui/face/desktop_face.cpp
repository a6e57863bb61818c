#include "ui/face/desktop_face.h"

#include <QGuiApplication>

#include <QCoro/QCoroQml>

namespace dorvika {

namespace {

QCoro::Task<QVariant> settleSwitch(QCoro::Task<bool> task)
{
    const bool done = co_await task;
    co_return QVariant(done);
}

} // namespace

DesktopFace::DesktopFace(std::unique_ptr<DesktopLife> life, QObject *parent)
    : QObject(parent)
    , _life(std::move(life))
{
    _life->setNotifier([this](const QString &title, const QString &body) {
        if (!platform::sendNotification(title, body))
            Q_EMIT balloon(title, body);
    });
    _life->setWindowShowsNews([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    QObject::connect(_life.get(), &DesktopLife::changed, this, &DesktopFace::changed);
    QObject::connect(_life.get(), &DesktopLife::connectRefused, this, &DesktopFace::connectRefused);
    QObject::connect(_life.get(), &DesktopLife::switchRefused, this, &DesktopFace::switchRefused);
}

DesktopFace::~DesktopFace() = default;

QCoro::QmlTask DesktopFace::setStartAtLoginAsync(bool on)
{
    return settleSwitch(_life->setStartAtLogin(on));
}

void DesktopFace::watchSystem()
{
    if (_events)
        return;
    _events = platform::SystemEvents::forThisComputer();
    _life->listenTo(_events.get());
}

} // namespace dorvika
