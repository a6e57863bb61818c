#!/usr/bin/python3
"""A stand-in for the account panel and the line feed, on 127.0.0.1 over TLS, for one run.

    stand_in_panel.py --dir DIR [--member-lines FILE] [--feed-lines FILE] [--subscription-lines FILE]
                      [account options]

Makes a certificate authority for this run and a server certificate signed by it (in DIR; the
authority's key is deleted once it has signed), then prints one JSON line and serves until ended:

    {"panel": "https://127.0.0.1:PORT", "ca": "DIR/ca.crt", "feed": "URL|KEY|CERT", "control": URL}

Point the program at it with DORVIKA_PANEL_URL=<panel>, DORVIKA_PANEL_CA=<ca> (the only authority the
panel client then trusts) and DORVIKA_FEED=<feed> (the feed pins the server certificate itself).

The panel knows one demo account (the options below) and accounts registered while it runs. A wrong
password is refused with 422 and a message; a token it did not issue, or any token once the sign-in
has been made to expire, is answered 403. The member's subscription is FILE of --member-lines,
base64-encoded; the feed answers FILE of --feed-lines to the right X-DV-Key. Both files hold share
links, one a line. A subscription as providers serve one is at <subscription>: FILE of
--subscription-lines base64-encoded, with the headers profile-title and subscription-userinfo (the
demo account's use and end).

POST <control> with a JSON object changes the run: {"signInExpired": true} expires every issued
token; the account fields ("plan", "expiresAt", "used", "total") replace the demo account's.
"""

import argparse
import base64
import http.server
import json
import os
import secrets
import signal
import ssl
import subprocess
import sys
import threading
import time
from urllib.parse import parse_qs, urlsplit

GB = 1024 ** 3


def make_certificates(folder):
    """A P-256 authority and a server certificate for 127.0.0.1 signed by it; returns the paths of
    the authority's certificate, the server's certificate and the server's key."""
    os.makedirs(folder, mode=0o700, exist_ok=True)

    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, timeout=60)

    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    name = f"Brassvane stand-in {os.getpid()} {secrets.token_hex(4)}"
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj", f"/CN={name} CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                "keyUsage=critical,digitalSignature\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-set_serial",
            str(int.from_bytes(secrets.token_bytes(8), "big")), "-days", "2", "-extfile", "server.ext",
            "-out", "server.crt")
    # Nobody can sign another certificate that this run's clients would trust.
    for leftover in ("ca.key", "server.csr", "server.ext"):
        os.remove(os.path.join(folder, leftover))
    return tuple(os.path.join(folder, n) for n in ("ca.crt", "server.crt", "server.key"))


def read_links(path):
    if not path:
        return []
    with open(path, encoding="utf-8") as f:
        return [line.strip() for line in f if line.strip()]


class Panel:
    """The panel's accounts and tokens; shared by the request threads."""

    def __init__(self, options):
        self.lock = threading.Lock()
        self.sign_in_expired = False
        self.tokens = {}  # sign-in token -> e-mail
        self.accounts = {options.email.strip().lower(): {
            "password": options.password,
            "plan": options.plan,
            "expiresAt": options.expires_at if options.expires_at is not None
            else int(time.time() + options.expires_in_days * 86400),
            "used": options.used,
            "total": options.total,
            "subscription": secrets.token_hex(16),
        }}
        self.member_lines = read_links(options.member_lines)
        self.feed_lines = read_links(options.feed_lines)
        self.subscription_lines = read_links(options.subscription_lines)
        self.feed_key = options.feed_key or secrets.token_hex(32)
        self.demo = options.email.strip().lower()

    def account_for(self, token):
        with self.lock:
            if self.sign_in_expired or token not in self.tokens:
                return None
            return self.accounts[self.tokens[token]]

    def issue(self, email):
        token = secrets.token_urlsafe(24)
        with self.lock:
            self.tokens[token] = email
        return token


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "stand-in-panel"
    panel: Panel = None
    base = ""

    def log_message(self, format, *args):
        pass

    def _answer(self, status, value=None, body=None, content_type="application/json"):
        data = body if body is not None else json.dumps(value, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _fail(self, status, message):
        self._answer(status, {"status": "fail", "message": message})

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            value = json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
            return {}
        return value if isinstance(value, dict) else {}

    def do_POST(self):
        path = urlsplit(self.path).path
        body = self._body()
        if path == "/api/v1/passport/auth/login":
            return self._sign_in(body)
        if path == "/api/v1/passport/auth/register":
            return self._register(body)
        if path == "/stand-in/control":
            return self._control(body)
        self._fail(404, "找不到这个地址")

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/api/v1/user/getSubscribe":
            return self._membership()
        if url.path == "/api/v1/client/subscribe":
            return self._subscription(parse_qs(url.query).get("token", [""])[0])
        if url.path == "/v1/lines":
            return self._feed()
        if url.path == "/stand-in/subscription":
            return self._open_subscription()
        self._fail(404, "找不到这个地址")

    def _sign_in(self, body):
        email = str(body.get("email", "")).strip().lower()
        account = self.panel.accounts.get(email)
        if account is None or body.get("password") != account["password"]:
            return self._fail(422, "邮箱或密码错误")
        self._answer(200, {"status": "success", "data": {"auth_data": self.panel.issue(email)}})

    def _register(self, body):
        email = str(body.get("email", "")).strip().lower()
        password = body.get("password")
        if "@" not in email:
            return self._fail(422, "邮箱格式不正确")
        if not isinstance(password, str) or len(password) < 8:
            return self._fail(422, "密码至少需要 8 位")
        with self.panel.lock:
            if email in self.panel.accounts:
                return self._fail(422, "该邮箱已被注册")
            # A new account gets a day's free trial.
            self.panel.accounts[email] = {"password": password, "plan": "免费试用",
                                          "expiresAt": int(time.time() + 86400), "used": 0, "total": 10 * GB,
                                          "subscription": secrets.token_hex(16)}
        self._answer(200, {"status": "success", "data": {"auth_data": self.panel.issue(email)}})

    def _membership(self):
        account = self.panel.account_for(self.headers.get("Authorization", ""))
        if account is None:
            return self._fail(403, "未登录或登陆已过期")
        upload = account["used"] // 5
        self._answer(200, {"status": "success", "data": {
            "plan": {"name": account["plan"]},
            "expired_at": account["expiresAt"],
            "u": upload,
            "d": account["used"] - upload,
            "transfer_enable": account["total"],
            "subscribe_url": f"{self.base}/api/v1/client/subscribe?token={account['subscription']}",
        }})

    def _subscription(self, token):
        with self.panel.lock:
            known = any(a["subscription"] == token for a in self.panel.accounts.values())
        if not known:
            return self._fail(403, "订阅地址无效")
        text = "\n".join(self.panel.member_lines) + "\n"
        self._answer(200, body=base64.b64encode(text.encode()), content_type="text/plain; charset=utf-8")

    def _open_subscription(self):
        with self.panel.lock:
            demo = dict(self.panel.accounts[self.panel.demo])
        upload = demo["used"] // 5
        body = base64.b64encode(("\n".join(self.panel.subscription_lines) + "\n").encode())
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("profile-title", "base64:" + base64.b64encode("Brassvane 测试订阅".encode()).decode())
        self.send_header("subscription-userinfo", f"upload={upload}; download={demo['used'] - upload}; "
                                                  f"total={demo['total']}; expire={demo['expiresAt']}")
        self.end_headers()
        self.wfile.write(body)

    def _feed(self):
        if self.headers.get("X-DV-Key") != self.panel.feed_key:
            return self._answer(401, {"error": "bad key"})
        self._answer(200, {"lines": [{"link": link} for link in self.panel.feed_lines]})

    def _control(self, body):
        with self.panel.lock:
            if "signInExpired" in body:
                self.panel.sign_in_expired = bool(body["signInExpired"])
            demo = self.panel.accounts[self.panel.demo]
            for field in ("plan", "expiresAt", "used", "total"):
                if field in body:
                    demo[field] = body[field]
        self._answer(200, {"status": "success"})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, tls):
        self.tls = tls
        super().__init__(address, Handler)

    def get_request(self):
        connection, address = self.socket.accept()
        # The handshake happens in the request's thread: a client that stalls holds up nobody else.
        return self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # a client that went away or failed the handshake


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--dir", required=True, help="folder for this run's certificates")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--email", default="demo@brassvane.test")
    parser.add_argument("--password", default="brassvane-demo")
    parser.add_argument("--plan", default="年度会员")
    parser.add_argument("--expires-in-days", type=float, default=200.0)
    parser.add_argument("--expires-at", type=int, help="Unix time of the end (0: no end); instead of --expires-in-days")
    parser.add_argument("--used", type=int, default=37 * GB + 3 * GB // 10, help="bytes used")
    parser.add_argument("--total", type=int, default=200 * GB, help="bytes allowed")
    parser.add_argument("--member-lines", help="file of share links: the member's subscription")
    parser.add_argument("--feed-lines", help="file of share links: the line feed")
    parser.add_argument("--feed-key", help="the feed's access key (default: made for the run)")
    parser.add_argument("--subscription-lines", help="file of share links: the open subscription")
    options = parser.parse_args()

    ca, certificate, key = make_certificates(options.dir)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(certificate, key)

    Handler.panel = Panel(options)
    server = Server(("127.0.0.1", options.port), tls)
    port = server.server_address[1]
    Handler.base = f"https://127.0.0.1:{port}"
    with open(certificate) as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())
    print(json.dumps({
        "panel": Handler.base,
        "ca": ca,
        "feed": f"{Handler.base}/v1/lines|{Handler.panel.feed_key}|{base64.b64encode(der).decode()}",
        "control": f"{Handler.base}/stand-in/control",
        "subscription": f"{Handler.base}/stand-in/subscription",
    }), flush=True)

    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
