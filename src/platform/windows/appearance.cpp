/*
 * Keeps a ColorSchemeWatcher in step with the Windows app theme: the constructor reads the theme
 * once, then a native event filter reads it again at each theme broadcast and hands the result to
 * _set.
 */
#include "platform/appearance.h"

#include "platform/windows/win32.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace dorvika::platform {
namespace {

bool prefersDark()
{
    // With no value from appsPreferDark() the scheme counts as light.
    return win32::appsPreferDark().value_or(false);
}

// Windows announces a change of the app theme with WM_SETTINGCHANGE "ImmersiveColorSet".
class SettingChangeFilter : public QAbstractNativeEventFilter
{
public:
    explicit SettingChangeFilter(ColorSchemeWatcher *watcher)
        : _watcher(watcher)
    {
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        // lParam can be null for this message, so it is tested before wcscmp reads it.
        if (msg->message == WM_SETTINGCHANGE && msg->lParam
            && wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"ImmersiveColorSet") == 0)
            _watcher->_set(prefersDark());
        return false;
    }

private:
    ColorSchemeWatcher *_watcher;
};

} // namespace

ColorSchemeWatcher::ColorSchemeWatcher(QObject *parent)
    : QObject(parent)
    , _dark(prefersDark())
{
    if (auto *app = QCoreApplication::instance()) {
        auto *filter = new SettingChangeFilter(this);
        app->installNativeEventFilter(filter);
        // The filter holds a bare pointer to the watcher, so it must go when the watcher does.
        connect(this, &QObject::destroyed, app, [app, filter] {
            app->removeNativeEventFilter(filter);
            delete filter;
        });
    }
}

} // namespace dorvika::platform
