#pragma once

#include <QHostAddress>

#include <functional>
#include <memory>

namespace dorvika::platform {

// Many non-blocking TCP connects watched in one poll set of the system's, which wakes the event
// loop through a single notifier however many are open: a probe then costs a socket, not a socket
// object with notifiers and timers of its own. A connect that opens is closed at once; nothing is
// ever sent.
class ConnectBatch
{
public:
    enum class Start {
        waiting,      // `done` will tell
        opened,       // opened (and closed) at once
        failed,       // refused at once, or an address the system cannot connect to
        noDescriptor, // this program has no socket to spare now; try again when one of ours closes
    };

    // Hears each waiting connect once: its id and whether it opened. It may start more connects;
    // the batch must not be destroyed from inside it.
    using Done = std::function<void(int id, bool opened)>;

    explicit ConnectBatch(Done done);
    ~ConnectBatch(); // closes what is still waiting, without telling
    ConnectBatch(const ConnectBatch &) = delete;
    ConnectBatch &operator=(const ConnectBatch &) = delete;

    // `id` names the connect to `done` and to `abandon`; one waiting connect per id.
    Start start(int id, const QHostAddress &address, quint16 port);
    // Closes a waiting connect (its time is up); `done` does not hear of it.
    void abandon(int id);
    int waiting() const;

private:
    struct Poller;
    std::unique_ptr<Poller> _poller;
};

} // namespace dorvika::platform
