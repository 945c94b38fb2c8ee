#!/usr/bin/python3
"""Reference code-page mappings by Python's codecs for the conversion tests.

  codepage_reference.py decode CODEC IN OUT
      IN holds records of one length byte followed by that many bytes (one code each). For each
      record OUT gets a 32-bit little-endian value: the code point when the codec decodes the
      bytes strictly to exactly one character, else -1.
"""
import struct
import sys


def decode(codec, in_path, out_path):
    with open(in_path, "rb") as f:
        data = f.read()
    values = []
    at = 0
    while at < len(data):
        length = data[at]
        code = data[at + 1:at + 1 + length]
        at += 1 + length
        try:
            text = code.decode(codec)
            values.append(ord(text) if len(text) == 1 else -1)
        except UnicodeDecodeError:
            values.append(-1)
    with open(out_path, "wb") as f:
        f.write(struct.pack("<%di" % len(values), *values))
    return 0


def main(argv):
    if len(argv) == 5 and argv[1] == "decode":
        return decode(*argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
