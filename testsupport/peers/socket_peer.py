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


def run(conn, actions, record):
    for action in actions:
        name, _, value = action.partition(":")
        if name == "send":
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
    conn.close()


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
