"""Tests of the bookmarking service stand-in, each against its own process on a free loopback port.

Requests go out as raw bytes over a socket, so the record can be compared byte for byte.
"""
import base64
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "bookmark_standin.py")
ACCOUNTS = ["--account", "alice:secret", "--account", "bob:hunter2", "--account", "jörg b:pa:ss"]


class Standin:
    """The stand-in as a child process; stop() checks that SIGTERM ends it cleanly."""

    def __init__(self, scratch, *extra, tls=None):
        self.record = os.path.join(scratch, "record.jsonl")
        argv = [sys.executable, SCRIPT, "--port", "0", "--quiet", "--record", self.record, *ACCOUNTS, *extra]
        if tls:
            argv += ["--tls-cert", tls[0], "--tls-key", tls[1]]
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        line = self.process.stdout.readline().decode()
        if not line.startswith("listening on http"):
            self.process.kill()
            raise AssertionError("stand-in did not start: " + line + self.process.stdout.read().decode())
        self.port = int(line.rsplit(":", 1)[1])
        self.tls_context = None

    def stop(self, signum=signal.SIGTERM):
        self.process.send_signal(signum)
        try:
            return self.process.wait(10)
        finally:
            self.process.stdout.close()

    def connect(self):
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        if self.tls_context:
            sock = self.tls_context.wrap_socket(sock, server_hostname="localhost")
        return sock

    def exchange(self, raw):
        """Sends raw request bytes; the answer as (status, headers as (lower name, value), body)."""
        with self.connect() as sock:
            sock.sendall(raw)
            answer = b""
            while chunk := sock.recv(65536):
                answer += chunk
        head, _, body = answer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = [(name.lower(), value.strip()) for name, _, value in (line.partition(":") for line in lines[1:])]
        length = [int(value) for name, value in headers if name == "content-length"]
        assert length == [len(body)], "Content-Length must frame the body"
        return int(lines[0].split(" ")[1]), headers, body

    def post(self, path, body, extra=b""):
        return self.exchange(b"POST " + path + b" HTTP/1.1\r\nHost: h\r\n" + extra +
                             b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def get(self, path):
        return self.exchange(b"GET " + path + b" HTTP/1.1\r\nHost: h\r\n\r\n")

    def get_json(self, path):
        status, _, body = self.get(path)
        assert status == 200, status
        return json.loads(body)

    def login(self, form):
        status, headers, body = self.post(b"/login", form)
        return status, [value for name, value in headers if name == "set-cookie"], body

    def token(self, form):
        _, cookies, _ = self.login(form)
        return cookies[0].split(";")[0].split("=", 1)[1]


def set_cookie_header(token):
    return b"Cookie: _user=" + token.encode() + b"\r\n"


BOOKMARK = b"url=http%3A%2F%2Fa.example%2F&oldurl=http%3A%2F%2Fa.example%2F&description=Tom+%26+Jerry+%3Cb%3E" \
           b"&extended=Die+alte+Br%C3%BCcke&tags=cartoon+cat&submit=+save+"


class StandinTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="standin-test-")
        self.addCleanup(shutil.rmtree, self.scratch)

    def start(self, *extra, tls=None):
        standin = Standin(self.scratch, *extra, tls=tls)
        self.addCleanup(lambda: standin.process.poll() is None and standin.stop())
        return standin

    def test_login_sets_a_cookie_only_for_the_right_password(self):
        standin = self.start()
        cases = [
            (b"user_name=alice&password=secret&login=log+in", True),
            (b"user_name=j%F6rg+b&password=pa%3Ass&login=log+in", True),
            (b"user_name=alice&password=Secret&login=log+in", False),
            (b"user_name=alice&password=&login=log+in", False),
            (b"user_name=carol&password=secret&login=log+in", False),
            (b"user_name=bob&password=secret&login=log+in", False),
            (b"user_name=j%C3%B6rg+b&password=pa%3Ass&login=log+in", False),  # UTF-8, not the ANSI bytes
            (b"", False),
        ]
        tokens = set()
        for form, succeeds in cases:
            with self.subTest(form=form):
                status, cookies, body = standin.login(form)
                self.assertEqual(status, 200)
                if succeeds:
                    self.assertEqual(len(cookies), 1)
                    self.assertRegex(cookies[0], r"^_user=[0-9a-f]{32}; Path=/$")
                    tokens.add(cookies[0])
                else:
                    self.assertEqual(cookies, [])
                    self.assertIn(b"Login failed", body)
        self.assertEqual(len(tokens), 2)

    def test_login_accepts_any_header_order_and_case(self):
        standin = self.start()
        body = b"login=log+in&password=secret&user_name=alice"
        raw = b"POST /login HTTP/1.1\r\ncontent-length: %d\r\nconnection: keep-alive\r\nHOST: x\r\n\r\n" % len(body)
        status, headers, _ = standin.exchange(raw + body)
        self.assertEqual(status, 200)
        self.assertIn("set-cookie", [name for name, _ in headers])

    def test_post_needs_the_cookie_of_that_account(self):
        standin = self.start()
        alice = standin.token(b"user_name=alice&password=secret")
        bob = standin.token(b"user_name=bob&password=hunter2")
        cases = [
            (b"", 401),
            (set_cookie_header(bob), 401),
            (set_cookie_header("0" * 32), 401),
            (b"Cookie: _user=\r\n", 401),
            (b"Cookie: _USER=" + alice.encode() + b"\r\n", 401),
            (b"Cookie: theme=dark; _user=" + alice.encode() + b"\r\n", 302),
            (set_cookie_header(alice), 302),
        ]
        for cookie, expected in cases:
            with self.subTest(cookie=cookie):
                status, headers, _ = standin.post(b"/alice", BOOKMARK, cookie)
                self.assertEqual(status, expected)
                if expected == 302:
                    self.assertIn(("location", "/alice"), headers)
        stored = standin.get_json(b"/api/alice")
        self.assertEqual(len(stored), 1, "a post of the same URL edits the bookmark")
        self.assertEqual({key: stored[0][key] for key in ("url", "description", "extended", "tags")},
                         {"url": "http://a.example/", "description": "Tom & Jerry <b>",
                          "extended": "Die alte Brücke", "tags": "cartoon cat"})
        self.assertEqual(standin.get_json(b"/api/bob"), [])
        self.assertEqual(standin.post(b"/carol", BOOKMARK, set_cookie_header(alice))[0], 404)

    def test_oldurl_moves_a_bookmark(self):
        standin = self.start()
        cookie = set_cookie_header(standin.token(b"user_name=alice&password=secret"))
        standin.post(b"/alice", b"url=http%3A%2F%2Fold.example%2F&description=x", cookie)
        standin.post(b"/alice", b"url=http%3A%2F%2Fnew.example%2F&oldurl=http%3A%2F%2Fold.example%2F", cookie)
        self.assertEqual([b["url"] for b in standin.get_json(b"/api/alice")], ["http://new.example/"])

    def test_account_in_path_is_percent_decoded(self):
        standin = self.start()
        cookie = set_cookie_header(standin.token(b"user_name=j%F6rg+b&password=pa%3Ass"))
        self.assertEqual(standin.post(b"/j%F6rg%20b", BOOKMARK, cookie)[0], 302)
        for path in (b"/api/j%F6rg%20b", b"/api/j%C3%B6rg%20b"):
            self.assertEqual(len(standin.get_json(path)), 1)
        self.assertEqual(standin.get(b"/j%C3%B6rg%20b")[0], 200)

    def test_listing_page_escapes_the_texts(self):
        standin = self.start()
        cookie = set_cookie_header(standin.token(b"user_name=alice&password=secret"))
        standin.post(b"/alice", BOOKMARK.replace(b"%3Cb%3E", b"%3Cscript%3E"), cookie)
        status, headers, body = standin.get(b"/alice")
        self.assertEqual(status, 200)
        self.assertIn(b"Tom &amp; Jerry &lt;script&gt;", body)
        self.assertNotIn(b"<script>", body)
        self.assertIn("Die alte Brücke".encode(), body)

    def test_record_holds_the_exact_bytes_before_the_answer(self):
        standin = self.start()
        sent = [
            b"POST /login HTTP/1.1\r\nX-Odd:  two  blanks \r\nHost: h\r\ncontent-length: 28\r\n\r\n"
            b"user_name=alice&password=\xff\x00x",
            b"POST /alice HTTP/1.1\r\nContent-Length: 3\r\n\r\n\r\n\r",
            b"GET /alice?x HTTP/1.1\r\n\r\n",
        ]
        for index, raw in enumerate(sent):
            standin.exchange(raw)
            with open(standin.record, encoding="ascii") as record:
                lines = [json.loads(line) for line in record]
            self.assertEqual(len(lines), index + 1, "recorded before the answer went out")
            self.assertEqual(base64.b64decode(lines[-1]["raw"]), raw)
            self.assertTrue(lines[-1]["complete"])
        recorded = standin.get_json(b"/api/requests")
        self.assertEqual([base64.b64decode(entry["raw"]) for entry in recorded], sent)

    def test_cut_request_is_recorded_incomplete(self):
        standin = self.start()
        raw = b"POST /login HTTP/1.1\r\nContent-Length: 50\r\n\r\nuser_name=alice"
        with standin.connect() as sock:
            sock.sendall(raw)
            sock.shutdown(socket.SHUT_WR)
            self.assertEqual(sock.recv(100), b"", "no answer to half a request")
        self.assertEqual([(base64.b64decode(e["raw"]), e["complete"]) for e in standin.get_json(b"/api/requests")],
                         [(raw, False)])

    def test_malformed_requests_are_refused(self):
        standin = self.start()
        cookie = set_cookie_header(standin.token(b"user_name=alice&password=secret"))
        cases = [
            (b"POST /alice HTTP/1.1\r\n" + cookie + b"Content-Length: %d\r\n\r\n" % (1024 * 1024 + 1), 413),
            (b"POST /alice HTTP/1.1\r\n" + cookie + b"Content-Length: 3\r\nContent-Length: 4\r\n\r\nurl=", 400),
            (b"POST /alice HTTP/1.1\r\n" + cookie + b"Content-Length: -1\r\n\r\n", 400),
            (b"POST /alice HTTP/1.1\r\n" + cookie + b"Transfer-Encoding: chunked\r\n\r\n5\r\nurl=x\r\n0\r\n\r\n", 501),
            (b"POST /alice\r\n\r\n", 400),
            (b"GET /alice HTTP/1.1\r\nX: " + b"a" * (70 * 1024) + b"\r\n\r\n", 431),
            (b"PUT /alice HTTP/1.1\r\n\r\n", 405),
            (b"GET /nobody HTTP/1.1\r\n\r\n", 404),
        ]
        for raw, expected in cases:
            with self.subTest(raw=raw[:60]):
                self.assertEqual(standin.exchange(raw)[0], expected)
        self.assertEqual(standin.get_json(b"/api/alice"), [])

    def test_cookie_hooks(self):
        cases = [
            (["--no-cookie"], []),
            (["--empty-user-cookie"], ["_user=; Path=/"]),
            (["--cookie-name", "_USER"], [r"_USER=[0-9a-f]{32}; Path=/"]),
            (["--cookie-attributes", "; Max-Age=0"], [r"_user=[0-9a-f]{32}; Path=/; Max-Age=0"]),
        ]
        for flags, expected in cases:
            with self.subTest(flags=flags):
                standin = self.start(*flags)
                status, cookies, _ = standin.login(b"user_name=alice&password=secret&login=log+in")
                self.assertEqual(status, 200)
                self.assertEqual(len(cookies), len(expected))
                for cookie, pattern in zip(cookies, expected):
                    self.assertRegex(cookie, "^" + pattern + "$")
                self.assertEqual(standin.stop(), 0)

    def test_silent_records_but_never_answers(self):
        standin = self.start("--silent")
        raw = b"POST /login HTTP/1.1\r\nContent-Length: 6\r\n\r\nlogin="
        with standin.connect() as sock:
            sock.sendall(raw)
            deadline = time.monotonic() + 10
            while not (os.path.exists(standin.record) and os.path.getsize(standin.record)):
                self.assertLess(time.monotonic(), deadline, "the request was never recorded")
                time.sleep(0.02)
            self.assertEqual(select.select([sock], [], [], 0.2)[0], [], "the silent stand-in answered")
        with open(standin.record, encoding="ascii") as record:
            self.assertEqual(base64.b64decode(json.loads(record.readline())["raw"]), raw)

    @unittest.skipUnless(shutil.which("openssl"), "needs the openssl command")
    def test_https_with_a_test_ca(self):
        ca, server = self.make_pki()
        standin = self.start(tls=server)
        standin.tls_context = ssl.create_default_context(cafile=ca)
        status, cookies, _ = standin.login(b"user_name=alice&password=secret&login=log+in")
        self.assertEqual((status, len(cookies)), (200, 1))
        untrusting = ssl.create_default_context(cafile=os.path.join(self.scratch, "other.pem"))
        with socket.create_connection(("127.0.0.1", standin.port), timeout=10) as sock:
            with self.assertRaises(ssl.SSLCertVerificationError):
                untrusting.wrap_socket(sock, server_hostname="localhost")
        standin.tls_context = ssl.create_default_context(cafile=ca)
        self.assertEqual(len(standin.get_json(b"/api/requests")), 1, "the failed handshake records nothing")

    def make_pki(self):
        def path(name):
            return os.path.join(self.scratch, name)

        def openssl(*args, stdin=None):
            return subprocess.run(["openssl", *args], input=stdin, check=True, capture_output=True).stdout

        for name in ("ca", "other"):
            openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", path(name + ".key"), "-out", path(name + ".pem"), "-subj", "/CN=Stand-in test " + name,
                    "-days", "2", "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign")
        request = openssl("req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                          "-keyout", path("server.key"), "-subj", "/CN=localhost")
        with open(path("server.ext"), "w", encoding="ascii") as ext:
            ext.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n")
        openssl("x509", "-req", "-CA", path("ca.pem"), "-CAkey", path("ca.key"), "-set_serial", "2", "-days", "2",
                "-extfile", path("server.ext"), "-out", path("server.pem"), stdin=request)
        return path("ca.pem"), (path("server.pem"), path("server.key"))

    def test_signals_end_it_cleanly(self):
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum):
                self.assertEqual(self.start().stop(signum), 0)

    def test_bad_command_lines_are_refused(self):
        cases = [[], ["--account", "alice"], ["--account", ":pw"], ["--account", "a:b", "--tls-cert", "c.pem"],
                 ["--account", "\u0416:pw"]]
        for argv in cases:
            with self.subTest(argv=argv):
                result = subprocess.run([sys.executable, SCRIPT, "--port", "0", *argv], capture_output=True)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main()
