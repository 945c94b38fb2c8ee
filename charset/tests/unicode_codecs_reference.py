#!/usr/bin/python3
"""Reference conversions by Python's codecs for the Unicode codec tests.

The tests write their input to a file, run this script on it and compare our output with
what Python wrote:

  unicode_codecs_reference.py transcode FROM TO IN OUT [DECODE_ERRORS]
      Decodes IN with codec FROM and encodes the text with codec TO into OUT. The UTF-8/16/32
      codecs pass surrogates through (surrogatepass) unless DECODE_ERRORS names another error
      handler for the decoding; a decoding error exits with status 3, an encoding error (a
      character that TO cannot represent) with status 4.

  unicode_codecs_reference.py utf8-sequences IN OUT
      IN holds records of one length byte followed by that many bytes. For each record OUT
      gets a 32-bit little-endian value: the code point when the bytes are exactly one UTF-8
      character (surrogates allowed), else -1.
"""
import struct
import sys

PASSING = {"utf-8", "utf-16-le", "utf-16-be", "utf-32-le", "utf-32-be"}


def errors_for(codec):
    return "surrogatepass" if codec in PASSING else "strict"


def transcode(source, target, in_path, out_path, decode_errors=None):
    with open(in_path, "rb") as f:
        data = f.read()
    try:
        text = data.decode(source, decode_errors or errors_for(source))
    except UnicodeDecodeError as error:
        print(error, file=sys.stderr)
        return 3
    try:
        encoded = text.encode(target, errors_for(target))
    except UnicodeEncodeError as error:
        print(error, file=sys.stderr)
        return 4
    with open(out_path, "wb") as f:
        f.write(encoded)
    return 0


def utf8_sequences(in_path, out_path):
    with open(in_path, "rb") as f:
        data = f.read()
    values = []
    at = 0
    while at < len(data):
        length = data[at]
        sequence = data[at + 1:at + 1 + length]
        at += 1 + length
        try:
            text = sequence.decode("utf-8", "surrogatepass")
            values.append(ord(text) if len(text) == 1 else -1)
        except UnicodeDecodeError:
            values.append(-1)
    with open(out_path, "wb") as f:
        f.write(struct.pack("<%di" % len(values), *values))
    return 0


def main(argv):
    if len(argv) in (6, 7) and argv[1] == "transcode":
        return transcode(*argv[2:])
    if len(argv) == 4 and argv[1] == "utf8-sequences":
        return utf8_sequences(*argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
