// The application's window at its smallest: the shell still fits.
#include "app_entry.h"
#include "core/controller.h"
#include "core/desktop_vpn.h"
#include "platform/appearance.h"
#include "run_task.h"
#include "ui/app/app_window.h"
#include "ui/controls/app_fonts.h"
#include "ui/face/controller_face.h"

#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTextLayout>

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

// A controller over a book that has been onboarded, in root; the window will own it.
ControllerFace *onboardedController(const QTemporaryDir &root)
{
    const QString dataDir = root.filePath(u"data"_s);
    QDir().mkpath(dataDir);
    QFile book(QDir(dataDir).filePath(u"lines.json"_s));
    if (book.open(QIODevice::WriteOnly))
        book.write(R"({"onboarded":true})");
    book.close();
    ControllerOptions options;
    options.feedConfig = std::nullopt;
    registerControllerFaceTypes();
    return new ControllerFace(
        std::make_unique<AppController>(std::make_unique<DesktopVpn>(root.filePath(u"core"_s), dataDir), options));
}

TEST(AppWindow, AtItsMinimumSizeTheTabsDoNotOverlap)
{
    QTemporaryDir root;
    ControllerFace *controller = onboardedController(root);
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

// The application does not ask the system itself: it follows the host's watcher, the window's child.
TEST(AppWindow, FollowsTheHostsColourScheme)
{
    qunsetenv("DORVIKA_THEME");
    QTemporaryDir root;
    ControllerFace *controller = onboardedController(root);
    QQuickWindow window;
    window.resize(430, 860);
    auto *scheme = new dorvika::platform::ColorSchemeWatcher(&window);
    scheme->setObjectName(QStringLiteral(DORVIKA_COLOR_SCHEME));
    ASSERT_TRUE(showApp(&window, controller));
    window.show();
    QQuickItem *gate = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (gate = findItem(window.contentItem(), u"root"_s)) != nullptr; }, 5s));
    EXPECT_EQ(gate->property("color").value<QColor>(), QColor(0xF4F3F5));
    scheme->_set(true); // the system's answer arrives
    EXPECT_EQ(gate->property("color").value<QColor>(), QColor(0x0F1013));
    scheme->_set(false);
    EXPECT_EQ(gate->property("color").value<QColor>(), QColor(0xF4F3F5));
}

// The pieces the screens are built of load without a word from QML: each such warning would stand on
// the log page. (Two of their singletons once loaded each other in a circle and said so at every start.)
TEST(AppWindow, ItsPiecesLoadWithoutWarnings)
{
    static QStringList said;
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (text.contains(u"Dorvika/Controls/"_s))
            said.append(text);
    });
    QTemporaryDir root;
    ControllerFace *controller = onboardedController(root);
    QQuickWindow window;
    window.resize(430, 860);
    const bool shown = showApp(&window, controller);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(shown);
    EXPECT_EQ(said, QStringList()) << said.join(u'\n').toStdString();
}

// The icons come from the font bundled into the program, even on a system that has the same font
// installed (Debian's fonts-material-design-icons-iconfont, as WOFF2 too): a system font of the same
// family would be drawn instead, and unpacked at every start.
TEST(AppFonts, TheIconFamilyIsTheBundledFontsAlone)
{
    QProcess list;
    list.start(u"fc-list"_s, {u":"_s, u"family"_s});
    ASSERT_TRUE(list.waitForFinished(30000));
    QStringList systemFamilies;
    for (const QString &line : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        systemFamilies += line.split(u',');
    ASSERT_FALSE(systemFamilies.isEmpty());

    const QString family = AppFonts::iconFamily();
    EXPECT_FALSE(systemFamilies.contains(family)) << family.toStdString();
    // And it still draws a name as one icon.
    QFont font(family);
    font.setPixelSize(24);
    QTextLayout layout(u"search"_s, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.constFirst().glyphIndexes().size(), 1);
    EXPECT_EQ(runs.constFirst().rawFont().familyName(), family);
}

} // namespace
