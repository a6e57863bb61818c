#include "platform/connect_batch.h"
#include "platform/socket_address.h"

#include <QHash>
#include <QList>
#include <QWinEventNotifier>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <optional>

namespace dorvika::platform {

namespace {

bool outOfDescriptors(int error)
{
    return error == WSAEMFILE || error == WSAENOBUFS;
}

} // namespace

// Every socket signals one shared event object (WSAEventSelect); the event loop waits on that event
// alone and, when it is set, asks the waiting sockets which of them have an outcome. The connect's own
// error comes with FD_CONNECT, which WSAPoll does not report reliably for refused connects.
struct ConnectBatch::Poller
{
    explicit Poller(Done done)
        : done(std::move(done))
    {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (!started)
            return;
        event = ::WSACreateEvent();
        if (event != WSA_INVALID_EVENT) {
            notifier.emplace(event);
            QObject::connect(&*notifier, &QWinEventNotifier::activated, &*notifier, [this] { harvest(); });
        }
    }

    ~Poller()
    {
        notifier.reset();
        for (const SOCKET socket : std::as_const(open))
            ::closesocket(socket);
        if (event != WSA_INVALID_EVENT)
            ::WSACloseEvent(event);
        if (started)
            ::WSACleanup();
    }

    void harvest()
    {
        ::WSAResetEvent(event); // before asking, so that an outcome arriving meanwhile sets it again
        const QList<int> ids = open.keys();
        for (const int id : ids) {
            const auto found = open.find(id);
            if (found == open.end())
                continue;
            WSANETWORKEVENTS events{};
            if (::WSAEnumNetworkEvents(*found, nullptr, &events) != 0 || !(events.lNetworkEvents & FD_CONNECT))
                continue;
            ::closesocket(*found);
            open.erase(found);
            done(id, events.iErrorCode[FD_CONNECT_BIT] == 0);
        }
    }

    Done done;
    bool started = false;
    WSAEVENT event = WSA_INVALID_EVENT;
    std::optional<QWinEventNotifier> notifier;
    QHash<int, SOCKET> open; // id -> socket
};

ConnectBatch::ConnectBatch(Done done)
    : _poller(std::make_unique<Poller>(std::move(done)))
{
}

ConnectBatch::~ConnectBatch() = default;

ConnectBatch::Start ConnectBatch::start(int id, const QHostAddress &address, quint16 port)
{
    sockaddr_storage target;
    const int size = socketAddress(address, port, target);
    if (size == 0 || !_poller->notifier)
        return Start::failed;
    const SOCKET socket = ::WSASocketW(target.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                                       WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET)
        return outOfDescriptors(::WSAGetLastError()) ? Start::noDescriptor : Start::failed;
    // Makes the socket non-blocking, too.
    if (::WSAEventSelect(socket, _poller->event, FD_CONNECT) != 0) {
        ::closesocket(socket);
        return Start::failed;
    }
    if (::connect(socket, reinterpret_cast<const sockaddr *>(&target), size) == 0) {
        ::closesocket(socket);
        return Start::opened;
    }
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        ::closesocket(socket);
        return Start::failed;
    }
    _poller->open.insert(id, socket);
    return Start::waiting;
}

void ConnectBatch::abandon(int id)
{
    const auto found = _poller->open.constFind(id);
    if (found == _poller->open.cend())
        return;
    ::closesocket(*found);
    _poller->open.erase(found);
}

int ConnectBatch::waiting() const
{
    return int(_poller->open.size());
}

} // namespace dorvika::platform
