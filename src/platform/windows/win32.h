#pragma once

// The Win32 calls behind the platform layer on Windows. Free of Qt (wide strings and bytes in and
// out), so that they build with any Windows compiler and are tested on their own.

#ifndef NOMINMAX
#define NOMINMAX // std::min and std::max stay usable in the files that include this
#endif
#include <winsock2.h> // before windows.h, which would otherwise bring the old winsock.h
#include <windows.h>

#include <fwpmu.h>

#include "platform/wfp_filters.h"

#include <functional>
#include <map>
#include <memory>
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

// ---- the kill switch's filters (Windows Filtering Platform) ----

// What Windows' own fwpmu.h, fwpmtypes.h and winerror.h define and mingw-w64's headers lack, written out
// as Microsoft documents them ("Filtering layer identifiers", "Filtering condition identifiers"). Under
// names of our own, so that they do not clash with the Windows SDK's where it has them.
namespace fwpm {
inline constexpr GUID layerConnectV4{0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};   // FWPM_LAYER_ALE_AUTH_CONNECT_V4
inline constexpr GUID layerConnectV6{0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};   // FWPM_LAYER_ALE_AUTH_CONNECT_V6
inline constexpr GUID layerAcceptV4{0xe1cd9fe7, 0xf4b5, 0x4273, {0x96, 0xc0, 0x59, 0x2e, 0x48, 0x7b, 0x86, 0x50}};    // FWPM_LAYER_ALE_AUTH_RECV_ACCEPT_V4
inline constexpr GUID layerAcceptV6{0xa3b42c97, 0x9f04, 0x4672, {0xb8, 0x7e, 0xce, 0xe9, 0xc4, 0x83, 0x25, 0x7f}};    // FWPM_LAYER_ALE_AUTH_RECV_ACCEPT_V6
inline constexpr GUID conditionFlags{0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};   // FWPM_CONDITION_FLAGS
inline constexpr GUID conditionLocalInterface{0x4cd62a49, 0x59c3, 0x4969, {0xb7, 0xf3, 0xbd, 0xa5, 0xd3, 0x28, 0x90, 0xa4}}; // FWPM_CONDITION_IP_LOCAL_INTERFACE
inline constexpr GUID conditionAppId{0xd78e1e87, 0x8644, 0x4ea5, {0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71}};   // FWPM_CONDITION_ALE_APP_ID
inline constexpr GUID conditionRemoteAddress{0xb235ae9a, 0x1d64, 0x49b8, {0xa4, 0x4c, 0x5f, 0xf3, 0xd9, 0x09, 0x50, 0x45}}; // FWPM_CONDITION_IP_REMOTE_ADDRESS
inline constexpr GUID conditionRemotePort{0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};    // FWPM_CONDITION_IP_REMOTE_PORT
// FWPM_CONDITION_IP_LOCAL_PORT; at the ALE layers also the ICMP type (FWPM_CONDITION_ICMP_TYPE is this GUID).
inline constexpr GUID conditionLocalPort{0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};
inline constexpr GUID conditionProtocol{0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};      // FWPM_CONDITION_IP_PROTOCOL
inline constexpr UINT32 filterFlagPersistent = 0x1;    // FWPM_FILTER_FLAG_PERSISTENT
inline constexpr UINT32 providerFlagPersistent = 0x1;  // FWPM_PROVIDER_FLAG_PERSISTENT
inline constexpr UINT16 subLayerFlagPersistent = 0x1;  // FWPM_SUBLAYER_FLAG_PERSISTENT
inline constexpr UINT32 sessionFlagDynamic = 0x1;      // FWPM_SESSION_FLAG_DYNAMIC
inline constexpr DWORD errorProviderNotFound = 0x80320005; // FWP_E_PROVIDER_NOT_FOUND
inline constexpr DWORD errorSubLayerNotFound = 0x80320007; // FWP_E_SUBLAYER_NOT_FOUND
inline constexpr DWORD errorAlreadyExists = 0x80320009;    // FWP_E_ALREADY_EXISTS
} // namespace fwpm

// The program's own provider and sublayer, fixed so that a later run (or dorvika-cli) finds what an
// earlier one left.
inline constexpr GUID guardProvider{0xd6bb0b81, 0x207c, 0x4c66, {0x9f, 0x46, 0xda, 0x4f, 0x0f, 0x43, 0xd0, 0x77}};
inline constexpr GUID guardSubLayer{0xa67d68de, 0x5a45, 0x4c25, {0x85, 0xad, 0x29, 0x55, 0xa5, 0xf0, 0x1d, 0x2b}};

// What the filters name, looked up on this computer; a test stands in for the system.
struct FilterLookups
{
    // An interface's LUID by its alias; none while no interface has it.
    std::function<std::optional<UINT64>(const std::wstring &alias)> interfaceLuid;
    // A program's application id (FwpmGetAppIdFromFileName0's contract), and how it is freed.
    std::function<DWORD(const std::wstring &path, FWP_BYTE_BLOB **id)> appId;
    std::function<void(FWP_BYTE_BLOB *id)> freeAppId;
};
FilterLookups systemLookups();

// A filter list in the Filtering Platform's structures, owning everything they point at (names,
// conditions, values, application ids): they stay valid while this object lives, also when it moves.
class FwpmFilters
{
public:
    FwpmFilters();
    ~FwpmFilters();
    FwpmFilters(FwpmFilters &&) noexcept;
    FwpmFilters &operator=(FwpmFilters &&) noexcept;

    const std::vector<FWPM_FILTER0> &filters() const { return _filters; }
    // The LUID each named interface had, 0 for one that did not exist: its filters are left out.
    const std::map<std::wstring, UINT64> &interfaces() const { return _interfaces; }
    // The error of a lookup that failed (a program whose id could not be found), 0 when none did.
    DWORD error() const { return _error; }

private:
    friend FwpmFilters fwpmFilters(const std::vector<killswitch::wfp::Filter> &, const FilterLookups &);
    struct Held;
    using AppId = std::unique_ptr<FWP_BYTE_BLOB, std::function<void(FWP_BYTE_BLOB *)>>;

    std::vector<FWPM_FILTER0> _filters;
    std::vector<std::unique_ptr<Held>> _held;
    std::map<std::wstring, AppId> _appIds;
    std::map<std::wstring, UINT64> _interfaces;
    std::unique_ptr<GUID> _provider;
    DWORD _error = 0;
};

// The filters in the program's sublayer under its provider, each condition with its Filtering Platform
// field, match type and value.
FwpmFilters fwpmFilters(const std::vector<killswitch::wfp::Filter> &filters, const FilterLookups &lookups = systemLookups());

// The kill switch's filters in the program's sublayer. Each change is one transaction, so a failure
// leaves what was there. The filters the list marks persistent (the blocks, and the permits that reach
// no further than the link) outlast the program, also over a restart, until lift; the others live in a
// dynamic session that this object keeps open, so they go with the program however it ends. Needs an
// administrator's rights.
class TrafficFilters
{
public:
    explicit TrafficFilters(FilterLookups lookups = systemLookups());
    ~TrafficFilters();
    TrafficFilters(const TrafficFilters &) = delete;
    TrafficFilters &operator=(const TrafficFilters &) = delete;

    // Replaces the filters; 0, or the error of the call that failed.
    DWORD apply(const std::vector<killswitch::wfp::Filter> &filters);
    // Applies the last list again when an interface it names is not the one it was made for (the TUN
    // device that came up after the block, or came back as another after a restart of the core).
    DWORD follow();
    // Removes every filter of the sublayer, the sublayer and the provider; fine when none is there.
    DWORD lift();
    // Whether persistent blocks of the program's are in place; none, with the error, when that could not
    // be found out.
    std::optional<bool> blocking(DWORD *error = nullptr) const;

private:
    FilterLookups _lookups;
    HANDLE _dynamic = nullptr;
    std::vector<killswitch::wfp::Filter> _applied;
    std::map<std::wstring, UINT64> _appliedInterfaces;
};

// Calls `changed`, on a thread of the system's, whenever a network interface comes, goes or changes,
// until this object goes (which waits for a call under way).
class InterfaceWatch
{
public:
    explicit InterfaceWatch(std::function<void()> changed);
    ~InterfaceWatch();
    InterfaceWatch(const InterfaceWatch &) = delete;
    InterfaceWatch &operator=(const InterfaceWatch &) = delete;

    bool watching() const { return _handle != nullptr; }

private:
    std::function<void()> _changed;
    HANDLE _handle = nullptr;
};

// The system's own words for an error code, without the line end; the code in hexadecimal when the
// system has none.
std::wstring systemWords(DWORD code);

// Why the Filtering Platform did not do it, for the user: "需要管理员权限（…）" when access was denied,
// otherwise "Windows 筛选平台出错（…）", with the system's own words in the parentheses.
std::wstring filterFailure(DWORD code);

} // namespace dorvika::platform::win32
