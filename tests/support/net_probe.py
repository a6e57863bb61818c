#!/usr/bin/env python3
"""The two ends of the kill switch's leak table, each run inside a network namespace of the test's own.

net_probe.py serve        on every address: HTTP on TCP 80, DNS on UDP 53 (every A question answered
                          with 192.0.2.80), "ok" on TCP 53 and 443 and UDP 443 and 9999; prints "ready"
                          once listening, ends when its standard input closes
net_probe.py PROBE...      each PROBE (tcp:HOST:PORT, udp:HOST:PORT, http:HOST (a GET on port 80),
                          dns:HOST (an A query on port 53) or icmp:HOST, the last an echo that needs
                          root) at once; prints one line per probe in their order: "reached" when the
                          other end answered, else "blocked: " and why
"""

import concurrent.futures
import os
import selectors
import socket
import struct
import sys

TCP_PORTS = (53, 80, 443)
HTTP_PORT = 80
DNS_PORT = 53
DNS_ANSWER = "192.0.2.80"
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
                with connection:
                    if key.fileobj.getsockname()[1] == HTTP_PORT:
                        answer_http(connection)
                    else:
                        connection.sendall(b"ok")
            else:
                data, peer = key.fileobj.recvfrom(512)
                if key.fileobj.getsockname()[1] == DNS_PORT:
                    key.fileobj.sendto(dns_answer(data), peer)
                else:
                    key.fileobj.sendto(b"ok:" + data, peer)


def answer_http(connection):
    connection.settimeout(WAIT_SECONDS)
    request = b""
    try:
        while b"\r\n\r\n" not in request and len(request) < 4096:
            chunk = connection.recv(1024)
            if not chunk:
                return
            request += chunk
    except OSError:
        return
    body = b"ok"
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


def dns_question(name, ident):
    labels = b"".join(bytes([len(part)]) + part.encode() for part in name.split(".")) + b"\0"
    return struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + labels + struct.pack("!HH", 1, 1)


def dns_answer(query):
    """The query with one A answer, as a resolver gives it."""
    if len(query) < 17:
        return b""
    ident, = struct.unpack("!H", query[:2])
    question = query[12:]
    record = struct.pack("!HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton(DNS_ANSWER)
    return struct.pack("!HHHHHH", ident, 0x8180, 1, 1, 0, 0) + question + record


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


def http_get(host):
    try:
        with socket.create_connection((host, HTTP_PORT), timeout=WAIT_SECONDS) as s:
            s.sendall(b"GET / HTTP/1.0\r\nHost: " + host.encode() + b"\r\n\r\n")
            answer = s.recv(256)
    except OSError as error:
        return f"blocked: {error}"
    return "reached" if answer.startswith(b"HTTP/1.0 200") else f"blocked: answered {answer!r}"


def dns_query(host):
    ident = os.getpid() & 0xFFFF
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(WAIT_SECONDS)
            s.sendto(dns_question("example.test", ident), (host, DNS_PORT))
            answer, _ = s.recvfrom(512)
    except OSError as error:
        return f"blocked: {error}"
    if len(answer) < 16 or struct.unpack("!H", answer[:2])[0] != ident or answer[-4:] != socket.inet_aton(DNS_ANSWER):
        return f"blocked: answered {answer!r}"
    return "reached"


def measure(spec):
    kind, _, rest = spec.partition(":")
    if kind == "icmp":
        return echo(rest)
    if kind == "http":
        return http_get(rest)
    if kind == "dns":
        return dns_query(rest)
    host, _, port = rest.rpartition(":")
    return probe(kind, host, int(port))


def main(argv):
    if argv[1:] == ["serve"]:
        return serve()
    if len(argv) > 1 and all(spec.split(":")[0] in ("tcp", "udp", "icmp", "http", "dns") for spec in argv[1:]):
        # One process for all: starting an interpreter per probe costs more than the probes.
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(argv) - 1) as pool:
            for result in pool.map(measure, argv[1:]):
                print(result)
        return 0
    print(__doc__, file=sys.stderr)
    return 64


if __name__ == "__main__":
    sys.exit(main(sys.argv))
