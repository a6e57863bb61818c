#include "platform/single_instance.h"

#include <windows.h>

namespace dorvika::platform {
namespace {

// Qt's class for top-level windows with an icon: the same text in every copy of this build.
QString windowClassName()
{
    return QStringLiteral("Qt%1%2%3QWindowIcon").arg(QT_VERSION_MAJOR).arg(QT_VERSION_MINOR).arg(QT_VERSION_PATCH);
}

} // namespace

struct SingleInstance::State
{
    HANDLE mutex = nullptr;
};

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , _state(std::make_unique<State>())
{
}

SingleInstance::~SingleInstance()
{
    if (_state->mutex)
        CloseHandle(_state->mutex);
}

bool SingleInstance::claim()
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, L"Local\\Dorvika.SingleInstance");
    if (!mutex)
        return true; // no mutex at all: carry on as the first copy
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        _state->mutex = mutex; // held until the process ends
        return true;
    }
    CloseHandle(mutex);
    const std::wstring className = windowClassName().toStdWString();
    if (HWND window = FindWindowW(className.c_str(), L"Brassvane")) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return false;
}

} // namespace dorvika::platform
