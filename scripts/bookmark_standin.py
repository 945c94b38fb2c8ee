#!/usr/bin/python3
"""A local stand-in of the social bookmarking service, for the tests and the demo.

It serves the two requests the bookmarking client sends and two pages to look at what arrived:

  POST /login       form user_name, password, login; a configured account with its password gets
                    "Set-Cookie: _user=<token>; Path=/", anything else a page saying it failed
  POST /<account>   form url, oldurl, description, extended, tags, submit, with the Cookie
                    "_user=<token>" of that account: stores the bookmark and answers 302 to
                    /<account>; without such a cookie 401 and nothing stored
  GET /<account>    the account's bookmarks as an HTML page (GET / lists the accounts)
  GET /api/<account>  the same as JSON: [{"url", "description", "extended", "tags", "time"}]
  GET /api/requests   every recorded request: [{"raw": base64, "time", "complete"}]

Requests are read off the socket as they arrived, so the record holds the client's exact bytes;
requests to /api/ are not recorded, so the record holds only what the client under test sent.
With --record each one is also appended to a file as a JSON line of the same shape, before the
answer goes out. Form values and account names in paths are percent-decoded to bytes; account
names and passwords compare as --charset bytes (the client sends them in the ANSI code page),
while a path in UTF-8, as a browser sends it, finds the account too. Bookmark texts are UTF-8.

  bookmark_standin.py --port 0 --account alice:secret [--tls-cert C --tls-key K]
                      [--record FILE] [--ready-file FILE] [--quiet]
  test hooks: --no-cookie, --empty-user-cookie, --cookie-name NAME, --cookie-attributes TEXT,
              --silent (read and record requests but never answer)
"""
import argparse
import base64
import html
import json
import os
import secrets
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

MAX_HEADER_BYTES = 64 * 1024
MAX_BODY_BYTES = 1024 * 1024
READ_TIMEOUT_SECONDS = 60
COOKIE_NAME = "_user"

REASONS = {200: "OK", 302: "Found", 400: "Bad Request", 401: "Unauthorized", 404: "Not Found",
           405: "Method Not Allowed", 413: "Content Too Large", 431: "Request Header Fields Too Large",
           501: "Not Implemented"}


def utc_now():
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())


class RawRequest:
    """One request as it arrived: the exact bytes, and what was parsed from them."""

    def __init__(self):
        self.raw = b""
        self.complete = False
        self.method = ""
        self.target = b""
        self.headers = []  # (lower-case name, value) as bytes, in arrival order
        self.body = b""
        self.error = None  # the status to answer when the request cannot be served

    def header_values(self, name):
        return [value for key, value in self.headers if key == name]

    def path(self):
        return self.target.split(b"?", 1)[0]


class Service:
    """Accounts, login tokens, bookmarks and the request record, shared by the connection threads."""

    def __init__(self, accounts, charset, record_path):
        self.lock = threading.Lock()
        self.accounts = {}  # name -> password bytes
        self.names_by_bytes = {}  # the name in the charset and in UTF-8 -> name
        for name, password in accounts:
            self.accounts[name] = password.encode(charset)
            self.names_by_bytes[name.encode(charset)] = name
            self.names_by_bytes.setdefault(name.encode("utf-8"), name)
        self.charset = charset
        self.tokens = {}  # token -> name
        self.bookmarks = {name: [] for name in self.accounts}
        self.records = []
        self.record_path = record_path

    def account_for(self, name_bytes):
        return self.names_by_bytes.get(name_bytes)

    def check_login(self, name_bytes, password_bytes):
        name = self.names_by_bytes.get(name_bytes)
        if name is None or name_bytes != name.encode(self.charset):
            return None
        return name if secrets.compare_digest(self.accounts[name], password_bytes) else None

    def issue_token(self, name):
        token = secrets.token_hex(16)
        with self.lock:
            self.tokens[token] = name
        return token

    def token_owner(self, token):
        with self.lock:
            return self.tokens.get(token)

    def store(self, name, bookmark, old_url):
        # A post under an existing URL (or one that names it as oldurl) edits that bookmark.
        with self.lock:
            replaced = (bookmark["url"], old_url or bookmark["url"])
            kept = [b for b in self.bookmarks[name] if b["url"] not in replaced]
            kept.append(bookmark)
            self.bookmarks[name] = kept

    def list(self, name):
        with self.lock:
            return list(self.bookmarks[name])

    def record(self, request):
        entry = {"raw": base64.b64encode(request.raw).decode("ascii"), "time": utc_now(),
                 "complete": request.complete}
        with self.lock:
            self.records.append(entry)
            if self.record_path:
                with open(self.record_path, "a", encoding="ascii") as out:
                    out.write(json.dumps(entry) + "\n")

    def recorded(self):
        with self.lock:
            return list(self.records)


def find_header_end(data):
    """The length of the header block including its blank line, or -1 while it is incomplete."""
    ends = [at + len(blank) for blank in (b"\r\n\r\n", b"\n\n") if (at := data.find(blank)) >= 0]
    return min(ends) if ends else -1


def parse_head(request, head):
    lines = head.replace(b"\r\n", b"\n").split(b"\n")
    parts = lines[0].split(b" ")
    if len(parts) != 3 or not parts[2].startswith(b"HTTP/"):
        request.error = 400
        return
    request.method = parts[0].decode("latin-1")
    request.target = parts[1]
    for line in lines[1:]:
        if not line:
            continue
        name, colon, value = line.partition(b":")
        if not colon or not name or name != name.strip():
            request.error = 400
            return
        request.headers.append((name.lower().decode("latin-1"), value.strip(b" \t")))


def body_length(request):
    """The Content-Length of the request (0 without one), or None after setting request.error."""
    if request.header_values("transfer-encoding"):
        request.error = 501  # the client always sends a Content-Length
        return None
    values = set(request.header_values("content-length"))
    if not values:
        return 0
    if len(values) != 1 or not next(iter(values)).isdigit():
        request.error = 400
        return None
    length = int(next(iter(values)))
    if length > MAX_BODY_BYTES:
        request.error = 413
        return None
    return length


def read_request(sock):
    """Reads one request; on a cut connection the request comes back incomplete."""
    request = RawRequest()
    data = bytearray()
    while (end := find_header_end(data)) < 0 and len(data) <= MAX_HEADER_BYTES:
        chunk = receive(sock)
        if not chunk:
            request.raw = bytes(data)
            return request
        data += chunk
    if end < 0 or end > MAX_HEADER_BYTES:
        request.raw, request.error = bytes(data), 431
        return request
    parse_head(request, bytes(data[:end]))
    length = 0 if request.error else body_length(request)
    if length is None or request.error:
        request.raw = bytes(data[:end])
        return request
    while len(data) < end + length:
        chunk = receive(sock)
        if not chunk:
            request.raw = bytes(data)
            return request
        data += chunk
    request.raw = bytes(data[:end + length])
    request.body = request.raw[end:]
    request.complete = True
    return request


def receive(sock):
    try:
        return sock.recv(65536)
    except (OSError, ssl.SSLError):
        return b""


def parse_form(body):
    """Form fields as bytes; the first of a repeated name wins."""
    fields = {}
    for pair in body.split(b"&"):
        if not pair:
            continue
        name, _, value = pair.partition(b"=")
        name = urllib.parse.unquote_to_bytes(name.replace(b"+", b" "))
        fields.setdefault(name, urllib.parse.unquote_to_bytes(value.replace(b"+", b" ")))
    return fields


def cookie_value(request, name):
    for header in request.header_values("cookie"):
        for part in header.split(b";"):
            key, equals, value = part.strip().partition(b"=")
            if equals and key == name.encode("ascii"):
                return value.decode("latin-1")
    return None


def text(value):
    return value.decode("utf-8", errors="replace")


class Response:
    def __init__(self, status, body=b"", content_type="text/html; charset=utf-8", headers=()):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.headers = list(headers)

    def encode(self):
        lines = ["HTTP/1.1 %d %s" % (self.status, REASONS.get(self.status, "Status")),
                 "Content-Type: " + self.content_type]
        lines += ["%s: %s" % header for header in self.headers]
        lines += ["Content-Length: %d" % len(self.body), "Connection: close", "", ""]
        return "\r\n".join(lines).encode("latin-1") + self.body


def page(title, body_html, status=200, headers=()):
    document = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head>\n"
                "<body><h1>%s</h1>\n%s</body></html>\n") % (html.escape(title), html.escape(title), body_html)
    return Response(status, document, headers=headers)


def json_response(value):
    return Response(200, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8")


def account_from_path(path, prefix):
    """The account named by the single path segment after `prefix`, or None."""
    if not path.startswith(prefix):
        return None
    segment = path[len(prefix):]
    if not segment or b"/" in segment:
        return None
    return urllib.parse.unquote_to_bytes(segment)


class Handler(socketserver.BaseRequestHandler):
    """One connection: one request, one answer (or none, in the silent mode)."""

    def handle(self):
        self.request.settimeout(READ_TIMEOUT_SECONDS)
        if self.server.tls_context is None:
            self.serve(self.request)
            return
        try:
            sock = self.server.tls_context.wrap_socket(self.request, server_side=True)
        except (OSError, ssl.SSLError) as error:
            self.log("TLS handshake failed: %s" % error)
            return
        with sock:
            self.serve(sock)

    def serve(self, sock):
        options = self.server.options
        request = read_request(sock)
        if not request.raw:
            return
        if not request.path().startswith(b"/api/"):
            self.server.service.record(request)
        if options.silent:
            self.log("%s %s: recorded, not answered" % (request.method, self.shown(request)))
            sock.settimeout(None)  # held until the client gives up
            while receive(sock):
                pass
            return
        if not request.complete and request.error is None:
            self.log("connection closed in the middle of a request")
            return
        response = page(REASONS[request.error], "", request.error) if request.error else self.route(request)
        self.log("%s %s -> %d" % (request.method, self.shown(request), response.status))
        try:
            sock.sendall(response.encode())
            if not request.complete:
                self.drain(sock)
        except OSError:
            pass

    def drain(self, sock):
        # A close with unread input resets the connection, which could cost the client the answer.
        try:
            sock.shutdown(socket.SHUT_WR)
            sock.settimeout(1)
            for _ in range(64):
                if not sock.recv(65536):
                    break
        except (OSError, ValueError):
            pass

    def route(self, request):
        path = request.path()
        if request.method == "POST":
            if path == b"/login":
                return self.login(request)
            name = self.server.service.account_for(account_from_path(path, b"/"))
            return self.post(request, name) if name else page("No such account", "", 404)
        if request.method != "GET":
            return page(REASONS[405], "", 405, [("Allow", "GET, POST")])
        if path == b"/":
            return self.index()
        if path == b"/api/requests":
            return json_response(self.server.service.recorded())
        name = self.server.service.account_for(account_from_path(path, b"/api/"))
        if name:
            return json_response(self.server.service.list(name))
        name = self.server.service.account_for(account_from_path(path, b"/"))
        return self.listing(name) if name else page("Not found", "", 404)

    def login(self, request):
        options = self.server.options
        form = parse_form(request.body)
        name = self.server.service.check_login(form.get(b"user_name", b""), form.get(b"password", b""))
        if name is None:
            self.log("login refused for %s" % text(form.get(b"user_name", b"")))
            return page("Login failed", "<p>Wrong account name or password.</p>\n")
        headers = []
        if options.empty_user_cookie:
            headers.append(("Set-Cookie", options.cookie_name + "=; Path=/" + options.cookie_attributes))
        elif not options.no_cookie:
            token = self.server.service.issue_token(name)
            headers.append(("Set-Cookie", "%s=%s; Path=/%s" % (options.cookie_name, token, options.cookie_attributes)))
        self.log("login of %s" % name)
        return page("Logged in", "<p>Welcome, %s.</p>\n" % html.escape(name), headers=headers)

    def post(self, request, name):
        token = cookie_value(request, COOKIE_NAME)
        if not token or self.server.service.token_owner(token) != name:
            return page("Not logged in", "<p>Log in first.</p>\n", 401)
        form = parse_form(request.body)
        bookmark = {key: text(form.get(key.encode("ascii"), b""))
                    for key in ("url", "description", "extended", "tags")}
        bookmark["time"] = utc_now()
        self.server.service.store(name, bookmark, text(form.get(b"oldurl", b"")))
        self.log("bookmark for %s: %s" % (name, bookmark["url"]))
        location = "/" + urllib.parse.quote(name.encode("utf-8"), safe="@._~-")
        return Response(302, "", headers=[("Location", location)])

    def index(self):
        items = "".join('<li><a href="/%s">%s</a></li>\n' % (
            html.escape(urllib.parse.quote(name.encode("utf-8"), safe="@._~-")), html.escape(name))
            for name in sorted(self.server.service.accounts))
        return page("Accounts", "<ul>\n%s</ul>\n" % items)

    def listing(self, name):
        items = []
        for bookmark in self.server.service.list(name):
            items.append('<li><a href="%s">%s</a><br>%s<br>tags: %s <small>%s</small></li>\n' % tuple(
                html.escape(bookmark[key]) for key in ("url", "description", "extended", "tags", "time")))
        body = "<ul>\n%s</ul>\n" % "".join(items) if items else "<p>No bookmarks yet.</p>\n"
        return page("Bookmarks of " + name, body)

    def shown(self, request):
        return request.target.decode("latin-1") or "(no request line)"

    def log(self, message):
        if not self.server.options.quiet:
            print(message, flush=True)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, options, service, tls_context):
        self.options = options
        self.service = service
        self.tls_context = tls_context
        if ":" in options.host:
            self.address_family = socket.AF_INET6
        super().__init__((options.host, options.port), Handler)


def parse_options(argv):
    parser = argparse.ArgumentParser(description="Local stand-in of the social bookmarking service.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--account", action="append", required=True, metavar="NAME:PASSWORD")
    parser.add_argument("--charset", default="cp1252", help="of account names and passwords on the wire")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--record", metavar="FILE", help="append each request as a JSON line")
    parser.add_argument("--ready-file", metavar="FILE", help="gets the port once the server listens")
    parser.add_argument("--quiet", action="store_true", help="print only the listening line")
    parser.add_argument("--no-cookie", action="store_true", help="a good login sets no cookie")
    parser.add_argument("--empty-user-cookie", action="store_true", help="a good login sets an empty cookie")
    parser.add_argument("--cookie-name", default=COOKIE_NAME, help="the name of the login cookie set")
    parser.add_argument("--cookie-attributes", default="", help='appended to it, e.g. "; Max-Age=0"')
    parser.add_argument("--silent", action="store_true", help="read and record requests, never answer")
    options = parser.parse_args(argv)
    if bool(options.tls_cert) != bool(options.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    accounts = []
    for entry in options.account:
        name, colon, password = entry.partition(":")
        if not colon or not name:
            parser.error("--account takes NAME:PASSWORD")
        try:
            name.encode(options.charset), password.encode(options.charset)
        except (UnicodeEncodeError, LookupError):
            parser.error("account %r is not representable in %s" % (name, options.charset))
        accounts.append((name, password))
    options.accounts = accounts
    return options


def make_tls_context(options):
    if not options.tls_cert:
        return None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(options.tls_cert, options.tls_key)
    return context


def write_ready_file(path, port):
    # Written aside and renamed, so a reader never sees a half-written port.
    partial = path + ".partial"
    with open(partial, "w", encoding="ascii") as out:
        out.write("%d\n" % port)
    os.replace(partial, path)


def main(argv):
    options = parse_options(argv)
    service = Service(options.accounts, options.charset, options.record)
    server = Server(options, service, make_tls_context(options))
    # shutdown() waits for the serving loop, so it cannot run inside the handler that interrupts it.
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: threading.Thread(target=server.shutdown, daemon=True).start())
    port = server.server_address[1]
    host = "[%s]" % options.host if ":" in options.host else options.host
    print("listening on %s://%s:%d" % ("https" if options.tls_cert else "http", host, port), flush=True)
    if options.ready_file:
        write_ready_file(options.ready_file, port)
    server.serve_forever(poll_interval=0.1)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
