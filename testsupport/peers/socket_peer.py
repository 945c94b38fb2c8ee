#!/usr/bin/python3
"""A scripted TCP peer for the socket tests, on 127.0.0.1.

Usage: socket_peer.py [--record FILE] [--backlog-full] ACTION... [next ACTION...]...
Prints "PORT <n>" once it listens. Each group of actions (groups are separated by "next")
serves one accepted connection, in order:
  send:<hex>         send these bytes
  fill:<hex>:<n>     send the byte <hex> n times
  pattern:<n>        send n bytes of the pattern byte[i] = (i * 31 + 7) % 256
  sleep:<ms>         wait
  recv:<n>           receive exactly n bytes into the record file
  close              close the connection in order (also done after the last action)
  reset              close it with a reset (RST)
  hold:<ms>          keep the connection open without reading or writing
  request            receive one HTTP request (its head, then a Content-Length body) into the
                     record file
  drip:<hex>:<ms>    send the bytes one at a time, waiting between them
  endless:<hex>      send the bytes again and again until the client goes away
With --backlog-full it never accepts: it listens with a backlog of 0 and fills the queue
itself, so a further connect gets no answer at all.
"""
import socket
import struct
import sys
import time


def pattern(count):
    return bytes((i * 31 + 7) % 256 for i in range(count))


def receive_exactly(conn, count):
    data = bytearray()
    while len(data) < count:
        chunk = conn.recv(min(65536, count - len(data)))
        if not chunk:
            break
        data += chunk
    return bytes(data)


def receive_request(conn):
    data = bytearray()
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return bytes(data)
        data += chunk
    head, _, body = bytes(data).partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    if len(body) < length:
        body += receive_exactly(conn, length - len(body))
    return head + b"\r\n\r\n" + body


def run(conn, actions, record):
    try:
        run_actions(conn, actions, record)
    except (BrokenPipeError, ConnectionResetError):
        pass
    conn.close()


def run_actions(conn, actions, record):
    for action in actions:
        name, _, value = action.partition(":")
        if name == "request":
            record.write(receive_request(conn))
            record.flush()
        elif name == "drip":
            data, _, pause = value.partition(":")
            for byte in bytes.fromhex(data):
                conn.sendall(bytes([byte]))
                time.sleep(int(pause) / 1000.0)
        elif name == "endless":
            block = bytes.fromhex(value) * max(1, 65536 // max(1, len(value) // 2))
            while True:
                conn.sendall(block)
        elif name == "send":
            conn.sendall(bytes.fromhex(value))
        elif name == "fill":
            byte, _, count = value.partition(":")
            conn.sendall(bytes.fromhex(byte) * int(count))
        elif name == "pattern":
            conn.sendall(pattern(int(value)))
        elif name in ("sleep", "hold"):
            time.sleep(int(value) / 1000.0)
        elif name == "recv":
            record.write(receive_exactly(conn, int(value)))
            record.flush()
        elif name == "close":
            break
        elif name == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            break
        else:
            sys.exit("unknown action " + action)


def parse(arguments):
    options = {"record": "/dev/null", "backlog_full": False}
    groups = [[]]
    items = iter(arguments)
    for item in items:
        if item == "--record":
            options["record"] = next(items)
        elif item == "--backlog-full":
            options["backlog_full"] = True
        elif item == "next":
            groups.append([])
        else:
            groups[-1].append(item)
    return options, groups


def main():
    options, groups = parse(sys.argv[1:])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    if options["backlog_full"]:
        server.listen(0)
        filler = socket.create_connection(server.getsockname())
        print("PORT", server.getsockname()[1], flush=True)
        time.sleep(60)
        filler.close()
        return
    server.listen(len(groups))
    print("PORT", server.getsockname()[1], flush=True)
    with open(options["record"], "wb") as record:
        for actions in groups:
            conn, _ = server.accept()
            run(conn, actions, record)


if __name__ == "__main__":
    main()
