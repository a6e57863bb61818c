#include "platform/appearance.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <optional>

#include <windows.h>

namespace dorvika::platform {
namespace {

// AppsUseLightTheme under the user's Personalize key; none when it cannot be read.
std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool prefersDark()
{
    const auto light = appsUseLightTheme();
    return light && *light == 0;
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
        connect(this, &QObject::destroyed, app, [app, filter] {
            app->removeNativeEventFilter(filter);
            delete filter;
        });
    }
}

} // namespace dorvika::platform
