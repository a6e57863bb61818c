#include "platform/single_instance.h"

#include "platform/windows/win32.h"

#include <optional>

namespace dorvika::platform {

struct SingleInstance::State
{
    std::optional<win32::InstanceClaim> claim; // held until the process ends
};

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent)
    , _state(std::make_unique<State>())
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    _state->claim.emplace(win32::instanceMutexName);
    if (_state->claim->first())
        return true;
    _state->claim.reset();
    // The toolkit names its window classes itself, so the first copy's window is known by its title
    // and by belonging to a process of this same executable.
    if (HWND window = win32::findWindowOf(L"Brassvane", win32::executableOf(GetCurrentProcessId())))
        win32::restoreAndRaise(window);
    return false;
}

} // namespace dorvika::platform
