/*
 * Wraps the Win32 calls of the platform layer: secret protection, a named mutex claim, window
 * search, theme queries, command lines and the kill switch's filters. In the filter part,
 * fwpmFilters turns the abstract list into FWPM_FILTER0 structures together with the storage they
 * point at, and TrafficFilters writes these through two engine sessions: a short one for the
 * persistent filters and a dynamic one, kept open, for the others. Both work on the same sublayer
 * and provider, which have to exist before a filter is added. InterfaceWatch only reports changes;
 * its owner is expected to call follow, which applies the last list again when an interface's LUID
 * differs.
 */
#include "platform/windows/win32.h"

#include <dpapi.h>
#include <dwmapi.h>
#include <netioapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <stdexcept>

namespace dorvika::platform::win32 {

void wipe(void *data, size_t size)
{
    // An empty vector may hand over a null pointer with size 0, so both are checked here once for
    // all callers.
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
    // The const_cast relies on both callers using the blob purely as input.
    return {DWORD(bytes.size()), bytes.empty() ? &none : const_cast<BYTE *>(bytes.data())};
}

// Copies the system's output out and wipes it before it is freed.
Bytes takeBlob(DATA_BLOB &blob)
{
    // The order matters: copy, then wipe, then free. Resetting the caller's blob afterwards leaves
    // no pointer to freed memory behind.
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
    // No extra entropy is passed, and unprotect passes none either. The two must stay alike, or
    // boxes already stored can no longer be opened. With UI_FORBIDDEN the call fails instead of
    // showing a prompt.
    if (!CryptProtectData(&in, L"Dorvika", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<Bytes> unprotect(const Bytes &box)
{
    // Unlike protect, which accepts empty input and still makes a box from it, an empty box has
    // nothing to open and is refused before the system is asked.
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
    // Read before any other call can change it: CreateMutexW returns a valid handle for an
    // existing mutex too, and only the last error tells the two cases apart.
    const DWORD error = GetLastError();
    if (!mutex) {
        // A mutex made under another security context (an elevated copy, another session's
        // token) exists but may not be opened: that is another copy all the same.
        _first = error != ERROR_ACCESS_DENIED;
        return;
    }
    // Asking for initial ownership has no effect on a mutex that already exists. The handle is
    // closed and _mutex stays null, so the destructor does not release what this object never
    // owned.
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
        // Ownership belongs to the thread that made the claim, so the release takes effect only
        // there. The name itself becomes free when the last handle is closed, and that is what the
        // next claim tests.
        ReleaseMutex(_mutex);
        CloseHandle(_mutex);
    }
}

std::wstring executableOf(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    // 32768 units hold the longest path Windows allows. The size goes in as the capacity and comes
    // out as the length without the terminator, so the resize below cuts the string to the path,
    // or to nothing on failure.
    std::wstring path(32768, L'\0');
    DWORD size = DWORD(path.size());
    const bool ok = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    path.resize(ok ? size : 0);
    return path;
}

namespace {

// Carries the search through the single LPARAM of EnumWindows. It holds references, which is
// enough because the enumeration ends before findWindowOf returns.
struct Search
{
    const std::wstring &title;
    const std::wstring &executable;
    HWND found = nullptr;
};

// TRUE continues the enumeration and FALSE ends it, so the first match wins. The cheap tests
// (owner, title) come before the one that has to open the window's process.
BOOL CALLBACK visit(HWND window, LPARAM data)
{
    auto *search = reinterpret_cast<Search *>(data);
    if (GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    // One more unit than the title, so that a longer title does not pass as equal.
    std::wstring title(search->title.size() + 2, L'\0');
    // For "Brassvane" (9 characters) the buffer has 11 units, which takes 10 characters and the
    // terminator. A window titled "Brassvane 2" therefore yields "Brassvane " with its blank and
    // compares as different.
    title.resize(size_t(GetWindowTextW(window, title.data(), int(title.size()))));
    if (title != search->title)
        return TRUE;
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // The caller runs the same executable, so its own windows have to be ruled out by process id.
    // A process that cannot be opened gives an empty path, which matches nothing because
    // findWindowOf refuses an empty executable.
    if (processId == GetCurrentProcessId()
        || _wcsicmp(executableOf(processId).c_str(), search->executable.c_str()) != 0)
        return TRUE;
    search->found = window;
    return FALSE;
}

} // namespace

HWND findWindowOf(const std::wstring &title, const std::wstring &executable)
{
    // An empty executable would equal the empty path of each process that cannot be queried, and
    // an empty title would match untitled windows.
    if (title.empty() || executable.empty())
        return nullptr;
    Search search{title, executable};
    // The return value says nothing useful here: it is FALSE also when visit stops the enumeration
    // at a match.
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void restoreAndRaise(HWND window)
{
    // SW_RESTORE would also bring a maximised window down to its normal size, so it is used for a
    // minimised one only.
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
    // A failed query counts as animations being on.
    return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) && !on;
}

bool setDarkTitleBar(HWND window, bool dark, const SetWindowAttribute &set)
{
    constexpr DWORD immersiveDarkMode = 20;       // DWMWA_USE_IMMERSIVE_DARK_MODE
    constexpr DWORD immersiveDarkModeBefore20H1 = 19;
    // The conditional makes a temporary function object, and binding it to a const reference keeps
    // it alive until the end of the function.
    const SetWindowAttribute &call = set ? set : SetWindowAttribute(DwmSetWindowAttribute);
    const BOOL value = dark ? TRUE : FALSE;
    if (SUCCEEDED(call(window, immersiveDarkMode, &value, sizeof(value))))
        return true;
    return SUCCEEDED(call(window, immersiveDarkModeBefore20H1, &value, sizeof(value)));
}

std::wstring Command::commandLine() const
{
    // An empty program is written as a pair of quotation marks rather than as nothing, so the
    // first argument cannot slip into the program's place.
    return quoteArgument(program) + L' ' + arguments;
}

std::wstring systemProgram(std::wstring_view fileName)
{
    std::wstring folder(MAX_PATH, L'\0');
    UINT size = GetSystemDirectoryW(folder.data(), UINT(folder.size()));
    // On success the call returns the length without the terminator, for example 19 for
    // C:\Windows\System32. When the buffer is too small it returns the size needed, terminator
    // included, so a result not below the buffer's size asks for a second try.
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
    // An empty argument needs the quotation marks, or it would vanish from the command line. An
    // unquoted one keeps its trailing backslashes as they are, since no quotation mark follows
    // them.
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
        // A run of backslashes is written only once the next character is known. One backslash
        // before a quotation mark becomes 1 * 2 + 1 = 3, which reads back as a backslash and a
        // literal mark; before any other character the run stays as long as it was.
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
    // For pid 1234 and image core.exe the arguments are /F /PID 1234 /FI "IMAGENAME eq core.exe".
    // The image filter matters because Windows may give the id of an ended process to an unrelated
    // one.
    return Command{systemProgram(L"taskkill.exe"),
                   L"/F /PID " + std::to_wstring(pid) + L" /FI " + quoteArgument(L"IMAGENAME eq " + std::wstring(image))};
}

Command openUrlCommand(std::wstring_view url)
{
    return Command{systemProgram(L"rundll32.exe"), L"url.dll,FileProtocolHandler " + quoteArgument(url)};
}

// ---- the kill switch's filters ----

namespace {

namespace wfp = killswitch::wfp;

std::wstring widen(const std::string &text)
{
    if (text.empty())
        return {};
    // The first call measures and the second converts. The length is passed explicitly, so no
    // terminator is counted; a failed conversion gives an empty string, just as empty input does.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

const GUID &layerKey(wfp::Layer layer)
{
    // AcceptV6 shares the return after the switch. A value added to Layer therefore needs its own
    // case, or its filters end up on the IPv6 accept layer.
    switch (layer) {
    case wfp::Layer::ConnectV4:
        return fwpm::layerConnectV4;
    case wfp::Layer::ConnectV6:
        return fwpm::layerConnectV6;
    case wfp::Layer::AcceptV4:
        return fwpm::layerAcceptV4;
    case wfp::Layer::AcceptV6:
        break;
    }
    return fwpm::layerAcceptV6;
}

// One value a condition points at.
struct Value
{
    // A condition stores numbers of up to 32 bits in itself, but 64-bit numbers and address masks
    // by pointer. Those need storage that lives as long as the condition.
    UINT64 uint64 = 0;
    FWP_V4_ADDR_AND_MASK v4{};
    FWP_V6_ADDR_AND_MASK v6{};
};

// "address/prefix" into the condition's IPv4 mask (host byte order, as the structure wants it) or IPv6
// prefix; false for text that is neither.
bool setAddress(const std::string &text, FWP_CONDITION_VALUE0 &condition, Value &value)
{
    // The prefix is mandatory: a single host has to be written with /32 or /128.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos)
        return false;
    const std::string address = text.substr(0, slash);
    int prefix = -1;
    try {
        prefix = std::stoi(text.substr(slash + 1));
    } catch (const std::exception &) {
        // Reached when no number follows the slash or when it does not fit an int.
        return false;
    }
    unsigned char bytes[16] = {};
    if (inet_pton(AF_INET, address.c_str(), bytes) == 1 && prefix >= 0 && prefix <= 32) {
        value.v4.addr = (UINT32(bytes[0]) << 24) | (UINT32(bytes[1]) << 16) | (UINT32(bytes[2]) << 8) | bytes[3];
        value.v4.mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
        condition.type = FWP_V4_ADDR_MASK;
        condition.v4AddrMask = &value.v4;
        return true;
    }
    if (inet_pton(AF_INET6, address.c_str(), bytes) == 1 && prefix >= 0 && prefix <= 128) {
        // IPv6 bytes stay in the network order inet_pton delivers, and the structure takes the
        // prefix length itself instead of a mask.
        std::copy(std::begin(bytes), std::end(bytes), value.v6.addr);
        value.v6.prefixLength = UINT8(prefix);
        condition.type = FWP_V6_ADDR_MASK;
        condition.v6AddrMask = &value.v6;
        return true;
    }
    return false;
}

} // namespace

// Storage behind one FWPM_FILTER0: the filter points at the name and the conditions, and the
// conditions point at the values. Each Held sits behind a unique_ptr, so its address survives
// growth of the list and a move of FwpmFilters. Held by value, a short name would change its
// address, as its characters may lie inside the string object.
struct FwpmFilters::Held
{
    std::wstring name;
    std::vector<FWPM_FILTER_CONDITION0> conditions;
    std::vector<Value> values; // one for each condition, sized before anything points into it
};

// Defaulted here, after Held is complete, because destroying its unique_ptr needs the full type.
FwpmFilters::FwpmFilters() = default;
FwpmFilters::~FwpmFilters() = default;
FwpmFilters::FwpmFilters(FwpmFilters &&) noexcept = default;
FwpmFilters &FwpmFilters::operator=(FwpmFilters &&) noexcept = default;

// The application id is allocated by the Filtering Platform and has to go back through
// FwpmFreeMemory0, so a replacement for one of appId and freeAppId must match the other.
FilterLookups systemLookups()
{
    return {[](const std::wstring &alias) -> std::optional<UINT64> {
                NET_LUID luid{};
                if (ConvertInterfaceAliasToLuid(alias.c_str(), &luid) != NO_ERROR)
                    return std::nullopt;
                return luid.Value;
            },
            [](const std::wstring &path, FWP_BYTE_BLOB **id) { return FwpmGetAppIdFromFileName0(path.c_str(), id); },
            [](FWP_BYTE_BLOB *id) { FwpmFreeMemory0(reinterpret_cast<void **>(&id)); }};
}

FwpmFilters fwpmFilters(const std::vector<wfp::Filter> &filters, const FilterLookups &lookups)
{
    using Field = wfp::Condition::Field;
    FwpmFilters out;
    // On the heap, so that the providerKey pointer in each filter stays valid when the result is
    // moved.
    out._provider = std::make_unique<GUID>(guardProvider);
    // A failure returns a fresh object holding just the error, so a caller never gets a partly
    // translated list.
    const auto failed = [](DWORD error) {
        FwpmFilters none;
        none._error = error;
        return none;
    };
    for (const wfp::Filter &filter : filters) {
        auto held = std::make_unique<FwpmFilters::Held>();
        held->name = L"Brassvane: " + widen(filter.name);
        held->conditions.resize(filter.conditions.size());
        // Both vectors reach their final size before an address is taken; growing them inside the
        // loop would leave the pointers dangling.
        held->values.resize(filter.conditions.size());
        bool absent = false;
        for (std::size_t i = 0; i < filter.conditions.size(); ++i) {
            const wfp::Condition &from = filter.conditions[i];
            FWPM_FILTER_CONDITION0 &to = held->conditions[i];
            Value &value = held->values[i];
            to.matchType = FWP_MATCH_EQUAL;
            switch (from.field) {
            case Field::Loopback:
                to.fieldKey = fwpm::conditionFlags;
                // Other flags may be set along with loopback, so the bit is tested instead of
                // comparing the whole value.
                to.matchType = FWP_MATCH_FLAGS_ALL_SET;
                to.conditionValue.type = FWP_UINT32;
                to.conditionValue.uint32 = FWP_CONDITION_FLAG_IS_LOOPBACK;
                break;
            case Field::Interface: {
                const std::wstring alias = widen(from.text);
                // Each alias is looked up once for the list, so filters naming the same interface
                // agree on its LUID. The map also records 0 for a missing one, which follow later
                // compares against.
                auto known = out._interfaces.find(alias);
                if (known == out._interfaces.end())
                    known = out._interfaces.emplace(alias, lookups.interfaceLuid(alias).value_or(0)).first;
                absent = absent || known->second == 0;
                value.uint64 = known->second;
                to.fieldKey = fwpm::conditionLocalInterface;
                to.conditionValue.type = FWP_UINT64;
                to.conditionValue.uint64 = &value.uint64;
                break;
            }
            case Field::Application: {
                const std::wstring path = widen(from.text);
                auto known = out._appIds.find(path);
                if (known == out._appIds.end()) {
                    FWP_BYTE_BLOB *id = nullptr;
                    // A program whose id cannot be found fails the whole list, whereas a missing
                    // interface only drops the filters that name it.
                    if (const DWORD error = lookups.appId(path, &id))
                        return failed(error);
                    // The map owns the id, and conditions in several filters may point at the same
                    // one.
                    known = out._appIds.emplace(path, FwpmFilters::AppId(id, lookups.freeAppId)).first;
                }
                to.fieldKey = fwpm::conditionAppId;
                to.conditionValue.type = FWP_BYTE_BLOB_TYPE;
                to.conditionValue.byteBlob = known->second.get();
                break;
            }
            case Field::RemoteAddress:
                to.fieldKey = fwpm::conditionRemoteAddress;
                if (!setAddress(from.text, to.conditionValue, value))
                    return failed(ERROR_INVALID_PARAMETER);
                break;
            case Field::RemotePort:
            case Field::LocalPort:
            case Field::IcmpType: // the ALE layers carry the ICMP type where a port would be
                to.fieldKey = from.field == Field::RemotePort ? fwpm::conditionRemotePort : fwpm::conditionLocalPort;
                to.conditionValue.type = FWP_UINT16;
                to.conditionValue.uint16 = UINT16(from.number);
                break;
            case Field::Protocol:
                to.fieldKey = fwpm::conditionProtocol;
                to.conditionValue.type = FWP_UINT8;
                to.conditionValue.uint8 = UINT8(from.number);
                break;
            }
        }
        // An interface that does not exist yet has nothing to let through; its filters come when it does.
        if (absent)
            continue;
        // The structure points into held, which moves into the result below. Only the unique_ptr
        // moves, so the addresses taken here stay good.
        FWPM_FILTER0 made{};
        made.displayData.name = held->name.data();
        made.flags = filter.persistent ? fwpm::filterFlagPersistent : 0;
        made.providerKey = out._provider.get();
        made.layerKey = layerKey(filter.layer);
        made.subLayerKey = guardSubLayer;
        made.weight.type = FWP_UINT8;
        made.weight.uint8 = filter.weight;
        made.numFilterConditions = UINT32(held->conditions.size());
        // A filter without conditions matches everything at its layer.
        made.filterCondition = held->conditions.empty() ? nullptr : held->conditions.data();
        made.action.type = filter.action == wfp::Action::Permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
        out._filters.push_back(made);
        out._held.push_back(std::move(held));
    }
    return out;
}

namespace {

// Has to cover each layer that layerKey can return: a filter on a layer not listed here would be
// missed by guardFilters, and so would survive both apply and lift.
constexpr GUID guardLayers[] = {fwpm::layerConnectV4, fwpm::layerConnectV6, fwpm::layerAcceptV4, fwpm::layerAcceptV6};

DWORD openEngine(bool dynamic, HANDLE *engine)
{
    std::wstring name = L"Brassvane";
    FWPM_SESSION0 session{};
    session.displayData.name = name.data();
    session.flags = dynamic ? fwpm::sessionFlagDynamic : 0;
    session.txnWaitTimeoutInMSec = 10000; // another program's transaction does not hold the window for ever
    *engine = nullptr;
    const DWORD error = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, engine);
    // Keeps the handle null after a failure, so callers and destructors can go by the handle
    // alone.
    if (error)
        *engine = nullptr;
    return error;
}

// A session opened for one change and closed after it.
class Engine
{
public:
    // The constructor cannot return the failure, so error() has to be checked before handle() is
    // used.
    Engine() { _error = openEngine(false, &_handle); }
    ~Engine()
    {
        if (_handle)
            FwpmEngineClose0(_handle);
    }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    HANDLE handle() const { return _handle; }
    DWORD error() const { return _error; }

private:
    HANDLE _handle = nullptr;
    DWORD _error = 0;
};

// The steps in one transaction: committed when all succeed, aborted at the first that fails, so a half
// change never stays.
DWORD inTransaction(HANDLE engine, const std::function<DWORD()> &steps)
{
    if (const DWORD error = FwpmTransactionBegin0(engine, 0))
        return error;
    if (const DWORD error = steps()) {
        // The result of the abort is dropped, so the caller sees the error that caused it.
        FwpmTransactionAbort0(engine);
        return error;
    }
    // The commit can fail as well, and then its error is the result.
    return FwpmTransactionCommit0(engine);
}

struct Found
{
    // These values are copied out because the entries they come from are freed after each batch.
    UINT64 id;
    bool persistent;
    bool blocks;
};

// The filters of the program's sublayer (under its provider, on its layers).
DWORD guardFilters(HANDLE engine, std::vector<Found> *found)
{
    constexpr UINT32 batch = 256;
    GUID provider = guardProvider;
    for (const GUID &layer : guardLayers) {
        // The template narrows by provider and layer but has no field for the sublayer, so that is
        // compared entry by entry below. The all-ones action mask lets permits and blocks through
        // alike.
        FWPM_FILTER_ENUM_TEMPLATE0 wanted{};
        wanted.providerKey = &provider;
        wanted.layerKey = layer;
        wanted.enumType = FWP_FILTER_ENUM_OVERLAPPING;
        wanted.actionMask = 0xFFFFFFFF;
        HANDLE listing = nullptr;
        DWORD error = FwpmFilterCreateEnumHandle0(engine, &wanted, &listing);
        if (error == fwpm::errorProviderNotFound)
            return 0; // never applied, or lifted: none
        if (error)
            return error;
        for (;;) {
            FWPM_FILTER0 **entries = nullptr;
            UINT32 count = 0;
            error = FwpmFilterEnum0(engine, listing, batch, &entries, &count);
            // Leaves the loop instead of returning, so that the listing is still closed before the
            // error is passed on.
            if (error)
                break;
            for (UINT32 i = 0; i < count; ++i) {
                if (IsEqualGUID(entries[i]->subLayerKey, guardSubLayer))
                    found->push_back({entries[i]->filterId, (entries[i]->flags & fwpm::filterFlagPersistent) != 0,
                                      entries[i]->action.type == FWP_ACTION_BLOCK});
            }
            if (entries)
                FwpmFreeMemory0(reinterpret_cast<void **>(&entries));
            // A short batch is the last one. With exactly 256 filters on a layer the first call
            // returns a full batch, and a second one returning 0 ends the loop.
            if (count < batch)
                break;
        }
        FwpmFilterDestroyEnumHandle0(engine, listing);
        if (error)
            return error;
    }
    return 0;
}

// Deletes the sublayer's filters that are persistent (or that are not).
DWORD deleteFilters(HANDLE engine, bool persistent)
{
    std::vector<Found> found;
    if (const DWORD error = guardFilters(engine, &found))
        return error;
    for (const Found &filter : found) {
        // The choice goes by the flag and not by the session that made the filter, so permits held
        // by another run are deleted too.
        if (filter.persistent != persistent)
            continue;
        if (const DWORD error = FwpmFilterDeleteById0(engine, filter.id))
            return error;
    }
    return 0;
}

// The sublayer's filters of one kind become the list's of that kind.
DWORD replaceFilters(HANDLE engine, const FwpmFilters &list, bool persistent)
{
    // Deleting and adding have to share one transaction, which the caller opens; otherwise there
    // would be a moment with no filters of this kind.
    if (const DWORD error = deleteFilters(engine, persistent))
        return error;
    for (const FWPM_FILTER0 &filter : list.filters()) {
        if (((filter.flags & fwpm::filterFlagPersistent) != 0) != persistent)
            continue;
        // The new filter's id is not asked for, since filters are found again through the
        // sublayer.
        if (const DWORD error = FwpmFilterAdd0(engine, &filter, nullptr, nullptr))
            return error;
    }
    return 0;
}

DWORD addProviderAndSubLayer(HANDLE engine)
{
    std::wstring name = L"Brassvane";
    std::wstring description = L"Brassvane 断网保护";
    GUID provider = guardProvider;
    FWPM_PROVIDER0 owner{};
    owner.providerKey = guardProvider;
    owner.displayData = {name.data(), description.data()};
    owner.flags = fwpm::providerFlagPersistent;
    // The provider comes first because the sublayer names it. One left by an earlier apply is
    // accepted, so this can run each time.
    DWORD error = FwpmProviderAdd0(engine, &owner, nullptr);
    if (error && error != fwpm::errorAlreadyExists)
        return error;
    FWPM_SUBLAYER0 subLayer{};
    subLayer.subLayerKey = guardSubLayer;
    subLayer.displayData = {name.data(), description.data()};
    // Persistent filters need a persistent provider and sublayer to belong to, hence the flag on
    // both.
    subLayer.flags = fwpm::subLayerFlagPersistent;
    subLayer.providerKey = &provider;
    // The highest weight there is, so this sublayer is evaluated ahead of those with a lower one.
    subLayer.weight = 0xFFFF;
    error = FwpmSubLayerAdd0(engine, &subLayer, nullptr);
    return error == fwpm::errorAlreadyExists ? 0 : error;
}

} // namespace

TrafficFilters::TrafficFilters(FilterLookups lookups)
    : _lookups(std::move(lookups))
{
}

TrafficFilters::~TrafficFilters()
{
    // The permits go with the session; the blocks stay until lift.
    if (_dynamic)
        FwpmEngineClose0(_dynamic);
}

DWORD TrafficFilters::apply(const std::vector<wfp::Filter> &filters)
{
    // The list is built before a session is opened, so a failed lookup changes nothing in the
    // system.
    const FwpmFilters list = fwpmFilters(filters, _lookups);
    if (list.error())
        return list.error();
    const Engine engine;
    if (engine.error())
        return engine.error();
    // The session is reused by later calls, since closing it would drop the permits it holds.
    if (!_dynamic) {
        if (const DWORD error = openEngine(true, &_dynamic))
            return error;
    }
    // Committed on its own first: the permits are added through the other session, which would not
    // see a sublayer still inside an open transaction.
    if (const DWORD error = inTransaction(engine.handle(), [&] { return addProviderAndSubLayer(engine.handle()); }))
        return error;
    // The permits before the blocks beneath them: nothing they let through is cut off in between, and a
    // failure of either step leaves the block as it was.
    if (const DWORD error = inTransaction(_dynamic, [&] { return replaceFilters(_dynamic, list, false); }))
        return error;
    if (const DWORD error = inTransaction(engine.handle(), [&] { return replaceFilters(engine.handle(), list, true); }))
        return error;
    // Remembered only after every step has succeeded, so after a failure follow still works from
    // the last list that was fully applied.
    _applied = filters;
    _appliedInterfaces = list.interfaces();
    return 0;
}

DWORD TrafficFilters::follow()
{
    for (const auto &[alias, luid] : _appliedInterfaces) {
        // A missing interface counts as 0 on both sides. Still missing is 0 against 0 and changes
        // nothing; one that appears, vanishes or returns with another LUID differs and triggers a
        // new apply.
        if (_lookups.interfaceLuid(alias).value_or(0) != luid) {
            // apply overwrites _applied and the map this loop walks, so it gets a copy of the list
            // and the loop is left at once.
            const std::vector<wfp::Filter> again = _applied;
            return apply(again);
        }
    }
    return 0;
}

DWORD TrafficFilters::lift()
{
    const Engine engine;
    if (engine.error())
        return engine.error();
    // The blocks first, so that nothing is blocked once they are gone; the permits go with their session.
    if (const DWORD error = inTransaction(engine.handle(), [&] { return deleteFilters(engine.handle(), true); }))
        return error;
    if (_dynamic) {
        FwpmEngineClose0(_dynamic);
        _dynamic = nullptr;
    }
    // With both emptied, a follow that was queued before the lift finds no interface to compare
    // and puts nothing back.
    _applied.clear();
    _appliedInterfaces.clear();
    // The sublayer cannot be deleted while filters refer to it, nor the provider while the
    // sublayer does, which fixes the order. Parts already gone count as done, so lift can be
    // repeated.
    return inTransaction(engine.handle(), [&]() -> DWORD {
        // Permits another run of the program still holds, then the sublayer and the provider.
        if (const DWORD error = deleteFilters(engine.handle(), false))
            return error;
        DWORD error = FwpmSubLayerDeleteByKey0(engine.handle(), &guardSubLayer);
        if (error && error != fwpm::errorSubLayerNotFound)
            return error;
        error = FwpmProviderDeleteByKey0(engine.handle(), &guardProvider);
        return error == fwpm::errorProviderNotFound ? 0 : error;
    });
}

std::optional<bool> TrafficFilters::blocking(DWORD *error) const
{
    const auto failed = [error](DWORD code) -> std::optional<bool> {
        if (error)
            *error = code;
        return std::nullopt;
    };
    const Engine engine;
    if (engine.error())
        return failed(engine.error());
    FWPM_SUBLAYER0 *subLayer = nullptr;
    const DWORD looked = FwpmSubLayerGetByKey0(engine.handle(), &guardSubLayer, &subLayer);
    // Without the sublayer there can be no filter in it, which is a definite no and not a failure.
    if (looked == fwpm::errorSubLayerNotFound)
        return false;
    if (looked)
        return failed(looked);
    FwpmFreeMemory0(reinterpret_cast<void **>(&subLayer));
    std::vector<Found> found;
    if (const DWORD listed = guardFilters(engine.handle(), &found))
        return failed(listed);
    // Permits alone do not count, and neither does a block that would end with its session.
    return std::any_of(found.begin(), found.end(), [](const Found &filter) { return filter.persistent && filter.blocks; });
}

namespace {

// The context is the address of the watch's _changed, so the function runs on the system's thread
// and has to do its own hand-over to another one.
void WINAPI interfaceChanged(void *context, MIB_IPINTERFACE_ROW *, MIB_NOTIFICATION_TYPE)
{
    (*static_cast<const std::function<void()> *>(context))();
}

} // namespace

InterfaceWatch::InterfaceWatch(std::function<void()> changed)
    : _changed(std::move(changed))
{
    // The registration keeps a pointer to _changed, which is why the watch can be neither copied
    // nor moved. FALSE asks for no initial call, so only later changes are reported.
    if (NotifyIpInterfaceChange(AF_UNSPEC, interfaceChanged, &_changed, FALSE, &_handle) != NO_ERROR)
        _handle = nullptr;
}

InterfaceWatch::~InterfaceWatch()
{
    // Members are destroyed after this body, so _changed is still there for a call under way.
    // Destroying the watch from inside its own callback would make it wait for itself.
    if (_handle)
        CancelMibChangeNotify2(_handle);
}

std::wstring systemWords(DWORD code)
{
    wchar_t *text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast of the
    // pointer's address. IGNORE_INSERTS leaves placeholders in the message as they are, since
    // there are no arguments to fill them.
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                          | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring words(text ? text : L"", size);
    if (text)
        LocalFree(text);
    while (!words.empty() && std::iswspace(words.back()))
        words.pop_back();
    if (words.empty()) {
        wchar_t hex[16];
        // Always eight digits: code 5 would read 0x00000005, ten characters and a terminator in a
        // buffer of 16.
        std::swprintf(hex, std::size(hex), L"0x%08lX", static_cast<unsigned long>(code));
        words = hex;
    }
    return words;
}

std::wstring filterFailure(DWORD code)
{
    const std::wstring words = systemWords(code);
    if (code == ERROR_ACCESS_DENIED)
        return L"需要管理员权限（" + words + L"）";
    return L"Windows 筛选平台出错（" + words + L"）";
}

} // namespace dorvika::platform::win32
