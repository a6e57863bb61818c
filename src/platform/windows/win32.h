#pragma once

// The Win32 calls behind the platform layer on Windows. Free of Qt (wide strings and bytes in and
// out), so that they build with any Windows compiler and are tested on their own.

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay usable in the files that include this
#endif
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvika::platform::win32 {

using Bytes = std::vector<unsigned char>;

// Overwrites with zeros in a way the optimiser keeps.
void wipe(void *data, size_t size);
void wipe(Bytes &bytes);

// The data protection interface, bound to the current user. None when the system refuses.
std::optional<Bytes> protect(const Bytes &plain);

// The bytes inside a box from protect, or none when the box is not one (altered, cut, another
// user's, or no box at all).
std::optional<Bytes> unprotect(const Bytes &box);

inline constexpr wchar_t instanceMutexName[] = L"Local\\Dorvika.SingleInstance";

// A claim of a named mutex, held until this object goes or the process ends (the system frees it
// also when the process crashes).
class InstanceClaim
{
public:
    explicit InstanceClaim(const std::wstring &name);
    ~InstanceClaim();
    InstanceClaim(const InstanceClaim &) = delete;
    InstanceClaim &operator=(const InstanceClaim &) = delete;

    // False when another copy holds the name, also when its mutex exists but may not be opened from
    // here (made under another security context). True when the mutex cannot be made at all.
    bool first() const { return _first; }

private:
    HANDLE _mutex = nullptr;
    bool _first = true;
};

// The full path of a process's executable; empty when it cannot be asked.
std::wstring executableOf(DWORD processId);

// A top-level window titled title that belongs to another process running the executable at path
// executable (compared without regard to case); null when there is none.
HWND findWindowOf(const std::wstring &title, const std::wstring &executable);

// Un-minimises the window (a maximised one stays maximised) and brings it to the front.
void restoreAndRaise(HWND window);

inline constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The app theme under the user's Personalize key: dark when AppsUseLightTheme is the DWORD 0, light
// for any other DWORD, none when the value is missing or of another type.
std::optional<bool> appsPreferDark();

// Whether the user switched animation effects off (Settings > Accessibility > Visual effects).
bool animationsOff();

// DwmSetWindowAttribute's shape, so that a test can stand in for the window manager.
using SetWindowAttribute = std::function<HRESULT(HWND, DWORD, const void *, DWORD)>;

// Asks the window manager for the dark or light title bar: the immersive dark mode attribute 20,
// or 19 where 20 is unknown (Windows 10 1809 to 1909). Whether either was accepted.
bool setDarkTitleBar(HWND window, bool dark, const SetWindowAttribute &set = {});

// A program and its argument text, as CreateProcess takes them.
struct Command
{
    std::wstring program;   // full path
    std::wstring arguments; // the command line after the program, quoted as the C runtime splits it

    std::wstring commandLine() const;
};

// A program in the system folder by its full path: an elevated process must not let Windows search
// its own or the working folder, where anyone may have put a program of the same name.
std::wstring systemProgram(std::wstring_view fileName);

// An argument quoted for the command line, only where needed.
std::wstring quoteArgument(std::wstring_view argument);

// taskkill ending process pid by force, only while its image is named image; none when pid cannot
// be a process id.
std::optional<Command> endProcessCommand(long long pid, std::wstring_view image);

// rundll32 handing url to the default browser. Its exit code says only that rundll32 ran: it is 0
// also when no browser opened.
Command openUrlCommand(std::wstring_view url);

} // namespace dorvika::platform::win32
