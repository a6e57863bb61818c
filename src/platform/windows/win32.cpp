#include "platform/windows/win32.h"

#include <dpapi.h>
#include <dwmapi.h>

#include <cwchar>

namespace dorvika::platform::win32 {

void wipe(void *data, size_t size)
{
    if (data && size)
        SecureZeroMemory(data, size);
}

void wipe(Bytes &bytes)
{
    wipe(bytes.data(), bytes.size());
}

namespace {

// DATA_BLOB wants a writable pointer, also for no bytes.
DATA_BLOB blobOf(const Bytes &bytes)
{
    static BYTE none = 0;
    return {DWORD(bytes.size()), bytes.empty() ? &none : const_cast<BYTE *>(bytes.data())};
}

// Copies the system's output out and wipes it before it is freed.
Bytes takeBlob(DATA_BLOB &blob)
{
    Bytes bytes(blob.pbData, blob.pbData + blob.cbData);
    wipe(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    blob = {};
    return bytes;
}

} // namespace

std::optional<Bytes> protect(const Bytes &plain)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Dorvika", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<Bytes> unprotect(const Bytes &box)
{
    if (box.empty())
        return std::nullopt;
    DATA_BLOB in = blobOf(box);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

InstanceClaim::InstanceClaim(const std::wstring &name)
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    if (!mutex) {
        // A mutex made under another security context (an elevated copy, another session's
        // token) exists but may not be opened: that is another copy all the same.
        _first = error != ERROR_ACCESS_DENIED;
        return;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        _first = false;
        return;
    }
    _mutex = mutex;
}

InstanceClaim::~InstanceClaim()
{
    if (_mutex) {
        ReleaseMutex(_mutex);
        CloseHandle(_mutex);
    }
}

std::wstring executableOf(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    std::wstring path(32768, L'\0');
    DWORD size = DWORD(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    path.resize(ok ? size : 0);
    return path;
}

namespace {

struct Search
{
    const std::wstring &title;
    const std::wstring &executable;
    HWND found = nullptr;
};

BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    // One more unit than the title, so that a longer title does not pass as equal.
    std::wstring title(search->title.size() + 2, L'\0');
    title.resize(size_t(GetWindowTextW(window, title.data(), int(title.size()))));
    if (title != search->title)
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == GetCurrentProcessId()
        || _wcsicmp(executableOf(processId).c_str(), search->executable.c_str()) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND findWindowOf(const std::wstring &title, const std::wstring &executable)
{
    if (title.empty() || executable.empty())
        return nullptr;
    Search search{title, executable};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void restoreAndRaise(HWND window)
{
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

std::optional<bool> appsPreferDark()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme",
                                        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value == 0;
}

bool animationsOff()
{
    BOOL on = TRUE;
    return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) && !on;
}

bool setDarkTitleBar(HWND window, bool dark, const SetWindowAttribute &set)
{
    constexpr DWORD immersiveDarkMode = 20;       // DWMWA_USE_IMMERSIVE_DARK_MODE
    constexpr DWORD immersiveDarkModeBefore20H1 = 19;
    const SetWindowAttribute &call = set ? set : SetWindowAttribute(DwmSetWindowAttribute);
    const BOOL value = dark ? TRUE : FALSE;
    if (SUCCEEDED(call(window, immersiveDarkMode, &value, sizeof(value))))
        return true;
    return SUCCEEDED(call(window, immersiveDarkModeBefore20H1, &value, sizeof(value)));
}

std::wstring Command::commandLine() const
{
    return quoteArgument(program) + L' ' + arguments;
}

std::wstring systemProgram(std::wstring_view fileName)
{
    std::wstring folder(MAX_PATH, L'\0');
    UINT size = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
    if (size >= folder.size()) {
        folder.resize(size);
        size = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
    }
    if (size == 0 || size >= folder.size())
        return {}; // fails to start rather than searching
    folder.resize(size);
    return folder + L'\\' + std::wstring(fileName);
}

std::wstring quoteArgument(std::wstring_view argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
        return std::wstring(argument);
    // Backslashes are literal except before a quotation mark, where they pair up.
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::optional<Command> endProcessCommand(long long pid, std::wstring_view image)
{
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return std::nullopt;
    return Command{systemProgram(L"taskkill.exe"),
                   L"/F /PID " + std::to_wstring(pid) + L" /FI " + quoteArgument(L"IMAGENAME eq " + std::wstring(image))};
}

Command openUrlCommand(std::wstring_view url)
{
    return Command{systemProgram(L"rundll32.exe"), L"url.dll,FileProtocolHandler " + quoteArgument(url)};
}

} // namespace dorvika::platform::win32
