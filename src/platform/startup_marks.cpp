#include "platform/startup_marks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace dorvika::platform {

void startupMark(const char *what)
{
    // The host and the application library each hold a copy of this; both append to the file.
    static std::FILE *const marks = [] {
        const char *path = std::getenv("DORVIKA_STARTUP_MARKS");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!marks)
        return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::fprintf(marks, "%s %lld\n", what, static_cast<long long>(ns.count()));
    std::fflush(marks);
}

} // namespace dorvika::platform
