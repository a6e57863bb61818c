#!/usr/bin/python3
"""Our outbounds against real servers on loopback. For each case a share link becomes an outbound
object through dorvika-cli; v2ray runs that object, exactly as printed, behind an HTTP proxy inbound,
and a request through it must reach a local HTTP server through the real server (v2ray, trojan or
ss-server). The same link with a wrong id or password must not get through.

    interop.py --cli DORVIKA_CLI"""

import argparse
import base64
import contextlib
import http.client
import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid
from urllib.parse import quote

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from stand_ins import ending_with_this_process  # noqa: E402

SERVER_NAME = "interop.test"  # the name in the test certificate; links ask for it with sni
WS_PATH = "/interop-ws"
START_TIMEOUT = 15  # seconds for a server to listen
REQUEST_TIMEOUT = 10  # seconds for one request through the proxy
PACKAGES = {"v2ray": "v2ray", "trojan": "trojan", "ss-server": "shadowsocks-libev", "openssl": "openssl"}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def b64(text):
    return base64.b64encode(text.encode()).decode()


# The links, in the forms the field's clients exchange.

def vmess_json_link(port, user_id, net="tcp", tls=False):
    fields = {"v": "2", "ps": "interop", "add": "127.0.0.1", "port": str(port), "id": user_id, "aid": "0",
              "scy": "auto", "net": net, "type": "none", "host": "", "path": WS_PATH if net == "ws" else "",
              "tls": "tls" if tls else "", "sni": SERVER_NAME if tls else ""}
    return "vmess://" + b64(json.dumps(fields))


def vmess_uri_link(port, user_id, net="tcp", tls=False):
    query = f"type={net}&encryption=auto"
    if net == "ws":
        query += "&path=" + quote(WS_PATH, safe="")
    if tls:
        query += f"&security=tls&sni={SERVER_NAME}"
    return f"vmess://{user_id}@127.0.0.1:{port}?{query}#interop"


def trojan_link(port, password):
    return f"trojan://{quote(password, safe='')}@127.0.0.1:{port}?security=tls&sni={SERVER_NAME}&type=tcp#interop"


def ss_sip002_link(method, port, password):
    user = base64.urlsafe_b64encode(f"{method}:{password}".encode()).decode().rstrip("=")
    return f"ss://{user}@127.0.0.1:{port}#interop"


def ss_legacy_link(method, port, password):
    return "ss://" + b64(f"{method}:{password}@127.0.0.1:{port}") + "#interop"


# The servers: each returns (command line, environment additions) for a server on port that knows secret.

def v2ray_vmess_server(net, tls):
    def server(run, port, secret):
        stream = {"network": net}
        if net == "ws":
            stream["wsSettings"] = {"path": WS_PATH}
        if tls:
            stream["security"] = "tls"
            stream["tlsSettings"] = {"certificates": [{"certificateFile": run.certificate,
                                                       "keyFile": run.key}]}
        config = {"log": {"loglevel": "warning"},
                  "inbounds": [{"listen": "127.0.0.1", "port": port, "protocol": "vmess",
                                "settings": {"clients": [{"id": secret, "alterId": 0}]},
                                "streamSettings": stream}],
                  "outbounds": [{"protocol": "freedom"}]}
        # Only the AEAD form of VMess, as the proxy core speaks it.
        return ["v2ray", "-config", run.write("vmess-server.json", config)], {"V2RAY_VMESS_AEAD_FORCED": "true"}
    return server


def trojan_server(run, port, secret):
    # What is not Trojan goes to remote_addr: a port where nothing listens, so a wrong password gets nowhere.
    config = {"run_type": "server", "local_addr": "127.0.0.1", "local_port": port,
              "remote_addr": "127.0.0.1", "remote_port": free_port(), "password": [secret], "log_level": 2,
              "ssl": {"cert": run.certificate, "key": run.key, "alpn": ["http/1.1"]}}
    return ["trojan", "-c", run.write("trojan-server.json", config)], {}


def ss_server(method):
    def server(run, port, secret):
        return ["ss-server", "-s", "127.0.0.1", "-p", str(port), "-k", secret, "-m", method], {}
    return server


class Case:
    """A server, the link to it, its secret and a wrong one, and what the server logs when it turns the
    wrong one away."""

    def __init__(self, protocol, transport, server, link, secret, wrong_secret, refusal):
        self.protocol, self.transport, self.server, self.link = protocol, transport, server, link
        self.secret, self.wrong_secret, self.refusal = secret, wrong_secret, refusal


def cases():
    user_id, other_id = str(uuid.uuid4()), str(uuid.uuid4())
    password, other_password = "p@ss w/rd:+#%", "p@ss w/rd:+#"
    vmess = [("TCP", "tcp", False, vmess_json_link), ("WebSocket", "ws", False, vmess_uri_link),
             ("TCP+TLS", "tcp", True, vmess_json_link), ("WebSocket+TLS", "ws", True, vmess_uri_link)]
    ss = [("aes-256-gcm", ss_sip002_link), ("chacha20-ietf-poly1305", ss_legacy_link)]
    return ([Case("VMess", name, v2ray_vmess_server(net, tls),
                  lambda port, secret, net=net, tls=tls, link=link: link(port, secret, net, tls),
                  user_id, other_id, "invalid user")
             for name, net, tls, link in vmess]
            + [Case("Trojan", "TCP+TLS", trojan_server, trojan_link, password, other_password, "incorrect password")]
            + [Case("Shadowsocks", f"TCP {method}", ss_server(method),
                    lambda port, secret, method=method, link=link: link(method, port, secret),
                    password, other_password, "authentication error")
               for method, link in ss])


class Run:
    """One run's temporary folder, certificate and processes; closing it ends every process."""

    def __init__(self, cli):
        self.cli = cli
        self.folder = tempfile.mkdtemp(prefix="dorvika-interop-")
        self.processes = []
        try:
            self.certificate, self.key, self.authority = self.make_certificates()
        except BaseException:
            self.close()
            raise

    def close(self):
        for process in list(self.processes):
            self.end(process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, config):
        with open(self.path(name), "w") as f:
            json.dump(config, f, indent=1)
        return self.path(name)

    def openssl(self, *args):
        result = subprocess.run(["openssl", *args], cwd=self.folder, capture_output=True, text=True, timeout=60)
        if result.returncode:
            raise RuntimeError(f"openssl {' '.join(args)} failed: {result.stderr}")

    def make_certificates(self):
        """A test authority and a server certificate it signed for SERVER_NAME; only the client's
        process trusts the authority."""
        key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
        self.openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", "/CN=interop CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
        self.openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", f"/CN={SERVER_NAME}")
        with open(self.path("server.ext"), "w") as f:
            f.write(f"subjectAltName=DNS:{SERVER_NAME}\nextendedKeyUsage=serverAuth\n")
        self.openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                     "-days", "2", "-extfile", "server.ext", "-out", "server.crt")
        os.remove(self.path("ca.key"))
        return self.path("server.crt"), self.path("server.key"), self.path("ca.crt")

    def start(self, name, argv, env, port):
        """Starts argv (its output in name.log) and returns once it listens on port."""
        log = open(self.path(name + ".log"), "wb")
        process = subprocess.Popen(argv, env={**os.environ, **env}, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=self.folder, preexec_fn=ending_with_this_process())
        log.close()
        self.processes.append(process)
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            if process.poll() is not None:
                raise RuntimeError(f"{argv[0]} ended with {process.returncode}: {self.log(name)}")
            with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=1):
                return process
            if time.monotonic() > deadline:
                raise RuntimeError(f"{argv[0]} did not listen on port {port} within {START_TIMEOUT} s: {self.log(name)}")
            time.sleep(0.05)

    def log(self, name):
        with open(self.path(name + ".log"), encoding="utf-8", errors="replace") as f:
            return f.read()[-2000:].strip() or "(no output)"

    def end(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)
        with contextlib.suppress(ValueError):
            self.processes.remove(process)

    def outbound(self, link):
        result = subprocess.run([self.cli, "outbound", link], capture_output=True, text=True, timeout=30)
        if result.returncode:
            raise RuntimeError(f"dorvika-cli refused {link}: {result.stderr.strip()}")
        return json.loads(result.stdout)

    def client(self, outbound):
        """v2ray with an HTTP proxy inbound and the outbound as printed; returns the inbound's port."""
        port = free_port()
        config = {"log": {"loglevel": "warning"},
                  "inbounds": [{"tag": "in", "listen": "127.0.0.1", "port": port, "protocol": "http", "settings": {}}],
                  "outbounds": [outbound]}
        # Go reads its trusted authorities from SSL_CERT_FILE: the test authority instead of the system's.
        env = {"SSL_CERT_FILE": self.authority, "SSL_CERT_DIR": self.folder}
        return self.start("client", ["v2ray", "-config", self.write("client.json", config)], env, port), port


class Target(http.server.ThreadingHTTPServer):
    """The local HTTP server the requests are for: it answers with the path and the size of the body it
    was sent, and keeps the paths it saw."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            size = len(self.rfile.read(int(self.headers["Content-Length"])))
            self.server.seen.add(self.path)
            body = f"reached {self.path} with {size} bytes".encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Target.Handler)
        self.daemon_threads = True
        self.seen = set()


# More than a VMess server reads from a client it turned away before it closes the connection.
UPLOAD = b"u" * 65536


def carried(run, case, target, proxy_port):
    """A request through the proxy reaches the target and its answer comes back; else why not."""
    path = f"/{uuid.uuid4()}"
    connection = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=REQUEST_TIMEOUT)
    try:
        connection.request("POST", f"http://127.0.0.1:{target.server_address[1]}{path}", body=UPLOAD)
        response = connection.getresponse()
        body = response.read().decode(errors="replace")
    except (OSError, http.client.HTTPException) as e:
        return f"{type(e).__name__}: {e}"
    finally:
        connection.close()
    if response.status == 200 and body == f"reached {path} with {len(UPLOAD)} bytes":
        return None
    return f"HTTP {response.status} {body[:200]}"


def refused(run, case, target, proxy_port):
    """The same request with the wrong secret: the server logs that it turned it away, and the target
    never sees it; else why not. A server may hold such a connection open without an answer, so the
    server's word is what ends the wait."""
    path = f"/{uuid.uuid4()}"
    connection = http.client.HTTPConnection("127.0.0.1", proxy_port, timeout=REQUEST_TIMEOUT)
    try:
        with contextlib.suppress(OSError):  # the proxy may hang up before it has read the whole request
            connection.request("POST", f"http://127.0.0.1:{target.server_address[1]}{path}", body=UPLOAD)
        deadline = time.monotonic() + REQUEST_TIMEOUT
        while case.refusal not in run.log("server"):
            if time.monotonic() > deadline:
                return f"the server did not log '{case.refusal}' within {REQUEST_TIMEOUT} s"
            time.sleep(0.05)
    finally:
        connection.close()
    return f"the target saw {path}" if path in target.seen else None


def run_case(run, case, target):
    """(why the request was not carried, why the wrong secret was not refused): None when it was."""
    port = free_port()
    argv, env = case.server(run, port, case.secret)
    server = run.start("server", argv, env, port)
    try:
        outcomes = []
        for secret, check in ((case.secret, carried), (case.wrong_secret, refused)):
            outbound = run.outbound(case.link(port, secret))
            client, proxy_port = run.client(outbound)
            outcome = check(run, case, target, proxy_port)
            if outcome:
                outcome += (f"\n    outbound {json.dumps(outbound)}\n    client: {run.log('client')}"
                            f"\n    server: {run.log('server')}")
            outcomes.append(outcome)
            run.end(client)
        return outcomes
    finally:
        run.end(server)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", required=True, help="the dorvika-cli executable")
    args = parser.parse_args()
    missing = [f"{program} (Debian package {package})" for program, package in PACKAGES.items()
               if not shutil.which(program)]
    if missing:
        print("interop: missing " + ", ".join(missing) + "; scripts/setup installs them", file=sys.stderr)
        return 1
    # ctest ends a test that runs too long with SIGTERM; the cleanup below must still run.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    target = Target()
    threading.Thread(target=target.serve_forever, daemon=True).start()
    run = None
    failed = False
    try:
        run = Run(args.cli)
        print(f"{'protocol':<12} {'transport':<28} {'carried':<8} {'wrong secret refused':<21} time")
        for case in cases():
            started = time.monotonic()
            try:
                outcomes = run_case(run, case, target)
            except RuntimeError as e:
                outcomes = [str(e), "not tried"]
            failed |= any(outcomes)
            marks = ["FAIL" if outcome else "pass" for outcome in outcomes]
            print(f"{case.protocol:<12} {case.transport:<28} {marks[0]:<8} {marks[1]:<21} "
                  f"{time.monotonic() - started:.1f} s", flush=True)
            for outcome in outcomes:
                if outcome:
                    print("    " + outcome, flush=True)
    finally:
        if run:
            run.close()
        target.shutdown()
        target.server_close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
