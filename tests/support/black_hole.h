#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QtGlobal>

namespace dorvika::test {

// A loopback port that never completes a connection: a listening socket whose accept queue is
// already full, so the kernel drops further connection requests and the client keeps waiting.
class BlackHole
{
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole &) = delete;
    BlackHole &operator=(const BlackHole &) = delete;

    quint16 port() const { return _port; }

private:
    int _listener = -1;
    int _fillers[16];
    int _fillerCount = 0;
    quint16 _port = 0;
};

// A loopback port that nothing listens on: connections to it are refused at once.
inline quint16 closedPort()
{
    QTcpServer reserve;
    if (!reserve.listen(QHostAddress::LocalHost, 0))
        return 0;
    return reserve.serverPort(); // closed again when this returns
}

} // namespace dorvika::test
