// The application's window at its smallest: the shell still fits.
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "run_task.h"
#include "ui/app_window.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

TEST(AppWindow, AtItsMinimumSizeTheTabsDoNotOverlap)
{
    QTemporaryDir root;
    const QString dataDir = root.filePath(u"data"_s);
    QDir().mkpath(dataDir);
    QFile book(QDir(dataDir).filePath(u"lines.json"_s));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(R"({"onboarded":true})");
    book.close();
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    auto *controller =
        new AppController(std::make_unique<DesktopVpn>(root.filePath(u"core"_s), dataDir), options);

    registerControllerQmlTypes("Dorvika.Controller");
    QQuickWindow window;
    window.resize(430, 860);
    ASSERT_TRUE(showApp(&window, controller));
    const QSize smallest = window.minimumSize();
    ASSERT_GE(smallest.width(), 1);
    window.resize(smallest);
    window.show();
    QQuickItem *content = window.contentItem();
    ASSERT_TRUE(spinUntil(
        [&] {
            QQuickItem *tab = findItem(content, u"tab:我的"_s);
            return tab && content->width() == smallest.width() && tab->mapToScene({}).x() > smallest.width() / 2;
        },
        5s));

    QRectF previous;
    for (const QString &label : {u"首页"_s, u"所有位置"_s, u"我的"_s}) {
        QQuickItem *tab = findItem(content, u"tab:"_s + label);
        ASSERT_NE(tab, nullptr) << label.toStdString();
        const QRectF area = tab->mapRectToScene(QRectF(0, 0, tab->width(), tab->height()));
        EXPECT_FALSE(area.intersects(previous)) << label.toStdString();
        EXPECT_GE(area.left(), 0);
        EXPECT_LE(area.right(), smallest.width());
        previous = area;
    }
}

} // namespace
