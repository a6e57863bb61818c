/*
 * Puts an icon in the desktop's tray through Qt's platform plugin and mirrors the entries declared
 * in QML into a native menu. Setters only record their values until the component is complete and
 * visible; show() then starts the icon, builds the menu and pushes the stored tooltip and image.
 * From then on changes are forwarded at once, those of an entry through its changed signal to
 * syncItem().
 */
#include "system_tray.h"

#include <QIcon>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformmenu.h>
#include <QtGui/qpa/qplatformsystemtrayicon.h>
#include <QtGui/qpa/qplatformtheme.h>

namespace dorvika {

void TrayMenuItem::setText(const QString &text)
{
    // An unchanged value emits nothing, which spares the native menu a needless sync.
    if (m_text == text)
        return;
    m_text = text;
    emit changed();
}

void TrayMenuItem::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    emit changed();
}

void TrayMenuItem::setSeparator(bool separator)
{
    if (m_separator == separator)
        return;
    m_separator = separator;
    emit changed();
}

SystemTray::SystemTray(QObject *parent)
    : QObject(parent)
{
    // Without a theme, or a tray from it, m_tray stays null and show() returns early, so m_shown
    // being true implies a valid m_tray.
    if (QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme())
        m_tray.reset(theme->createPlatformSystemTrayIcon());
    if (m_tray) {
        connect(m_tray.get(), &QPlatformSystemTrayIcon::activated, this,
                [this](QPlatformSystemTrayIcon::ActivationReason reason) {
                    if (reason == QPlatformSystemTrayIcon::Trigger || reason == QPlatformSystemTrayIcon::DoubleClick)
                        emit clicked();
                });
    }
}

SystemTray::~SystemTray()
{
    // Cleanup needs the tray object, so it comes before the resets.
    hide();
    // The icon first: it still points at its menu, and the menu at its entries.
    m_tray.reset();
    m_menu.reset();
    m_itemHandles.clear();
}

bool SystemTray::isAvailable() const
{
    return m_tray && m_tray->isSystemTrayAvailable();
}

void SystemTray::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    // Before completion only the flag is kept, and componentComplete() acts on it.
    if (m_complete)
        visible ? show() : hide();
    emit visibleChanged();
}

void SystemTray::setIcon(const QUrl &icon)
{
    if (m_icon == icon)
        return;
    m_icon = icon;
    if (m_shown)
        updateIcon();
    emit iconChanged();
}

void SystemTray::setTooltip(const QString &tooltip)
{
    if (m_tooltip == tooltip)
        return;
    m_tooltip = tooltip;
    if (m_shown)
        m_tray->updateToolTip(tooltip);
    emit tooltipChanged();
}

QQmlListProperty<TrayMenuItem> SystemTray::menu()
{
    return QQmlListProperty<TrayMenuItem>(this, &m_items);
}

void SystemTray::showMessage(const QString &title, const QString &body)
{
    // Dropped while the icon is not shown; the timeout is in milliseconds, so 10 seconds.
    if (m_shown)
        m_tray->showMessage(title, body, QIcon(), QPlatformSystemTrayIcon::Information, 10000);
}

void SystemTray::componentComplete()
{
    m_complete = true;
    if (m_visible)
        show();
}

void SystemTray::show()
{
    if (m_shown || !m_tray)
        return;
    m_tray->init();
    m_shown = true;
    // A menu built earlier outlives hide() and is handed to the tray again here.
    buildMenu();
    if (m_menu)
        m_tray->updateMenu(m_menu.get());
    m_tray->updateToolTip(m_tooltip);
    updateIcon();
}

void SystemTray::hide()
{
    if (!m_shown)
        return;
    m_tray->cleanup();
    m_shown = false;
}

// The platform's menu, made once from the entries declared (they do not change, only their text and
// visibility do).
void SystemTray::buildMenu()
{
    if (m_menu)
        return;
    // The tray's own menu type comes first, then the theme's; with neither, the icon is shown
    // without a menu.
    m_menu.reset(m_tray->createMenu());
    if (!m_menu && QGuiApplicationPrivate::platformTheme())
        m_menu.reset(QGuiApplicationPrivate::platformTheme()->createPlatformMenu());
    if (!m_menu)
        return;
    for (std::size_t i = 0; i < std::size_t(m_items.size()); ++i) {
        std::unique_ptr<QPlatformMenuItem> handle(m_menu->createMenuItem());
        if (!handle) {
            m_itemHandles.clear();
            m_menu.reset();
            return;
        }
        TrayMenuItem *item = m_items[qsizetype(i)];
        connect(handle.get(), &QPlatformMenuItem::activated, item, &TrayMenuItem::triggered);
        // The index is captured by value and fits both lists, as each pass adds one handle for one
        // entry.
        connect(item, &TrayMenuItem::changed, this, [this, i] { syncItem(i); });
        m_menu->insertMenuItem(handle.get(), nullptr);
        // Stored before syncItem(), which looks the handle up by index.
        m_itemHandles.push_back(std::move(handle));
        syncItem(i);
    }
}

void SystemTray::syncItem(std::size_t index)
{
    QPlatformMenuItem *handle = m_itemHandles[index].get();
    const TrayMenuItem *item = m_items[qsizetype(index)];
    handle->setText(item->text());
    handle->setVisible(item->isVisible());
    handle->setIsSeparator(item->isSeparator());
    handle->setEnabled(true);
    m_menu->syncMenuItem(handle);
}

void SystemTray::updateIcon()
{
    const QString path = m_icon.scheme() == u"qrc" ? u':' + m_icon.path() : m_icon.toLocalFile();
    m_tray->updateIcon(path.isEmpty() ? QIcon() : QIcon(path));
}

} // namespace dorvika
