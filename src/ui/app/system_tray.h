#pragma once

#include <QObject>
#include <QQmlListProperty>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QPlatformMenu;
class QPlatformMenuItem;
class QPlatformSystemTrayIcon;

namespace dorvika {

// One entry of the tray's menu.
class TrayMenuItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY changed)
    Q_PROPERTY(bool separator READ isSeparator WRITE setSeparator NOTIFY changed)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isSeparator() const { return m_separator; }
    void setSeparator(bool separator);

signals:
    void changed();
    void triggered();

private:
    QString m_text;
    bool m_visible = true;
    bool m_separator = false;
};

// The icon in the desktop's tray, straight over the platform's own tray (a StatusNotifierItem on
// Linux, the notification area on Windows): what Qt.labs.platform's tray does, without the widgets
// library that plugin loads for a fallback a QGuiApplication cannot use. Where the desktop offers no
// tray, `available` is false and nothing is shown.
class SystemTray : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool available READ isAvailable CONSTANT)
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(QUrl icon READ icon WRITE setIcon NOTIFY iconChanged)
    Q_PROPERTY(QString tooltip READ tooltip WRITE setTooltip NOTIFY tooltipChanged)
    Q_PROPERTY(QQmlListProperty<dorvika::TrayMenuItem> menu READ menu)
    Q_CLASSINFO("DefaultProperty", "menu")

public:
    explicit SystemTray(QObject *parent = nullptr);
    ~SystemTray() override;

    bool isAvailable() const;
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    QUrl icon() const { return m_icon; }
    void setIcon(const QUrl &icon);
    QString tooltip() const { return m_tooltip; }
    void setTooltip(const QString &tooltip);
    QQmlListProperty<TrayMenuItem> menu();

    // A notification beside the icon (the balloon on Windows).
    Q_INVOKABLE void showMessage(const QString &title, const QString &body);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void visibleChanged();
    void iconChanged();
    void tooltipChanged();
    // Clicked or double-clicked; the menu opens on its own.
    void clicked();

private:
    void show();
    void hide();
    void buildMenu();
    void syncItem(std::size_t index);
    void updateIcon();

    std::unique_ptr<QPlatformSystemTrayIcon> m_tray;
    std::unique_ptr<QPlatformMenu> m_menu;
    QList<TrayMenuItem *> m_items;
    std::vector<std::unique_ptr<QPlatformMenuItem>> m_itemHandles; // beside m_items, once built
    QUrl m_icon;
    QString m_tooltip;
    bool m_visible = false;
    bool m_complete = false;
    bool m_shown = false;
};

} // namespace dorvika
