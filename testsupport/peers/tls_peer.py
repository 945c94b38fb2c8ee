#!/usr/bin/python3
"""A TLS server that decides where its record bytes go, for the TLS client tests.

Usage: tls_peer.py CERT KEY split|notify|stream|http RESPONSE-HEX notify|bare|hold. Prints "PORT <n>",
accepts one connection and runs the handshake itself over memory BIOs, so that it controls
every byte on the wire:
  split:  the record "hello, split record" goes out in two segments 300 ms apart; 300 ms later
          the records "one", "two" and "three" go out together in one segment.
  notify: the record "bye" and a close notify go out together in one segment; the TCP
          connection stays open.
  stream: 524,288 bytes of the pattern byte[i] = (i * 31 + 7) % 256 go out as full records in
          one burst, so they wait on the client's side all at once.
  http:   one HTTP request head is read, the response bytes go out (none when empty), and the
          connection ends with a close notify and then TCP's close ("notify"), or with TCP's
          close alone ("bare"), as a cut connection looks, or stays open ("hold"), as a server
          that stalls looks.
Then it prints "SENT" and waits for the client to close (at most 5 s).
"""
import socket
import ssl
import sys
import time


def handshake(conn, tls, incoming, outgoing):
    while True:
        try:
            tls.do_handshake()
            break
        except ssl.SSLWantReadError:
            conn.sendall(outgoing.read())
            data = conn.recv(65536)
            if not data:
                sys.exit("client left during the handshake")
            incoming.write(data)
    conn.sendall(outgoing.read())


def split(conn, tls, outgoing):
    tls.write(b"hello, split record")
    record = outgoing.read()
    conn.sendall(record[:3])
    time.sleep(0.3)
    conn.sendall(record[3:])
    time.sleep(0.3)
    for text in (b"one", b"two", b"three"):
        tls.write(text)
    conn.sendall(outgoing.read())


def notify(conn, tls, outgoing):
    tls.write(b"bye")
    try:
        tls.unwrap()
    except ssl.SSLWantReadError:
        pass  # the close notify is out; the client's answer is not awaited
    conn.sendall(outgoing.read())


def stream(conn, tls, outgoing):
    data = bytes((i * 31 + 7) % 256 for i in range(524288))
    for start in range(0, len(data), 16384):
        tls.write(data[start:start + 16384])
    conn.sendall(outgoing.read())


def read_request(conn, tls, incoming, outgoing):
    request = b""
    while b"\r\n\r\n" not in request:
        try:
            request += tls.read(65536)
        except ssl.SSLWantReadError:
            conn.sendall(outgoing.read())
            data = conn.recv(65536)
            if not data:
                return
            incoming.write(data)


def http(conn, tls, incoming, outgoing, response, ending):
    read_request(conn, tls, incoming, outgoing)
    if response:
        tls.write(response)
    if ending == "notify":
        try:
            tls.unwrap()
        except ssl.SSLWantReadError:
            pass
    conn.sendall(outgoing.read())
    if ending != "hold":
        conn.shutdown(socket.SHUT_WR)


def main():
    cert, key, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT", server.getsockname()[1], flush=True)
    conn, _ = server.accept()
    conn.settimeout(5)
    incoming, outgoing = ssl.MemoryBIO(), ssl.MemoryBIO()
    tls = context.wrap_bio(incoming, outgoing, server_side=True)
    handshake(conn, tls, incoming, outgoing)
    time.sleep(0.1)
    if mode == "http":
        http(conn, tls, incoming, outgoing, bytes.fromhex(sys.argv[4]), sys.argv[5])
    else:
        {"split": split, "notify": notify, "stream": stream}[mode](conn, tls, outgoing)
    print("SENT", flush=True)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


if __name__ == "__main__":
    main()
