#!/usr/bin/env python3
"""The two ends of the kill switch's leak table, each run inside a network namespace of the test's own.

net_probe.py serve        answers TCP on 53, 80 and 443 and UDP on 53, 443 and 9999 on every address;
                          prints "ready" once listening, ends when its standard input closes
net_probe.py PROBE...      each PROBE (tcp:HOST:PORT, udp:HOST:PORT or icmp:HOST, the last an echo
                          that needs root) at once; prints one line per probe in their order: "reached"
                          when the other end answered, else "blocked: " and why
"""

import concurrent.futures
import os
import selectors
import socket
import struct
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


def checksum(data):
    data += b"\0" * (len(data) % 2)
    total = sum(int.from_bytes(data[i:i + 2], "big") for i in range(0, len(data), 2))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return ~total & 0xFFFF


def echo(host):
    request = bytearray(struct.pack("!BBHHH", 8, 0, 0, os.getpid() & 0xFFFF, 1) + b"brassvane")
    request[2:4] = checksum(bytes(request)).to_bytes(2, "big")
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP) as s:
            s.settimeout(WAIT_SECONDS)
            s.sendto(bytes(request), (host, 0))
            while True:
                packet, peer = s.recvfrom(1024)
                icmp = packet[(packet[0] & 0x0F) * 4:]
                if peer[0] == host and icmp[0] == 0 and icmp[4:6] == request[4:6]:
                    return "reached"
    except OSError as error:
        return f"blocked: {error}"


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
        return f"blocked: {error}"
    if not answer.startswith(b"ok"):
        return f"blocked: answered {answer!r}"
    return "reached"


def measure(spec):
    kind, _, rest = spec.partition(":")
    if kind == "icmp":
        return echo(rest)
    host, _, port = rest.rpartition(":")
    return probe(kind, host, int(port))


def main(argv):
    if argv[1:] == ["serve"]:
        return serve()
    if len(argv) > 1 and all(spec.split(":")[0] in ("tcp", "udp", "icmp") for spec in argv[1:]):
        # One process for all: starting an interpreter per probe costs more than the probes.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(argv) - 1) as pool:
            for result in pool.map(measure, argv[1:]):
                print(result)
        return 0
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
