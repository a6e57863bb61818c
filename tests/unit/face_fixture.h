#pragma once

// A controller's QML face over a real DesktopVpn with the stand-in core, loaded from a saved book,
// with loopback lines whose probes succeed or fail at once.
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "core/lines_file.h"
#include "ui/face/controller_face.h"

#include "black_hole.h"
#include "run_task.h"
#include "stand_in.h"

#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace dorvika::test {

class FaceFixture : public testing::Test
{
protected:
    QTemporaryDir root;
    QString coreDir = root.filePath(QStringLiteral("core"));
    QString dataDir = root.filePath(QStringLiteral("data"));
    QTcpServer listener; // accepts: probes to it succeed
    std::unique_ptr<ControllerFace> face;

    void SetUp() override
    {
        ASSERT_TRUE(installStandInCore(coreDir));
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        registerControllerFaceTypes();
    }

    void TearDown() override
    {
        if (face)
            runTask(face->controller().vpn().shutdown());
    }

    // A controller that has loaded `lines` with `choice` saved (not started, nothing measured).
    void loadWith(const QList<Line> &lines, Choice choice = AutoChoice{}, const QList<Subscription> &subscriptions = {})
    {
        LineBook book = LineBook::empty().copyWith({.lines = lines, .choice = choice, .onboarded = true});
        book.subscriptions = subscriptions;
        ASSERT_TRUE(writeLinesFile(dataDir, book.encode()));
        ControllerOptions options;
        options.feedConfig = std::nullopt;
        options.probeTimeout = std::chrono::milliseconds(300);
        face = std::make_unique<ControllerFace>(
            std::make_unique<AppController>(std::make_unique<DesktopVpn>(coreDir, dataDir), options));
        runTask(face->controller().load());
        ASSERT_TRUE(face->ready());
    }

    AppController &controller() const { return face->controller(); }

    Line reachable(const QString &name) const { return Line{name, loopbackLink(listener.serverPort(), name)}; }
    static Line unreachable(const QString &name) { return Line{name, loopbackLink(closedPort(), name)}; }
};

} // namespace dorvika::test
