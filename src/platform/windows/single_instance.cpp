#include "platform/single_instance.h"

#include <windows.h>

#include <iterator>
#include <string>

namespace dorvika::platform {
namespace {

// The toolkit names its window classes itself, so the first copy's window is known by its title
// and by belonging to a process of this same executable.
std::wstring executableOf(DWORD processId)
{
    std::wstring path(MAX_PATH * 4, L'\0');
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    DWORD size = DWORD(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    path.resize(ok ? size : 0);
    return path;
}

struct Search
{
    std::wstring executable;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    wchar_t title[32] = {};
    GetWindowTextW(window, title, int(std::size(title)));
    if (wcscmp(title, L"Brassvane") != 0 || GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == GetCurrentProcessId() || _wcsicmp(executableOf(processId).c_str(), search->executable.c_str()) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND firstCopyWindow()
{
    Search search{executableOf(GetCurrentProcessId())};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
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
    if (HWND window = firstCopyWindow()) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    return false;
}

} // namespace dorvika::platform
