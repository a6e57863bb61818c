#pragma once

namespace dorvika::platform {

// Where the start goes, for the start-up bench: with DORVIKA_STARTUP_MARKS naming a file, each call
// appends "<what> <steady clock in ns>" to it (the clock that the bench's frame watcher reads at
// exec). Without it a call costs one look at a cached flag.
void startupMark(const char *what);

} // namespace dorvika::platform
