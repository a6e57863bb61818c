// Starts a program on an X display and watches its window's pixels: the time from exec to the
// first drawn frame in which every given rectangle of the window shows more than one colour, and
// how many frames the window draws after that.
//
//   frame_watch [--content x,y,w,h]... [--after S] [--timeout S] [--hold] [--dump DIR]
//               [--press x,y[,x,y,w,h]... --shows x,y,w,h [--scroll x,y]] -- program args...
//
// Prints one JSON line when the content shows ({"pid", "content_ms", "frames_before", "start_ns":
// the steady clock at the fork, in ns, and the processor time the program has taken by then, in ms:
// "main_cpu_ms" on its main thread, "cpu_ms" on all its threads still alive}) and one
// after --after seconds ({"frames_after"}). With --press it then waits for the window to stop
// drawing (a second without a frame, or ten at most), clicks at x,y (XTest) and times the press to
// the first frame whose --shows rectangle is as it stays once it has not changed for three seconds
// ({"press_ms", "frames"}, or "press_ms": null when it never settles within --timeout; a blinking
// cursor elsewhere does not count), and to the first frame that shows those pixels anywhere along
// their rows, as a page sliding in from the side shows them before it stops ("shown_ms"), with the
// processor time the program spent from the press to each ("press_cpu_ms", "shown_cpu_ms": on a
// busy machine the wall time also counts the waits for a processor). Given
// several times, the presses before the last lead there, each after the window stopped drawing; a
// press given with a rectangle waits, before the next press, also until that rectangle shows more
// than one colour (a screen that draws its bar at once and its content later is ready then). With
// --scroll it then turns the wheel down at x,y sixty times a second for two seconds and prints the
// frames drawn per second meanwhile and the longest wait for a frame ({"scroll_fps",
// "scroll_worst_ms"}). With --hold the program keeps running until standard input
// closes; whatever arrives on it asks for the count of all frames so far ({"frames"}), which is
// printed once more at the end. Then (or at once without --hold) its process group is ended.
//
// Frames are seen through the DAMAGE extension (one report per drawing, then subtracted); each
// report is followed by a grab of the rectangles, so the time is that of the damage report.
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "frame_watch: %s\n", what);
    std::exit(2);
}

// Processor time (ms) of the thread tid of pid, or of all its live threads without tid, from the
// scheduler's own accounting (exact, where the ticks of /proc/PID/stat round to 10 ms).
double cpuMs(pid_t pid, std::optional<pid_t> tid = std::nullopt)
{
    const auto threadMs = [pid](const std::string &thread) {
        unsigned long long ns = 0;
        if (FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/task/" + thread + "/schedstat").c_str(), "r")) {
            if (std::fscanf(f, "%llu", &ns) != 1)
                ns = 0;
            std::fclose(f);
        }
        return ns / 1e6;
    };
    if (tid)
        return threadMs(std::to_string(*tid));
    double ms = 0;
    if (DIR *tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (const dirent *entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ms += threadMs(entry->d_name);
        closedir(tasks);
    }
    return ms;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template<typename T>
Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    auto reply = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::optional<pid_t> windowPid(xcb_connection_t *c, xcb_window_t window, xcb_atom_t netWmPid)
{
    auto reply = own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, netWmPid, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return pid_t(*static_cast<uint32_t *>(xcb_get_property_value(reply.get())));
}

// The pixels of one rectangle of the window (32 bits each, the colour in the low 24), or none when
// the rectangle cannot be read (the window is gone or smaller).
std::optional<std::vector<uint32_t>> grab(xcb_connection_t *c, xcb_window_t window, const Rect &r)
{
    auto reply = own(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, r.x, r.y, r.w, r.h, ~0u), nullptr));
    if (!reply || xcb_get_image_data_length(reply.get()) < r.w * r.h * 4)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply.get()));
    return std::vector<uint32_t>(data, data + r.w * r.h);
}

bool varied(const std::vector<uint32_t> &pixels)
{
    for (uint32_t p : pixels)
        if ((p & 0xFFFFFF) != (pixels.front() & 0xFFFFFF))
            return true;
    return false;
}

int windowWidth(xcb_connection_t *c, xcb_window_t window)
{
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    return geometry ? geometry->width : 0;
}

// Whether `target` (the pixels of rectangle r) stands in `strip` (rows r.y.. of the whole window,
// `width` wide) at r.x or further right, as a page sliding in from the right shows it: at least 95 %
// of its pixels the same (text drawn between two pixels differs at its edges).
bool showsAnywhere(const std::vector<uint32_t> &strip, int width, const std::vector<uint32_t> &target, const Rect &r)
{
    const long long needed = (long long)r.w * r.h * 95 / 100;
    for (int dx = 0; r.x + dx + r.w <= width; ++dx) {
        long long same = 0;
        for (int y = 0; y < r.h; ++y) {
            const uint32_t *from = strip.data() + size_t(y) * width + r.x + dx;
            const uint32_t *want = target.data() + size_t(y) * r.w;
            for (int x = 0; x < r.w; ++x)
                same += ((from[x] ^ want[x]) & 0xFFFFFF) == 0;
        }
        if (same >= needed)
            return true;
    }
    return false;
}

void dumpFrame(xcb_connection_t *c, xcb_window_t window, const std::string &dir, int frame, double ms)
{
    auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return;
    const Rect all{0, 0, geometry->width, geometry->height};
    const auto pixels = grab(c, window, all);
    if (!pixels)
        return;
    char name[64];
    std::snprintf(name, sizeof name, "/%03d-%05.0fms.ppm", frame, ms);
    FILE *f = std::fopen((dir + name).c_str(), "wb");
    if (!f)
        return;
    std::fprintf(f, "P6\n%d %d\n255\n", all.w, all.h);
    for (uint32_t p : *pixels) {
        const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// Button (1 the left, 5 the wheel down one notch) pressed and let go at x,y of the window.
void pressButton(xcb_connection_t *c, xcb_window_t window, int x, int y, std::uint8_t button)
{
    auto place = own(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root, x, y), nullptr));
    if (!place)
        fail("cannot place the press");
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, XCB_NONE, place->dst_x, place->dst_y, 0);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

void endGroup(pid_t pid)
{
    kill(-pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            kill(-pid, SIGKILL); // anything the program left behind
            return;
        }
        usleep(20'000);
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<Rect> content;
    double after = 3, timeout = 30;
    bool hold = false;
    std::string dumpDir;
    std::vector<std::pair<int, int>> presses;
    std::vector<std::optional<Rect>> readyWhen; // of each press: what shows once it took effect
    Rect shows;
    std::optional<std::pair<int, int>> scrollAt;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        if (i + 1 >= argc && arg != "--hold")
            fail("an option lacks its value");
        if (arg == "--content") {
            Rect r;
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &r.x, &r.y, &r.w, &r.h) != 4 || r.w <= 0 || r.h <= 0)
                fail("--content takes x,y,w,h");
            content.push_back(r);
        } else if (arg == "--after") {
            after = std::atof(argv[++i]);
        } else if (arg == "--timeout") {
            timeout = std::atof(argv[++i]);
        } else if (arg == "--dump") {
            dumpDir = argv[++i];
        } else if (arg == "--press") {
            int x = 0, y = 0;
            Rect r;
            const int got = std::sscanf(argv[++i], "%d,%d,%d,%d,%d,%d", &x, &y, &r.x, &r.y, &r.w, &r.h);
            if ((got != 2 && got != 6) || (got == 6 && (r.w <= 0 || r.h <= 0)))
                fail("--press takes x,y or x,y,x,y,w,h");
            presses.emplace_back(x, y);
            readyWhen.push_back(got == 6 ? std::optional(r) : std::nullopt);
        } else if (arg == "--shows") {
            if (std::sscanf(argv[++i], "%d,%d,%d,%d", &shows.x, &shows.y, &shows.w, &shows.h) != 4 || shows.w <= 0
                || shows.h <= 0)
                fail("--shows takes x,y,w,h");
        } else if (arg == "--scroll") {
            int x = 0, y = 0;
            if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2)
                fail("--scroll takes x,y");
            scrollAt = std::pair(x, y);
        } else if (arg == "--hold") {
            hold = true;
        } else {
            fail("unknown option");
        }
    }
    if (i + 1 >= argc)
        fail("no program given after --");
    if (content.empty())
        fail("give at least one --content rectangle");
    if (!presses.empty() && shows.w == 0)
        fail("--press needs --shows");
    if (scrollAt && presses.empty())
        fail("--scroll needs --press");

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        fail("cannot open the display");
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(c, &xcb_damage_id);
    if (!damage || !damage->present)
        fail("the display has no DAMAGE extension");
    own(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t netWmPid = atom(c, "_NET_WM_PID");
    xcb_flush(c);

    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        fail("cannot fork");
    if (pid == 0) {
        setpgid(0, 0);
        execvp(argv[i + 1], argv + i + 1);
        std::perror("frame_watch: exec");
        _exit(127);
    }
    setpgid(pid, pid);

    xcb_window_t window = XCB_NONE;
    xcb_damage_damage_t damageId = XCB_NONE;
    int frames = 0, framesBefore = 0;
    std::optional<Clock::time_point> shown;
    bool reportedAfter = false;
    // The press: when the window last drew, when it was pressed, and the frames since (ms, pixels).
    Clock::time_point lastFrame = start;
    Clock::time_point lastPress = start;
    size_t nextPress = 0;
    std::optional<Clock::time_point> pressed;
    std::vector<std::pair<double, std::vector<uint32_t>>> sincePress;
    // The same frames' rows of the --shows rectangle across the whole window.
    std::vector<std::vector<uint32_t>> stripsSincePress;
    // And the program's processor time at each of them, from the press (ms).
    std::vector<double> cpuSincePress;
    double cpuAtPress = 0;
    Rect strip;
    Clock::time_point lastChange = start; // of the --shows rectangle since the press
    bool pressDone = presses.empty();
    // The scroll after the press: when it started, when the next notch is due, the frames since (ms).
    constexpr double kScrollMs = 2000, kNotchMs = 1000.0 / 60;
    std::optional<Clock::time_point> scrolled;
    int notches = 0;
    std::vector<double> scrollFrames;
    bool scrollDone = !scrollAt;

    auto check = [&](double ms) {
        if (shown)
            return;
        for (const Rect &r : content) {
            const auto pixels = grab(c, window, r);
            if (!pixels || !varied(*pixels))
                return;
        }
        shown = Clock::now();
        framesBefore = frames;
        const auto startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch());
        std::printf("{\"pid\": %d, \"content_ms\": %.1f, \"frames_before\": %d, \"start_ns\": %lld, "
                    "\"main_cpu_ms\": %.1f, \"cpu_ms\": %.1f}\n",
                    pid, ms, frames, static_cast<long long>(startNs.count()), cpuMs(pid, pid), cpuMs(pid));
        std::fflush(stdout);
    };

    pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    bool exited = false;
    while (!exited) {
        const double elapsed = msSince(start);
        if (!shown && elapsed > timeout * 1000) {
            std::fprintf(stderr, "frame_watch: no content within %.0f s (%d frames)\n", timeout, frames);
            endGroup(pid);
            return 1;
        }
        if (shown && !reportedAfter && msSince(*shown) >= after * 1000) {
            reportedAfter = true;
            std::printf("{\"frames_after\": %d}\n", frames - framesBefore);
            std::fflush(stdout);
            if (!hold && pressDone)
                break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "frame_watch: the program ended (status %d)\n", status);
            return 1;
        }
        const auto ready = [&] {
            if (nextPress == 0 || !readyWhen[nextPress - 1])
                return true;
            const auto pixels = grab(c, window, *readyWhen[nextPress - 1]);
            return pixels && varied(*pixels);
        };
        if (reportedAfter && nextPress < presses.size()
            && (msSince(lastFrame) >= 1000 || msSince(std::max(lastPress, *shown)) >= 10'000) && ready()) {
            lastPress = Clock::now();
            if (nextPress + 1 == presses.size()) {
                pressed = lastPress;
                cpuAtPress = cpuMs(pid);
            }
            pressButton(c, window, presses[nextPress].first, presses[nextPress].second, 1);
            ++nextPress;
        }
        const bool settled = pressed && !sincePress.empty() && msSince(lastChange) >= 3000;
        if (pressed && !pressDone && (settled || msSince(*pressed) >= timeout * 1000)) {
            pressDone = true;
            const bool still = settled;
            double ms = -1;
            for (const auto &[at, pixels] : sincePress) {
                if (still && pixels == sincePress.back().second) {
                    ms = at;
                    break;
                }
            }
            double pressCpu = -1;
            for (size_t f = 0; f < sincePress.size() && pressCpu < 0; ++f) {
                if (sincePress[f].first == ms)
                    pressCpu = cpuSincePress[f];
            }
            double shownMs = -1, shownCpu = -1;
            for (size_t f = 0; still && f < sincePress.size() && shownMs < 0; ++f) {
                if (showsAnywhere(stripsSincePress[f], strip.w, sincePress.back().second, shows)) {
                    shownMs = sincePress[f].first;
                    shownCpu = cpuSincePress[f];
                }
            }
            if (ms < 0)
                std::printf("{\"press_ms\": null, \"shown_ms\": null, \"frames\": %zu}\n", sincePress.size());
            else
                std::printf("{\"press_ms\": %.1f, \"shown_ms\": %.1f, \"press_cpu_ms\": %.1f, "
                            "\"shown_cpu_ms\": %.1f, \"frames\": %zu}\n",
                            ms, shownMs, pressCpu, shownCpu, sincePress.size());
            std::fflush(stdout);
            if (!hold && scrollDone)
                break;
        }
        if (pressDone && !scrollDone) {
            if (!scrolled)
                scrolled = Clock::now();
            const double at = msSince(*scrolled);
            if (at >= kScrollMs) {
                scrollDone = true;
                double worst = 0, previous = 0;
                for (double frame : scrollFrames) {
                    worst = std::max(worst, frame - previous);
                    previous = frame;
                }
                std::printf("{\"scroll_fps\": %.1f, \"scroll_worst_ms\": %.1f}\n",
                            scrollFrames.size() * 1000 / kScrollMs, std::max(worst, kScrollMs - previous));
                std::fflush(stdout);
                if (!hold)
                    break;
            } else if (at >= notches * kNotchMs) {
                pressButton(c, window, scrollAt->first, scrollAt->second, 5);
                ++notches;
            }
        }
        // Standard input is watched only once the content is shown and reported.
        const int watched = reportedAfter && pressDone && scrollDone && hold ? 2 : 1;
        poll(fds, watched, scrolled && !scrollDone ? 2 : 20);
        if (watched == 2 && fds[1].revents) {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            std::printf("{\"frames\": %d}\n", frames);
            std::fflush(stdout);
            if (got <= 0)
                break;
        }
        while (xcb_generic_event_t *raw = xcb_poll_for_event(c)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(raw);
                const auto owner = windowPid(c, map->window, netWmPid);
                if (owner && *owner != pid)
                    continue;
                window = map->window;
                damageId = xcb_generate_id(c);
                xcb_damage_create(c, damageId, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(c);
                check(msSince(start)); // it may have drawn before we looked
            } else if (type == damage->first_event + XCB_DAMAGE_NOTIFY && window != XCB_NONE) {
                const double ms = msSince(start);
                xcb_damage_subtract(c, damageId, XCB_NONE, XCB_NONE);
                ++frames;
                lastFrame = Clock::now();
                if (scrolled && !scrollDone)
                    scrollFrames.push_back(msSince(*scrolled));
                if (pressed && !pressDone) {
                    auto pixels = grab(c, window, shows);
                    if (strip.w == 0)
                        strip = Rect{0, shows.y, windowWidth(c, window), shows.h};
                    auto row = grab(c, window, strip);
                    if (pixels && row) {
                        if (sincePress.empty() || sincePress.back().second != *pixels) {
                            lastChange = lastFrame;
                            sincePress.emplace_back(msSince(*pressed), std::move(*pixels));
                            stripsSincePress.push_back(std::move(*row));
                            cpuSincePress.push_back(cpuMs(pid) - cpuAtPress);
                        } else if (stripsSincePress.back() != *row) {
                            // Moved along its rows without changing where it stays: the first such
                            // frame counts for where it shows.
                            sincePress.emplace_back(msSince(*pressed), sincePress.back().second);
                            stripsSincePress.push_back(std::move(*row));
                            cpuSincePress.push_back(cpuMs(pid) - cpuAtPress);
                        }
                    }
                }
                if (!dumpDir.empty())
                    dumpFrame(c, window, dumpDir, frames, ms);
                check(ms);
                xcb_flush(c);
            } else if (type == XCB_DESTROY_NOTIFY) {
                if (reinterpret_cast<xcb_destroy_notify_event_t *>(raw)->window == window)
                    exited = true;
            }
        }
        if (xcb_connection_has_error(c))
            fail("lost the display");
    }
    endGroup(pid);
    xcb_disconnect(c);
    return shown ? 0 : 1;
}
