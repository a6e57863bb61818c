/*
 * Opens many TCP connections at once without blocking and reports whether each succeeded; no data
 * is sent on them. start puts a connect still under way into one epoll set, the notifier on that
 * set calls harvest from the event loop, and harvest closes the descriptor and passes the id to
 * done. Outcomes known at once are returned by start and never reach done. The open map holds the
 * waiting connects and owns their descriptors.
 */
#include "platform/connect_batch.h"
#include "platform/socket_address.h"

#include <QHash>
#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace dorvika::platform {

namespace {

bool outOfDescriptors(int error)
{
    // These errors mean a shortage of descriptors or memory and say nothing about the target, so
    // start answers noDescriptor instead of failed.
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

} // namespace

// One epoll set; the event loop watches only its descriptor, which turns readable when any
// connect in it has an outcome.
struct ConnectBatch::Poller
{
    explicit Poller(Done done)
        : done(std::move(done))
        , epoll(::epoll_create1(EPOLL_CLOEXEC))
    {
        if (epoll >= 0) {
            notifier.emplace(epoll, QSocketNotifier::Read);
            QObject::connect(&*notifier, &QSocketNotifier::activated, &*notifier, [this] { harvest(); });
        }
    }

    ~Poller()
    {
        // The notifier goes first, so that it never watches a closed descriptor.
        notifier.reset();
        for (const int fd : std::as_const(open))
            ::close(fd);
        if (epoll >= 0)
            ::close(epoll);
    }

    void harvest()
    {
        epoll_event events[128];
        for (;;) {
            // The zero timeout keeps the event loop from blocking. A full array of 128 may leave
            // more behind, so the loop asks again; fewer, or -1 on an error, ends it.
            const int ready = ::epoll_wait(epoll, events, int(std::size(events)), 0);
            for (int i = 0; i < ready; ++i) {
                const int id = int(uint32_t(events[i].data.u64 >> 32));
                const int fd = int(uint32_t(events[i].data.u64));
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
                ::close(fd);
                // Removed before the callback, so waiting() no longer counts this connect inside
                // done.
                open.remove(id);
                done(id, error == 0);
            }
            if (ready < int(std::size(events)))
                return;
        }
    }

    Done done;
    int epoll;
    std::optional<QSocketNotifier> notifier;
    QHash<int, int> open; // id -> descriptor
};

ConnectBatch::ConnectBatch(Done done)
    : _poller(std::make_unique<Poller>(std::move(done)))
{
}

ConnectBatch::~ConnectBatch() = default;

ConnectBatch::Start ConnectBatch::start(int id, const QHostAddress &address, quint16 port)
{
    sockaddr_storage target;
    const auto size = socklen_t(socketAddress(address, port, target));
    if (size == 0)
        return Start::failed;
    if (_poller->epoll < 0)
        return outOfDescriptors(errno) ? Start::noDescriptor : Start::failed;
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return outOfDescriptors(errno) ? Start::noDescriptor : Start::failed;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&target), size) == 0) {
        ::close(fd);
        return Start::opened;
    }
    if (errno != EINPROGRESS) {
        ::close(fd);
        return Start::failed;
    }
    epoll_event interest{};
    interest.events = EPOLLOUT; // errors and hang-ups are always reported
    // The id takes the upper 32 bits and the descriptor the lower, as harvest unpacks them: id 3
    // on descriptor 20 gives 0x300000014.
    interest.data.u64 = (uint64_t(uint32_t(id)) << 32) | uint32_t(fd);
    if (::epoll_ctl(_poller->epoll, EPOLL_CTL_ADD, fd, &interest) != 0) {
        // Saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return outOfDescriptors(error) ? Start::noDescriptor : Start::failed;
    }
    _poller->open.insert(id, fd);
    return Start::waiting;
}

void ConnectBatch::abandon(int id)
{
    const auto found = _poller->open.constFind(id);
    if (found == _poller->open.cend())
        return;
    ::close(*found); // leaves the epoll set with its last descriptor
    _poller->open.erase(found);
}

int ConnectBatch::waiting() const
{
    return int(_poller->open.size());
}

} // namespace dorvika::platform
