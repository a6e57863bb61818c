#!/usr/bin/env python3
"""The two ends of the kill switch's leak table, each run inside a network namespace of the test's own.

net_probe.py serve        answers TCP on 53, 80 and 443 and UDP on 53, 443 and 9999 on every address;
                          prints "ready" once listening, ends when its standard input closes
net_probe.py tcp|udp HOST PORT
                          prints "reached" and exits 0 when the other end answered, else prints why
                          and exits 1
"""

import selectors
import socket
import sys

TCP_PORTS = (53, 80, 443)
UDP_PORTS = (53, 443, 9999)
# Only an upper bound: a dropped packet fails at once with EPERM in the sender's own namespace.
WAIT_SECONDS = 3


def serve():
    selector = selectors.DefaultSelector()
    for port in TCP_PORTS:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("0.0.0.0", port))
        listener.listen(16)
        selector.register(listener, selectors.EVENT_READ, "tcp")
    for port in UDP_PORTS:
        responder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        responder.bind(("0.0.0.0", port))
        selector.register(responder, selectors.EVENT_READ, "udp")
    selector.register(sys.stdin, selectors.EVENT_READ, "stdin")
    print("ready", flush=True)
    while True:
        for key, _ in selector.select():
            if key.data == "stdin":
                if not sys.stdin.readline():
                    return 0
            elif key.data == "tcp":
                connection, _ = key.fileobj.accept()
                connection.sendall(b"ok")
                connection.close()
            else:
                data, peer = key.fileobj.recvfrom(512)
                key.fileobj.sendto(b"ok:" + data, peer)


def probe(kind, host, port):
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    kind_socket = socket.SOCK_STREAM if kind == "tcp" else socket.SOCK_DGRAM
    try:
        with socket.socket(family, kind_socket) as s:
            s.settimeout(WAIT_SECONDS)
            if kind == "tcp":
                s.connect((host, port))
                answer = s.recv(16)
            else:
                s.sendto(b"ping", (host, port))
                answer, _ = s.recvfrom(512)
    except OSError as error:
        print(f"blocked: {error}")
        return 1
    if not answer.startswith(b"ok"):
        print(f"blocked: answered {answer!r}")
        return 1
    print("reached")
    return 0


def main(argv):
    if argv[1:] == ["serve"]:
        return serve()
    if len(argv) == 4 and argv[1] in ("tcp", "udp"):
        return probe(argv[1], argv[2], int(argv[3]))
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
