/*
 * Binds a loopback listener on a port the kernel picks and never accepts from it, then connects
 * non-blocking sockets to it until one stays pending. The object owns the listener and these
 * sockets and holds them open for its whole life, because the queued connections are what keeps
 * the port unresponsive.
 */
#include "black_hole.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dorvika::test {

BlackHole::BlackHole()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    _listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (_listener < 0 || ::bind(_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::listen(_listener, 0) != 0 || ::getsockname(_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        qFatal("cannot make the black-hole listener");
    _port = ntohs(address.sin_port);

    // Connect until one connection request goes unanswered: from then on the queue is full.
    while (_fillerCount < int(std::size(_fillers))) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (filler < 0)
            qFatal("cannot make a socket");
        // Counted before connecting, so the destructor also closes the one left pending.
        _fillers[_fillerCount++] = filler;
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), size);
        pollfd waiting{filler, POLLOUT, 0};
        // A settled connect makes the socket writable; 0 means 300 ms passed without an answer.
        if (::poll(&waiting, 1, 300) == 0)
            return;
    }
    qFatal("the black-hole listener keeps accepting connections");
}

BlackHole::~BlackHole()
{
    for (int i = 0; i < _fillerCount; ++i)
        ::close(_fillers[i]);
    ::close(_listener);
}

} // namespace dorvika::test
