// The Win32 layer against a real Windows interface: Wine, with a fresh prefix for each run (so the
// tests may write the user's registry) and the null graphics driver (windows without a display).
//
// What Wine cannot show, and so is not tested here: that a DPAPI box is bound to the user who made
// it (Wine has one user and a fixed key), access rights between users and elevation (everything
// runs as one administrator), the UAC prompt, the real window manager's title-bar attributes, and
// that a wiped buffer stays wiped.
//
// The program also serves as its own child process: "--child MODE ..." (see main).
#include "platform/windows/win32.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace dorvika::platform::win32;

namespace {

constexpr DWORD waitMs = 10000;

std::wstring widen(const char *text)
{
    return std::wstring(text, text + std::strlen(text));
}

std::wstring thisExecutable()
{
    return executableOf(GetCurrentProcessId());
}

// A name no other test or run uses.
std::wstring uniqueName(const wchar_t *what)
{
    static int counter = 0;
    return std::wstring(L"Local\\DorvikaTest.") + what + L'.' + std::to_wstring(GetCurrentProcessId()) + L'.'
           + std::to_wstring(++counter);
}

// A folder of its own under the prefix's temporary folder, with copies of this program under
// other names.
std::filesystem::path scratchFolder()
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    auto folder = std::filesystem::path(temp) / (L"dorvika-test-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    return folder;
}

std::wstring copyOfThisProgram(const wchar_t *fileName)
{
    const auto copy = scratchFolder() / fileName;
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(thisExecutable(), copy);
    return copy.wstring();
}

// A child process; ended by force if it still runs when the test is done with it.
class Child
{
public:
    Child(const std::wstring &executable, const std::wstring &arguments)
    {
        std::wstring commandLine = quoteArgument(executable) + L' ' + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        _started = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &_info);
    }
    ~Child()
    {
        if (!_started)
            return;
        if (WaitForSingleObject(_info.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(_info.hProcess, 99);
            WaitForSingleObject(_info.hProcess, waitMs);
        }
        CloseHandle(_info.hThread);
        CloseHandle(_info.hProcess);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool started() const { return _started; }
    DWORD id() const { return _info.dwProcessId; }
    HANDLE handle() const { return _info.hProcess; }
    bool ended(DWORD ms = waitMs) const { return WaitForSingleObject(_info.hProcess, ms) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION _info{};
    bool _started = false;
};

// A named event the parent waits on and the child sets when it is ready.
class Ready
{
public:
    Ready()
        : _name(uniqueName(L"Ready"))
        , _event(CreateEventW(nullptr, TRUE, FALSE, _name.c_str()))
    {
    }
    ~Ready() { CloseHandle(_event); }
    Ready(const Ready &) = delete;
    Ready &operator=(const Ready &) = delete;

    const std::wstring &name() const { return _name; }
    // True when the child said it is ready; false when it ended or took too long.
    bool await(const Child &child) const
    {
        const HANDLE handles[] = {_event, child.handle()};
        return WaitForMultipleObjects(2, handles, FALSE, waitMs) == WAIT_OBJECT_0;
    }

private:
    std::wstring _name;
    HANDLE _event;
};

// Polls until the condition holds, for at most waitMs.
template<typename Condition>
bool soon(Condition condition)
{
    const ULONGLONG end = GetTickCount64() + waitMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(10);
    }
    return true;
}

int setReady(const char *name)
{
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, widen(name).c_str());
    return event && SetEvent(event) ? 0 : 2;
}

// ---- token protection ----

Bytes bytesOf(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    return bytes;
}

class ProtectRoundTrip : public testing::TestWithParam<size_t>
{
};

TEST_P(ProtectRoundTrip, GivesBackWhatWentIn)
{
    const Bytes plain = bytesOf(GetParam());
    const auto box = protect(plain);
    ASSERT_TRUE(box);
    if (plain.size() >= 16) { // a shorter run of bytes may turn up in the box by chance
        EXPECT_EQ(std::search(box->begin(), box->end(), plain.begin(), plain.end()), box->end()) << "in the clear";
    }
    EXPECT_EQ(unprotect(*box), plain);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProtectRoundTrip, testing::Values(1, 15, 16, 17, 64, 1000, 65536));

TEST(Protect, TwoBoxesOfOneTokenDiffer)
{
    const Bytes plain = bytesOf(40);
    EXPECT_NE(protect(plain), protect(plain));
}

struct Spoiled
{
    const char *name;
    Bytes (*spoil)(Bytes box);
};

class ProtectRefuses : public testing::TestWithParam<Spoiled>
{
};

TEST_P(ProtectRefuses, ABoxThatIsNotOneOfOurs)
{
    const auto box = protect(bytesOf(48));
    ASSERT_TRUE(box);
    EXPECT_EQ(unprotect(GetParam().spoil(*box)), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, ProtectRefuses,
    testing::Values(Spoiled{"LastByteAltered",
                            [](Bytes box) {
                                box.back() ^= 0x01;
                                return box;
                            }},
                    Spoiled{"MiddleByteAltered",
                            [](Bytes box) {
                                box[box.size() / 2] ^= 0x80;
                                return box;
                            }},
                    Spoiled{"CutShort",
                            [](Bytes box) {
                                box.resize(box.size() - 8);
                                return box;
                            }},
                    Spoiled{"HeaderOnly",
                            [](Bytes box) {
                                box.resize(20);
                                return box;
                            }},
                    Spoiled{"Empty", [](Bytes) { return Bytes{}; }},
                    Spoiled{"ForeignBytes", [](Bytes box) { return bytesOf(box.size()); }},
                    Spoiled{"TokenInTheClear",
                            [](Bytes) {
                                const std::string token = "eyJhbGciOiJIUzI1NiJ9.e30.c2lnbmF0dXJl";
                                return Bytes(token.begin(), token.end());
                            }}),
    [](const testing::TestParamInfo<Spoiled> &info) { return info.param.name; });

// ---- single instance ----

TEST(InstanceClaim, TheFirstClaimWinsAndASecondInTheSameProcessFails)
{
    const std::wstring name = uniqueName(L"Mutex");
    InstanceClaim first(name);
    EXPECT_TRUE(first.first());
    InstanceClaim second(name);
    EXPECT_FALSE(second.first());
}

TEST(InstanceClaim, TheClaimFreesWhenItsHolderGoes)
{
    const std::wstring name = uniqueName(L"Mutex");
    {
        InstanceClaim first(name);
        ASSERT_TRUE(first.first());
    }
    EXPECT_TRUE(InstanceClaim(name).first());
}

// A mutex made under another security context exists but cannot be opened: ERROR_ACCESS_DENIED.
TEST(InstanceClaim, AMutexThatMayNotBeOpenedIsAnotherCopy)
{
    const std::wstring name = uniqueName(L"Mutex");
    ACL emptyAcl{};
    ASSERT_TRUE(InitializeAcl(&emptyAcl, sizeof(emptyAcl), ACL_REVISION));
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &emptyAcl, FALSE));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), &descriptor, FALSE};
    HANDLE other = CreateMutexW(&attributes, TRUE, name.c_str());
    ASSERT_TRUE(other);
    ASSERT_EQ(CreateMutexW(nullptr, TRUE, name.c_str()), nullptr) << "the system let everyone open it";
    ASSERT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    EXPECT_FALSE(InstanceClaim(name).first());
    CloseHandle(other);
}

enum class HolderEnd { exits, crashes, isKilled };

class ClaimInAnotherProcess : public testing::TestWithParam<HolderEnd>
{
};

TEST_P(ClaimInAnotherProcess, FailsWhileItRunsAndFreesWhenItEnds)
{
    const std::wstring name = uniqueName(L"Mutex");
    Ready ready;
    const wchar_t *how = GetParam() == HolderEnd::exits ? L"exit" : GetParam() == HolderEnd::crashes ? L"crash" : L"wait";
    Child holder(thisExecutable(), L"--child hold " + name + L' ' + ready.name() + L' ' + how);
    ASSERT_TRUE(holder.started());
    ASSERT_TRUE(ready.await(holder));

    EXPECT_FALSE(InstanceClaim(name).first());

    // The holder ends without releasing its claim (the mutex is abandoned), once told to.
    if (GetParam() == HolderEnd::isKilled) {
        TerminateProcess(holder.handle(), 1);
    } else {
        HANDLE go = OpenEventW(EVENT_MODIFY_STATE, FALSE, (ready.name() + L".go").c_str());
        ASSERT_TRUE(go);
        SetEvent(go);
        CloseHandle(go);
    }
    ASSERT_TRUE(holder.ended());
    EXPECT_TRUE(InstanceClaim(name).first());
}

INSTANTIATE_TEST_SUITE_P(Holder, ClaimInAnotherProcess,
                         testing::Values(HolderEnd::exits, HolderEnd::crashes, HolderEnd::isKilled),
                         [](const testing::TestParamInfo<HolderEnd> &info) {
                             return info.param == HolderEnd::exits     ? "Exits"
                                    : info.param == HolderEnd::crashes ? "Crashes"
                                                                       : "IsKilled";
                         });

// Child: claims the mutex, says ready, and ends as told without letting the claim go.
int holdClaim(const char *name, const char *readyName, const char *how)
{
    new InstanceClaim(widen(name)); // never destroyed: only the process's end frees it
    const std::wstring go = widen(readyName) + L".go";
    HANDLE goEvent = CreateEventW(nullptr, TRUE, FALSE, go.c_str());
    if (setReady(readyName) != 0)
        return 2;
    WaitForSingleObject(goEvent, INFINITE);
    if (std::strcmp(how, "crash") == 0) {
        // No debugger, no dialog: the process just ends, as after a crash.
        SetUnhandledExceptionFilter([](EXCEPTION_POINTERS *) -> LONG { return EXCEPTION_EXECUTE_HANDLER; });
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    ExitProcess(0);
}

// ---- the first copy's window ----

struct WindowCase
{
    const char *name;
    const wchar_t *title;    // the child's window title
    const wchar_t *program;  // the child's file name; null: this program itself
    int show;                // how the child shows its window
    bool found;
};

class FirstCopyWindow : public testing::TestWithParam<WindowCase>
{
};

TEST_P(FirstCopyWindow, IsFoundByTitleAndExecutableAndRestored)
{
    const WindowCase &c = GetParam();
    Ready ready;
    const std::wstring program = c.program ? copyOfThisProgram(c.program) : thisExecutable();
    Child first(program, L"--child window " + quoteArgument(c.title) + L' ' + ready.name() + L' ' + std::to_wstring(c.show));
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(ready.await(first));
    // This copy's own window is in front, as a newly started program's would be.
    const std::unique_ptr<HWND__, decltype(&DestroyWindow)> front(
        CreateWindowExW(0, L"STATIC", L"front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                        nullptr, nullptr),
        &DestroyWindow);
    ASSERT_TRUE(SetForegroundWindow(front.get()));

    const HWND window = findWindowOf(L"Brassvane", thisExecutable());
    if (!c.found) {
        EXPECT_EQ(window, nullptr);
        return;
    }
    ASSERT_NE(window, nullptr);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    EXPECT_EQ(owner, first.id());
    restoreAndRaise(window);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(IsWindowVisible(window));
    // Activation crosses to the window's own thread, so it lands a moment later.
    EXPECT_TRUE(soon([window] { return GetForegroundWindow() == window; })) << "not brought to the front";
    EXPECT_EQ(bool(IsZoomed(window)), c.show == SW_SHOWMAXIMIZED) << "restored out of its maximised state";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FirstCopyWindow,
    testing::Values(WindowCase{"Minimised", L"Brassvane", nullptr, SW_SHOWMINIMIZED, true},
                    WindowCase{"Maximised", L"Brassvane", nullptr, SW_SHOWMAXIMIZED, true},
                    WindowCase{"Normal", L"Brassvane", nullptr, SW_SHOWNORMAL, true},
                    WindowCase{"AnotherProgram", L"Brassvane", L"other.exe", SW_SHOWMINIMIZED, false},
                    WindowCase{"LongerTitle", L"Brassvane 2", nullptr, SW_SHOWMINIMIZED, false},
                    WindowCase{"ShorterTitle", L"Brassvan", nullptr, SW_SHOWMINIMIZED, false}),
    [](const testing::TestParamInfo<WindowCase> &info) { return info.param.name; });

TEST(FirstCopyWindowOf, ThisProcessIsNotTheFirstCopy)
{
    const HWND own = CreateWindowExW(0, L"STATIC", L"Brassvane", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                     nullptr, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    ShowWindow(own, SW_SHOWMINIMIZED);
    EXPECT_EQ(findWindowOf(L"Brassvane", thisExecutable()), nullptr);
    DestroyWindow(own);
}

// Child: a top-level window with the title, shown as told, until it is ended.
int showWindow(const char *title, const char *readyName, const char *show)
{
    const HWND window = CreateWindowExW(0, L"STATIC", widen(title).c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 300,
                                        nullptr, nullptr, nullptr, nullptr);
    if (!window)
        return 3;
    ShowWindow(window, std::atoi(show));
    if (setReady(readyName) != 0)
        return 2;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

// ---- registry and system settings ----

// The app theme value as a case writes it: removed, or of a type with bytes.
struct ThemeCase
{
    const char *name;
    DWORD type; // REG_NONE: no value
    Bytes data;
    std::optional<bool> dark;
};

class AppTheme : public testing::TestWithParam<ThemeCase>
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &_key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegDeleteValueW(_key, L"AppsUseLightTheme");
    }
    void TearDown() override
    {
        RegDeleteValueW(_key, L"AppsUseLightTheme");
        RegCloseKey(_key);
    }
    HKEY _key = nullptr;
};

TEST_P(AppTheme, IsReadFromTheUsersPersonalizeKey)
{
    const ThemeCase &c = GetParam();
    if (c.type != REG_NONE) {
        ASSERT_EQ(RegSetValueExW(_key, L"AppsUseLightTheme", 0, c.type, c.data.data(), DWORD(c.data.size())),
                  ERROR_SUCCESS);
    }
    EXPECT_EQ(appsPreferDark(), c.dark);
}

INSTANTIATE_TEST_SUITE_P(
    Values, AppTheme,
    testing::Values(ThemeCase{"Missing", REG_NONE, {}, std::nullopt},
                    ThemeCase{"Dword0", REG_DWORD, {0, 0, 0, 0}, true},
                    ThemeCase{"Dword1", REG_DWORD, {1, 0, 0, 0}, false},
                    ThemeCase{"Dword2", REG_DWORD, {2, 0, 0, 0}, false},
                    ThemeCase{"TextZero", REG_SZ, {'0', 0, 0, 0}, std::nullopt},
                    ThemeCase{"Qword0", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
                    ThemeCase{"Binary0", REG_BINARY, {0, 0, 0, 0}, std::nullopt}),
    [](const testing::TestParamInfo<ThemeCase> &info) { return info.param.name; });

TEST(Animations, FollowTheUsersSetting)
{
    BOOL before = TRUE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &before, 0));
    for (const BOOL on : {FALSE, TRUE}) {
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void *>(INT_PTR(on)), 0));
        EXPECT_EQ(animationsOff(), !on);
    }
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void *>(INT_PTR(before)), 0);
}

// ---- dark title bar ----

struct TitleBarCase
{
    const char *name;
    std::vector<DWORD> known; // attributes the stand-in window manager accepts
    std::vector<DWORD> asked;
    bool accepted;
};

class DarkTitleBar : public testing::TestWithParam<TitleBarCase>
{
};

TEST_P(DarkTitleBar, FallsBackToTheOlderAttribute)
{
    const TitleBarCase &c = GetParam();
    const HWND window = reinterpret_cast<HWND>(0x1234);
    for (const bool dark : {true, false}) {
        std::vector<DWORD> asked;
        const auto windowManager = [&](HWND target, DWORD attribute, const void *value, DWORD size) -> HRESULT {
            EXPECT_EQ(target, window);
            EXPECT_EQ(size, sizeof(BOOL));
            EXPECT_EQ(*static_cast<const BOOL *>(value), dark ? TRUE : FALSE);
            asked.push_back(attribute);
            return std::find(c.known.begin(), c.known.end(), attribute) != c.known.end() ? S_OK : E_INVALIDARG;
        };
        EXPECT_EQ(setDarkTitleBar(window, dark, windowManager), c.accepted);
        EXPECT_EQ(asked, c.asked);
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, DarkTitleBar,
                         testing::Values(TitleBarCase{"Windows11", {19, 20}, {20}, true},
                                         TitleBarCase{"Windows10Before20H1", {19}, {20, 19}, true},
                                         TitleBarCase{"WithoutDarkMode", {}, {20, 19}, false}),
                         [](const testing::TestParamInfo<TitleBarCase> &info) { return info.param.name; });

// ---- system programs ----

std::wstring systemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

std::vector<std::wstring> split(const std::wstring &commandLine)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> result(arguments, arguments + (arguments ? count : 0));
    LocalFree(arguments);
    return result;
}

TEST(SystemPrograms, AreNamedByTheirFullPathInTheSystemFolder)
{
    for (const auto &command : {*endProcessCommand(42, L"xray.exe"), openUrlCommand(L"https://example.com/")}) {
        const std::filesystem::path program(command.program);
        EXPECT_EQ(program.parent_path().wstring(), systemFolder());
        EXPECT_TRUE(std::filesystem::exists(program)) << program;
    }
}

// Wine's taskkill knows no /FI, and its rundll32 would start a browser: the commands are checked as
// the system splits them, not run.
TEST(SystemPrograms, SplitIntoTheArgumentsOfTheirTools)
{
    const auto end = *endProcessCommand(4242, L"xray.exe");
    EXPECT_EQ(split(end.commandLine()), (std::vector<std::wstring>{end.program, L"/F", L"/PID", L"4242", L"/FI",
                                                                    L"IMAGENAME eq xray.exe"}));
    const auto open = openUrlCommand(L"https://example.com/a?b=1&c=2");
    EXPECT_EQ(split(open.commandLine()), (std::vector<std::wstring>{open.program, L"url.dll,FileProtocolHandler",
                                                                     L"https://example.com/a?b=1&c=2"}));
}

TEST(SystemPrograms, NoProcessIdNoCommand)
{
    for (const long long pid : {0LL, -1LL, -4LL, 0x100000000LL})
        EXPECT_EQ(endProcessCommand(pid, L"xray.exe"), std::nullopt) << pid;
}

TEST(SystemPrograms, ArgumentsSplitBackAsTheyWere)
{
    const std::vector<std::wstring> arguments{L"plain", L"", L"with space", L"quote\"inside", L"trailing\\",
                                              L"back\\\\\"quote", L"C:\\Program Files\\x\\"};
    std::wstring commandLine = L"program.exe";
    for (const auto &argument : arguments)
        commandLine += L' ' + quoteArgument(argument);
    auto expected = arguments;
    expected.insert(expected.begin(), L"program.exe");
    EXPECT_EQ(split(commandLine), expected);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const std::string mode = argv[2];
        if (mode == "hold" && argc == 6)
            return holdClaim(argv[3], argv[4], argv[5]);
        if (mode == "window" && argc == 6)
            return showWindow(argv[3], argv[4], argv[5]);
        return 64;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
