#!/usr/bin/python3
"""An HTTP proxy that answers one CONNECT, for the TLS client tests.

Usage: connect_proxy.py accept|refuse TARGET_PORT. Prints "PORT <n>", accepts one connection,
reads the request header block and prints its first line. "refuse" answers 407 and closes;
"accept" answers 200 and relays bytes both ways to 127.0.0.1:TARGET_PORT until either side
closes.
"""
import select
import socket
import sys


def read_header_block(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(1)
        if not chunk:
            break
        data += chunk
    return data


def relay(client, target):
    sockets = [client, target]
    while True:
        readable, _, _ = select.select(sockets, [], [], 10)
        if not readable:
            return
        for source in readable:
            data = source.recv(65536)
            if not data:
                return
            (target if source is client else client).sendall(data)


def main():
    mode, target_port = sys.argv[1], int(sys.argv[2])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print("PORT", server.getsockname()[1], flush=True)
    client, _ = server.accept()
    request = read_header_block(client)
    print("REQUEST", request.split(b"\r\n")[0].decode("latin-1"), flush=True)
    if mode == "refuse":
        client.sendall(b"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n")
        client.close()
        return
    target = socket.create_connection(("127.0.0.1", target_port))
    client.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
    relay(client, target)


if __name__ == "__main__":
    main()
