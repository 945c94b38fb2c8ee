#!/usr/bin/env python3
"""gen_codepages.py: builds the built-in code-page mapping blobs and their golden files.

Run by hand when a table has to change; the builds and CI only use what it writes:
  charset/CodePageBlobData.cpp        the blob texts of every table page, and the lookups of
                                      charset/CodePageBlobs.h
  charset/tests/golden/<page>.txt.gz  what the built tables must give, one file per table page
  markup/LetterBaseData.cpp           the base letter of every letter of the BMP that has a
                                      canonical decomposition (Python's unicodedata), for the
                                      letters a counting page lacks
  markup/CharacterClassData.cpp       the class of every code point for counting words: letter
                                      of Latin, Greek or Cyrillic, other letter, mark or sign
                                      (the blocks below and Python's unicodedata)

Every page is read from one source that a Debian machine already has (Python's codecs, ICU through
libicuuc, glibc's charmaps, Perl's Encode) or from the npm package `codepage` installed in a scratch
directory. The documented differences and notes of each page are applied on top of its source, and
the result must reproduce every documented count and note, or the script fails without writing
anything. Four pages (10021, 20261, 20269, 51932) have no source that matches exactly; they are
built from the closest one, as the comments at their builders say, and their differences from the
documented counts are printed instead of failing.

  gen_codepages.py [--root DIR] [--codepage-module DIR]   check the sources, then write
  gen_codepages.py --check [--root DIR]                    re-read the committed blobs, rebuild the
                                                           tables as the loader does, compare them
                                                           with the golden files

The --check mode needs nothing but Python: it decodes the blobs from CodePageBlobData.cpp
(base64, then the compressed-buffer header and bzip2), loads them into a model of HashConvert
(buckets, first record wins, removeKey, invertInto) and compares every decode and encode pair;
it also compares markup/LetterBaseData.cpp and markup/CharacterClassData.cpp with what this
Python's unicodedata gives.
"""

import argparse
import base64
import bz2
import codecs
import ctypes
import glob
import gzip
import io
import json
import os
import re
import struct
import subprocess
import sys
import unicodedata

# --------------------------------------------------------------------------------------------
# Sources
# --------------------------------------------------------------------------------------------


def python_single(codec):
    """Byte -> unit for bytes 1-255 that the codec decodes to exactly one BMP character."""
    table = {}
    for b in range(1, 256):
        try:
            s = bytes([b]).decode(codec)
        except UnicodeDecodeError:
            continue
        if len(s) == 1 and ord(s) < 0x10000:
            table[b] = ord(s)
    return table


class IcuConverter:
    """One ICU converter, driven through libicuuc with ctypes so that no binding is needed.

    Both directions use the STOP callbacks: a code or unit without a mapping is an error rather
    than a substitution character, which could not be told apart from a real mapping. Fallbacks
    from Unicode are off, so `encode` gives only the converter's own choice for a character.
    """

    _lib = None

    @classmethod
    def _load(cls):
        if cls._lib is not None:
            return
        for path in sorted(glob.glob('/usr/lib/*/libicuuc.so.*') + glob.glob('/usr/lib/libicuuc.so.*')):
            m = re.search(r'libicuuc\.so\.(\d+)$', path)
            if m:
                cls._lib, cls._suffix = ctypes.CDLL(path), '_' + m.group(1)
                break
        else:
            sys.exit('libicuuc.so.<version> not found (install libicu-dev)')
        lib, suf = cls._lib, cls._suffix
        P = ctypes.c_void_p
        E = ctypes.POINTER(ctypes.c_int)

        def fn(name, res, *args):
            f = getattr(lib, name + suf)
            f.restype, f.argtypes = res, list(args)
            return f
        cls.open = fn('ucnv_open', P, ctypes.c_char_p, E)
        cls.toUChars = fn('ucnv_toUChars', ctypes.c_int32, P, P, ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, E)
        cls.fromUChars = fn('ucnv_fromUChars', ctypes.c_int32, P, ctypes.c_char_p, ctypes.c_int32, P, ctypes.c_int32, E)
        cls.setToU = fn('ucnv_setToUCallBack', None, P, P, P, P, P, E)
        cls.setFromU = fn('ucnv_setFromUCallBack', None, P, P, P, P, P, E)
        cls.setFallback = fn('ucnv_setFallback', None, P, ctypes.c_bool)
        cls.stopToU = ctypes.cast(getattr(lib, 'UCNV_TO_U_CALLBACK_STOP' + suf), P)
        cls.stopFromU = ctypes.cast(getattr(lib, 'UCNV_FROM_U_CALLBACK_STOP' + suf), P)

    def __init__(self, name):
        self._load()
        err = ctypes.c_int(0)
        self.cnv = self.open(name.encode(), ctypes.byref(err))
        if err.value > 0 or not self.cnv:
            sys.exit('ICU has no converter ' + name)
        self.setToU(self.cnv, self.stopToU, None, None, None, ctypes.byref(err))
        self.setFromU(self.cnv, self.stopFromU, None, None, None, ctypes.byref(err))
        self.setFallback(self.cnv, False)
        self.ubuf = (ctypes.c_uint16 * 16)()
        self.bbuf = ctypes.create_string_buffer(16)
        self.usrc = (ctypes.c_uint16 * 1)()

    def decode(self, code_bytes):
        """The one unit that these bytes decode to as a single character, else None."""
        err = ctypes.c_int(0)
        n = self.toUChars(self.cnv, self.ubuf, 16, code_bytes, len(code_bytes), ctypes.byref(err))
        if err.value > 0 or n != 1:
            return None
        return self.ubuf[0]

    def encode(self, unit):
        err = ctypes.c_int(0)
        self.usrc[0] = unit
        n = self.fromUChars(self.cnv, self.bbuf, 16, self.usrc, 1, ctypes.byref(err))
        if err.value > 0:
            return None
        return self.bbuf.raw[:n]

    def single(self):
        return {b: u for b in range(1, 256) if (u := self.decode(bytes([b]))) is not None}

    def double(self, leads=range(0x81, 0x100), trails=range(0x21, 0x100)):
        """Every two-byte code that decodes, as code -> unit (fallbacks included)."""
        table = {}
        for lead in leads:
            for trail in trails:
                u = self.decode(bytes([lead, trail]))
                if u is not None:
                    table[(lead << 8) | trail] = u
        return table

    def round_trip(self, table):
        """The pairs of `table` whose unit the converter encodes back to the same code."""
        out = {}
        for code, u in table.items():
            want = bytes([code]) if code < 0x100 else bytes([code >> 8, code & 0xFF])
            if self.encode(u) == want:
                out[code] = u
        return out


def glibc_single(name):
    """Byte -> unit from a glibc charmap (one-byte lines only; the first line for a byte wins)."""
    path = '/usr/share/i18n/charmaps/%s.gz' % name
    table = {}
    in_map = False
    with gzip.open(path, 'rt', encoding='latin-1') as f:
        for line in f:
            if line.startswith('CHARMAP'):
                in_map = True
                continue
            if line.startswith('END CHARMAP'):
                break
            if not in_map or line.startswith('%'):
                continue
            if '..' in line.split()[0]:
                sys.exit('%s: ranges in charmaps are not read' % path)
            m = re.match(r'<U([0-9A-Fa-f]{4,8})>\s+((?:/x[0-9a-fA-F]{2})+)\s', line)
            if not m:
                continue
            code = bytes(int(x, 16) for x in m.group(2).split('/x')[1:])
            u = int(m.group(1), 16)
            if len(code) == 1 and code[0] != 0 and u < 0x10000:
                table.setdefault(code[0], u)
    return table


def perl_single(encoding):
    script = ('use Encode; for my $b (1..255) { my $s = eval { decode("%s", chr($b), Encode::FB_CROAK) };'
              ' printf "%%d %%d\\n", $b, ord($s) if defined $s && length($s) == 1; }' % encoding)
    out = subprocess.run(['perl', '-e', script], check=True, capture_output=True, text=True).stdout
    return {int(b): int(u) for b, u in (line.split() for line in out.splitlines())}


class NpmCodepage:
    """The data tables of the npm package `codepage`, read once through node.

    `dec` maps a code (a byte, or lead * 256 + trail) to its character; U+FFFD marks a hole. `enc`
    maps a character to the code that the table encodes it to.
    """

    def __init__(self, module_dir):
        self.module_dir = module_dir
        self.cache = {}

    def load(self, pages):
        need = [p for p in pages if p not in self.cache]
        if not need:
            return
        if not os.path.isfile(os.path.join(self.module_dir, 'cptable.js')):
            sys.exit('npm package codepage not found in %s (npm install codepage there, or give '
                     '--codepage-module)' % self.module_dir)
        script = '''
            const cp = require(%s);
            const out = {};
            for (const p of %s) {
              const t = cp[p], dec = {}, enc = {};
              for (let k = 0; k < t.dec.length; k++) {
                const c = t.dec[k];
                if (c !== undefined && c.length === 1 && c !== "\\ufffd") dec[k] = c.charCodeAt(0);
              }
              for (const c of Object.keys(t.enc)) if (c.length === 1) enc[c.charCodeAt(0)] = t.enc[c];
              out[p] = {dec, enc};
            }
            process.stdout.write(JSON.stringify(out));
        ''' % (json.dumps(self.module_dir), json.dumps(need))
        out = subprocess.run(['node', '-e', script], check=True, capture_output=True, text=True).stdout
        for p, t in json.loads(out).items():
            self.cache[int(p)] = ({int(k): v for k, v in t['dec'].items()},
                                  {int(k): v for k, v in t['enc'].items()})

    def dec(self, page):
        self.load([page])
        return dict(self.cache[page][0])

    def enc(self, page):
        self.load([page])
        return dict(self.cache[page][1])


# --------------------------------------------------------------------------------------------
# Helpers for writing the differences and notes
# --------------------------------------------------------------------------------------------


def spans(*items):
    """Bytes or codes from ints and (first, last) pairs, in the order given."""
    out = []
    for it in items:
        if isinstance(it, tuple):
            out.extend(range(it[0], it[1] + 1))
        else:
            out.append(it)
    return out


def same(*items):
    """Each byte gives the unit of the same value."""
    return {b: b for b in spans(*items)}


def run(first_unit, *items):
    """The bytes, in the order given, give consecutive units from first_unit."""
    return {b: first_unit + i for i, b in enumerate(spans(*items))}


def unmapped(*items):
    return {b: None for b in spans(*items)}


def merge(*dicts):
    out = {}
    for d in dicts:
        out.update(d)
    return out


# --------------------------------------------------------------------------------------------
# The pages
# --------------------------------------------------------------------------------------------

# Single-byte pages: page -> (ASCII-compatible, mapped bytes, source, differences from the source).
# Sources: ('py', codec) Python's codecs, ('icu', converter), ('glibc', charmap), ('perl', encoding),
# ('npm', page) the npm package, ('custom', builder) for the pages that no source matches.
# The differences are the documented ones: byte -> unit, or None for "gives no mapping".
SINGLE = {
    37: (False, 255, ('py', 'cp037'), {}),
    437: (True, 255, ('py', 'cp437'), {}),
    500: (False, 255, ('py', 'cp500'), {}),
    708: (True, 255, ('npm', 708), {}),
    720: (True, 255, ('py', 'cp720'), {}),
    737: (True, 255, ('py', 'cp737'), {}),
    775: (True, 255, ('py', 'cp775'), {}),
    850: (True, 255, ('py', 'cp850'), {}),
    852: (True, 255, ('py', 'cp852'), {}),
    855: (True, 255, ('py', 'cp855'), {}),
    857: (True, 255, ('py', 'cp857'), {0xD5: 0xF8BB, 0xE7: 0xF8BC, 0xF2: 0xF8BD}),
    858: (True, 255, ('py', 'cp858'), {}),
    860: (True, 255, ('py', 'cp860'), {}),
    861: (True, 255, ('py', 'cp861'), {}),
    862: (True, 255, ('py', 'cp862'), {}),
    863: (True, 255, ('py', 'cp863'), {}),
    864: (True, 255, ('py', 'cp864'),
          merge(same(0x25, 0x9B, 0x9C, 0x9F), {0xA6: 0xF8BE, 0xA7: 0xF8BF, 0xFF: 0xF8C0})),
    865: (True, 255, ('py', 'cp865'), {}),
    866: (True, 255, ('py', 'cp866'), {}),
    869: (True, 255, ('py', 'cp869'), same((0x80, 0x85), 0x87, 0x93, 0x94)),
    870: (False, 255, ('icu', 'ibm-870_P100-1995'), {}),
    874: (True, 255, ('py', 'cp874'),
          merge(same((0x81, 0x84), (0x86, 0x90), (0x98, 0x9F)), run(0xF8C1, (0xDB, 0xDE)),
                run(0xF8C5, (0xFC, 0xFF)))),
    875: (False, 249, ('py', 'cp875'), unmapped(0xDC, 0xE1, 0xEC, 0xED, 0xFC, 0xFD)),
    1026: (False, 255, ('py', 'cp1026'), {}),
    1047: (False, 255, ('perl', 'cp1047'), {}),
    1140: (False, 255, ('py', 'cp1140'), {}),
    1141: (False, 255, ('icu', 'ibm-1141_P100-1997'), {}),
    1142: (False, 255, ('icu', 'ibm-1142_P100-1997'), {}),
    1143: (False, 255, ('icu', 'ibm-1143_P100-1997'), {}),
    1144: (False, 255, ('icu', 'ibm-1144_P100-1997'), {}),
    1145: (False, 255, ('icu', 'ibm-1145_P100-1997'), {}),
    1146: (False, 255, ('icu', 'ibm-1146_P100-1997'), {}),
    1147: (False, 255, ('icu', 'ibm-1147_P100-1997'), {}),
    1148: (False, 255, ('icu', 'ibm-1148_P100-1997'), {}),
    1149: (False, 255, ('icu', 'ibm-1149_P100-1997'), {}),
    1250: (True, 250, ('py', 'cp1250'), {}),
    1251: (True, 254, ('py', 'cp1251'), {}),
    1252: (True, 250, ('py', 'cp1252'), {}),
    1253: (True, 238, ('py', 'cp1253'), {}),
    1254: (True, 248, ('py', 'cp1254'), {}),
    1255: (True, 232, ('py', 'cp1255'), {}),
    1256: (True, 255, ('py', 'cp1256'), {}),
    1257: (True, 243, ('py', 'cp1257'), {}),
    1258: (True, 246, ('py', 'cp1258'), {}),
    10000: (True, 255, ('py', 'mac_roman'), {0xBD: 0x2126}),
    10004: (True, 255, ('py', 'mac_arabic'),
            merge(run(0xF827, (0xA0, 0xA4), (0xA6, 0xAB), (0xAD, 0xAF), 0xBA, (0xBC, 0xBE), (0xDB, 0xDF),
                      (0xFB, 0xFD)), {0xC0: 0x066D})),
    10005: (True, 254, ('npm', 10005), {}),
    10006: (True, 255, ('py', 'mac_greek'), {0x9C: 0x00AD, 0xAF: 0x0387, 0xFF: 0xF8A0}),
    10007: (True, 255, ('py', 'mac_cyrillic'), {0xA2: 0x00A2, 0xB6: 0x2202, 0xFF: 0x00A4}),
    10010: (True, 255, ('py', 'mac_romanian'),
            {0xAF: 0x015E, 0xBD: 0x2126, 0xBF: 0x015F, 0xDB: 0x00A4, 0xDE: 0x0162, 0xDF: 0x0163}),
    10017: (True, 255, ('glibc', 'MAC-UK'), {}),
    10021: (False, 225, ('custom', 'mac_thai'), {}),
    10029: (True, 255, ('py', 'mac_latin2'), {}),
    10079: (True, 255, ('py', 'mac_iceland'), {0xBD: 0x2126, 0xDB: 0x00A4}),
    10081: (True, 255, ('py', 'mac_turkish'), {0xBD: 0x2126}),
    10082: (True, 255, ('py', 'mac_croatian'), {0xBD: 0x2126, 0xDB: 0x00A4}),
    # The IA5 variants: the glibc charmaps whose national characters are those of the Windows pages.
    20105: (False, 127, ('glibc', 'ISO_646.IRV'), {}),
    20106: (False, 127, ('glibc', 'DIN_66003'), {}),
    20107: (False, 127, ('glibc', 'SEN_850200_C'), {}),
    20108: (False, 127, ('glibc', 'NS_4551-2'), {}),
    20127: (True, 127, ('py', 'ascii'), {}),
    20261: (True, 255, ('custom', 't61'), {}),
    20269: (True, 255, ('custom', 'iso6937'), {}),
    20273: (False, 255, ('py', 'cp273'), {0xBC: 0x00AF}),
    20277: (False, 255, ('icu', 'ibm-277_P100-1995'), {}),
    20278: (False, 255, ('icu', 'ibm-278_P100-1995'), {}),
    20280: (False, 255, ('icu', 'ibm-280_P100-1995'), {}),
    20284: (False, 255, ('icu', 'ibm-284_P100-1995'), {}),
    20285: (False, 255, ('icu', 'ibm-285_P100-1995'), {}),
    20290: (False, 227, ('icu', 'ibm-290_P100-1995'), {}),
    20297: (False, 255, ('icu', 'ibm-297_P100-1995'), {}),
    20420: (False, 247, ('npm', 20420), {}),
    20423: (False, 248, ('npm', 20423), {}),
    20424: (False, 217, ('py', 'cp424'), {0xB3: 0x2022, 0xBC: 0x203E}),
    20838: (False, 250, ('npm', 20838), {}),
    20866: (True, 255, ('py', 'koi8_r'), {}),
    20871: (False, 255, ('icu', 'ibm-871_P100-1995'), {}),
    20880: (False, 255, ('npm', 20880), {}),
    20905: (False, 248, ('npm', 20905), {}),
    20924: (False, 254, ('npm', 20924), {}),
    21025: (False, 255, ('icu', 'ibm-1025_P100-1995'), {}),
    21866: (True, 255, ('py', 'koi8_u'), {0xAE: 0x045E, 0xBE: 0x040E}),
    28591: (True, 255, ('py', 'iso8859_1'), {0x80: 0x20AC}),
    28592: (True, 255, ('py', 'iso8859_2'), {0x80: 0x20AC}),
    28593: (True, 248, ('py', 'iso8859_3'), {0x80: 0x20AC}),
    28594: (True, 255, ('py', 'iso8859_4'), {0x80: 0x20AC}),
    28595: (True, 255, ('py', 'iso8859_5'), {0x80: 0x20AC}),
    28596: (True, 210, ('py', 'iso8859_6'), {0x80: 0x20AC}),
    28597: (True, 251, ('py', 'iso8859_7'), {0x80: None}),
    28598: (True, 219, ('py', 'iso8859_8'), {0x80: 0x20AC}),
    28599: (True, 255, ('py', 'iso8859_9'), {0x80: 0x20AC}),
    28603: (True, 255, ('py', 'iso8859_13'), {}),
    28605: (True, 255, ('py', 'iso8859_15'), {}),
    38598: (True, 255, ('py', 'iso8859_8'),
            merge(run(0xF79C, 0xA1, (0xBF, 0xDE), (0xFB, 0xFF)), {0xAF: 0x203E})),
}

# Encode-only entries that a single-byte blob carries beside the reverse of its decode pairs. Their
# codes lie below 0x80 on ASCII-compatible pages, so the decode side never sees them.
SINGLE_BEST_FIT = {20127: {0x20: 0x00A0}}

# The pages without an exact source; their count differences are reported, not fatal.
APPROXIMATE = {10021, 20261, 20269, 51932}

# Multi-byte pages: page -> (single-byte codes, double-byte codes). 51936 shares 936's blob.
MULTI_COUNTS = {932: (70, 9206), 936: (3, 23940), 949: (3, 17236), 950: (3, 19710),
                51932: (7, 8803), 51949: (3, 8414), 1361: (16, 17252)}

MULTI_PAGES = [932, 936, 949, 950, 1361, 10001, 51932, 51936, 51949]

BUCKETS = {932: (7669, 4919), 936: (7649, 7649), 51936: (7649, 7649), 949: (7669, 7669),
           950: (7649, 7649), 51932: (4919, 4919), 51949: (7669, 7669), 1361: (7669, 7669),
           10001: (4919, 4919)}
SINGLE_ENCODE_BUCKETS, SINGLE_DECODE_BUCKETS = 269, 283

# The Mac Japanese overlay, as documented: units removed, then single- and double-byte entries.
OVERLAY_REMOVE = [0x00A5, 0x2211] + spans((0xF8F0, 0xF8F3))
OVERLAY_SINGLE = [(0xA0, 0x00A0), (0xFD, 0x00A9), (0xFE, 0x2122)]
OVERLAY_DOUBLE = (
    [(0x8540 + i, 0x2460 + i) for i in range(0x14)]
    + [(0x859F + i, 0x2160 + i) for i in range(10)]
    + [(0x85B3 + i, 0x2170 + i) for i in range(10)]
    + [(0x8640, 0x339C), (0x8642, 0x339D), (0x8646, 0x33A1), (0x8648, 0x339E), (0x864A, 0x338E),
       (0x864C, 0x338F), (0x864D, 0x33C4)]
    + [(0x869B, 0x2116), (0x869C, 0x33CD), (0x869D, 0x2121)]
    + [(0x874B, 0x3239), (0x874D, 0x3231), (0x8750, 0x3232)]
    + [(0x8793 + i, 0x32A4 + i) for i in range(5)]
    + [(0x879F, 0x3349), (0x87A0, 0x3322), (0x87A1, 0x334D), (0x87A2, 0x3314), (0x87A7, 0x3303),
       (0x87A8, 0x3336), (0x87A9, 0x3318), (0x87AB, 0x3327), (0x87AC, 0x3351), (0x87AD, 0x334A),
       (0x87AF, 0x3357), (0x87B0, 0x330D), (0x87B2, 0x3323), (0x87B3, 0x3326), (0x87B4, 0x333B),
       (0x87B5, 0x332B)]
    + [(0x87E5, 0x337E), (0x87E6, 0x337D), (0x87E7, 0x337C), (0x87E8, 0x337B)]
    + [(0x8840, 0x222E), (0x8841, 0x221F), (0x8842, 0x22BF)])


class Failures:
    def __init__(self):
        self.items = []
        self.notes = {}  # page -> differences of an approximate page, for the closing report

    def check(self, page, ok, what):
        if ok:
            return
        if page in APPROXIMATE:
            self.notes.setdefault(page, []).append(what)
        else:
            self.items.append('%s: %s' % (page, what))


# --------------------------------------------------------------------------------------------
# Building the single-byte pages
# --------------------------------------------------------------------------------------------


def build_custom(kind, npm):
    """The pages that no source reproduces; each takes its closest source and says what it adds."""
    if kind == 'mac_thai':
        # The npm table of 10021 as it is. Its holes at 0x01 and 0x7F are kept (the other npm pages
        # get 0x01 back): with them the page has exactly the documented 225 bytes and is, as
        # documented, not ASCII-compatible.
        return npm.dec(10021)
    if kind == 't61':
        # The npm table of 20261 holds T.61's non-spacing diacritics 0xC1-0xCF only as the lead
        # bytes of two-byte sequences, which a single-byte table cannot carry. Alone they get the
        # values that the Windows ISO 6937 table (npm 20269) gives to the same diacritic bytes;
        # 0xC9 has none there either and stays unmapped.
        table = npm.dec(20261)
        table = {b: u for b, u in table.items() if 0 < b < 0x100}
        iso = npm.dec(20269)
        for b in range(0xC1, 0xD0):
            if b not in table and b in iso:
                table[b] = iso[b]
        return table
    if kind == 'iso6937':
        # The npm table of 20269, with 0x9E and 0x9F (holes there) taken from glibc's ISO_6937,
        # which gives them the C1 controls like the rest of 0x80-0x9F. 0xC0, 0xC9, 0xDA, 0xDB and
        # 0xE5 have no mapping in either source and stay unmapped.
        table = npm.dec(20269)
        glibc = glibc_single('ISO_6937')
        for b in (0x9E, 0x9F):
            if b not in table and glibc.get(b) == b:
                table[b] = b
        return table
    raise ValueError(kind)


def read_single_source(page, source, npm):
    kind, name = source
    if kind == 'py':
        return python_single(name)
    if kind == 'icu':
        return IcuConverter(name).single()
    if kind == 'glibc':
        return glibc_single(name)
    if kind == 'perl':
        return perl_single(name)
    if kind == 'npm':
        table = npm.dec(name)
        # The npm tables lose byte 0x01 (it comes out as a copy of another entry or a hole);
        # every page read from them has SOH there.
        table[0x01] = 0x0001
        return table
    if kind == 'custom':
        return build_custom(name, npm)
    raise ValueError(kind)


class SinglePage:
    """A single-byte page: its decode pairs (bytes 1-255) and the records of its blob."""

    def __init__(self, page, fails, npm):
        ascii_ok, count, source, diffs = SINGLE[page]
        self.page, self.ascii = page, ascii_ok
        table = {b: u for b, u in read_single_source(page, source, npm).items() if 0 < b < 0x100}
        self.already = [b for b, u in diffs.items() if table.get(b) == u]
        for b, u in diffs.items():
            if u is None:
                table.pop(b, None)
            else:
                table[b] = u
        if ascii_ok:
            # The flag decodes 0x01-0x7F to themselves, whatever the source has there.
            for b in range(1, 0x80):
                table[b] = b
        self.decode = dict(sorted(table.items()))
        best = SINGLE_BEST_FIT.get(page, {})
        records = {}
        for b, u in self.decode.items():
            if not (ascii_ok and b < 0x80):
                records[b] = u
        for b, u in best.items():
            assert ascii_ok and b < 0x80 and b not in records
            records[b] = u
        self.records = sorted(records.items())
        self.doubles = []

        fails.check(page, len(self.decode) == count,
                    'mapped bytes %d, documented %d' % (len(self.decode), count))
        for b, u in diffs.items():
            fails.check(page, self.decode.get(b) == u, 'byte %02X gives %s' % (b, u))
        for b, u in best.items():
            fails.check(page, (b, u) in self.records, 'best-fit record %02X %04X' % (b, u))
        self.count = len(self.decode)

    def table_bytes(self):
        return delta_table(self.ascii, self.records, [])

    def golden(self):
        dec = dict(self.decode)
        enc = {}
        if self.ascii:
            enc.update({u: u for u in range(1, 0x80)})
        for b, u in self.records:
            enc.setdefault(u, b)
        return dec, enc


# --------------------------------------------------------------------------------------------
# Building the multi-byte pages
# --------------------------------------------------------------------------------------------


class MultiPage:
    """A multi-byte page: single-byte records (codes 0x80-0xFF, and encode-only records below
    0x80 that the ASCII-compatible flag hides from decoding) and double-byte records."""

    def __init__(self, page, singles, doubles, fails, extra_single=None):
        self.page = page
        self.ascii = True
        singles = {b: u for b, u in singles.items() if b >= 0x80}
        # In every multi-byte table U+00A0 encodes to a space; 932 also maps U+00A5 to 0x5C.
        singles[0x20] = 0x00A0
        singles.update(extra_single or {})
        self.singles = dict(sorted(singles.items()))
        self.doubles = dict(sorted(doubles.items()))
        self.records = sorted(self.singles.items())
        n1, n2 = MULTI_COUNTS[page]
        fails.check(page, len(self.singles) == n1,
                    'single-byte codes %d, documented %d' % (len(self.singles), n1))
        fails.check(page, len(self.doubles) == n2,
                    'double-byte codes %d, documented %d' % (len(self.doubles), n2))
        # Each decode table is the inverse of its encode pairs: no unit may appear twice.
        units = list(self.singles.values()) + list(self.doubles.values())
        fails.check(page, len(units) == len(set(units)), 'a unit has more than one code')
        fails.check(page, all(0x8100 <= c <= 0xFFFF for c in self.doubles), 'a double-byte code outside 81xx-FFxx')
        self.count = (len(self.singles), len(self.doubles))

    def table_bytes(self):
        return delta_table(True, self.records, sorted(self.doubles.items()))

    def golden(self):
        dec = {b: b for b in range(1, 0x80)}
        dec.update({b: u for b, u in self.singles.items() if b >= 0x80})
        dec.update(self.doubles)
        enc = {u: u for u in range(1, 0x80)}
        for b, u in self.records:
            enc.setdefault(u, b)
        for c, u in sorted(self.doubles.items()):
            enc.setdefault(u, c)
        return dec, enc


def check_notes(page, table, notes, fails):
    for code, u in notes.items():
        fails.check(page, table.get(code) == u,
                    'code %X gives %s, documented %s' % (code, fmt_unit(table.get(code)), fmt_unit(u)))


def fmt_unit(u):
    return 'nothing' if u is None else 'U+%04X' % u


def build_932(fails):
    cnv = IcuConverter('ibm-943_P15A-2003')
    decoded = cnv.double(leads=spans((0x81, 0x9F), (0xE0, 0xFC)), trails=range(0x40, 0xFD))
    doubles = cnv.round_trip(decoded)
    # The duplicates that Windows decodes but never encodes: NEC row 13 copies of JIS X 0208
    # symbols, the NEC-selected IBM extensions and the IBM copies of NEC row 13.
    dropped = sorted(set(decoded) - set(doubles))
    fails.check(932, len(dropped) == 398, 'duplicate codes absent %d, documented 398' % len(dropped))
    fails.check(932, {c >> 8 for c in dropped} <= {0x87, 0xED, 0xEE, 0xFA}, 'duplicates outside rows 87, ED, EE, FA')
    singles = {b: u for b, u in cnv.single().items() if b >= 0x80}
    # ICU leaves 0x80, 0xA0 and 0xFD-0xFF out; Windows maps them.
    singles.update({0x80: 0x0080, 0xA0: 0xF8F0, 0xFD: 0xF8F1, 0xFE: 0xF8F2, 0xFF: 0xF8F3})
    page = MultiPage(932, singles, doubles, fails, extra_single={0x5C: 0x00A5})
    check_notes(932, page.singles, merge(run(0xFF61, (0xA1, 0xDF)), {0x80: 0x0080}, run(0xF8F0, 0xA0, (0xFD, 0xFF)),
                                         {0x20: 0x00A0, 0x5C: 0x00A5}), fails)
    check_notes(932, page.doubles, {0x82A0: 0x3042, 0xFA40: 0x2170, 0xED40: None}, fails)
    return page


def build_icu_cjk(page, name, user_defined_start, notes, restrict=None):
    def build(fails):
        cnv = IcuConverter(name)
        doubles = cnv.round_trip(cnv.double(trails=range(0x40, 0x100)))
        if restrict:
            doubles = {c: u for c, u in doubles.items() if restrict(c)}
        singles = {b: u for b, u in cnv.single().items() if b >= 0x80}
        mp = MultiPage(page, singles, doubles, fails)
        check_notes(page, mp.singles, notes, fails)
        check_notes(page, mp.doubles, {user_defined_start: 0xE000}, fails)
        return mp
    return build


def euc_row_col(c):
    return 0xA1 <= c >> 8 <= 0xFE and 0xA1 <= c & 0xFF <= 0xFE


def build_936(fails):
    page = build_icu_cjk(936, 'windows-936-2000', 0xAAA1, {0x80: 0x20AC, 0xFF: 0xF8F5})(fails)
    # The user-defined areas run on through the Private Use Area: AAA1-AFFE first, row by row.
    area = [c for c in page.doubles if 0xAA <= c >> 8 <= 0xAF and 0xA1 <= c & 0xFF <= 0xFE]
    fails.check(936, [page.doubles[c] for c in area] == list(range(0xE000, 0xE000 + len(area))),
                'AAA1-AFFE are not U+E000 onwards')
    return page


def build_950(fails):
    page = build_icu_cjk(950, 'windows-950-2000', 0xFA40, {0x80: 0x0080, 0xFF: 0xF8F8})(fails)
    check_notes(950, page.doubles, {0xA2CC: None, 0xA2CE: None, 0xA451: 0x5341, 0xA4CA: 0x5345}, fails)
    return page


def build_1361(fails, npm):
    dec, enc = npm.dec(1361), npm.enc(1361)
    pairs = {c: u for c, u in dec.items() if enc.get(u) == c}
    singles = {c: u for c, u in pairs.items() if 0x80 <= c < 0x100}
    doubles = {c: u for c, u in pairs.items() if c >= 0x100}
    page = MultiPage(1361, singles, doubles, fails)
    check_notes(1361, page.singles, merge(same((0x80, 0x83)), run(0xF8EC, (0xD4, 0xD7), 0xDF, (0xFA, 0xFF))), fails)
    return page


def build_51932(fails, npm):
    # Closest source: the npm table of 51932, which is also what ICU's euc-jp-2007 gives for its
    # round-trip two-byte codes. JIS X 0208, the NEC special row (ADxx), the NEC-selected IBM
    # extensions (F9A1-FCFE) and the half-width katakana (8EA1-8EDF); its three-byte codes are left
    # out, as documented. Singles: the source's 0x80, and A0, FD-FF as documented.
    dec, enc = npm.dec(51932), npm.enc(51932)
    pairs = {c: u for c, u in dec.items() if enc.get(u) == c}
    singles = {c: u for c, u in pairs.items() if 0x80 <= c < 0x100}
    singles.update(run(0xF8F0, 0xA0, (0xFD, 0xFF)))
    doubles = {c: u for c, u in pairs.items() if 0x100 <= c < 0x10000}
    icu = IcuConverter('euc-jp-2007')
    icu_doubles = icu.round_trip(icu.double(leads=spans(0x8E, (0xA1, 0xFE)), trails=range(0xA1, 0xFF)))
    if icu_doubles != doubles:
        fails.notes.setdefault(51932, []).append(
            'npm 51932 and ICU euc-jp-2007 differ in %d two-byte codes' % len(set(icu_doubles.items()) ^ set(doubles.items())))
    page = MultiPage(51932, singles, doubles, fails)
    check_notes(51932, page.singles, run(0xF8F0, 0xA0, (0xFD, 0xFF)), fails)
    check_notes(51932, page.doubles, {0xADE2: 0x2116, 0xA4A2: 0x3042, 0x8EB1: 0xFF71}, fails)
    return page


# --------------------------------------------------------------------------------------------
# The 10001 overlay
# --------------------------------------------------------------------------------------------


def overlay_bytes():
    out = bytearray(b'ad')
    for u in OVERLAY_REMOVE:
        out += struct.pack('<H', u)
    out += b'\0\0'
    for b, u in OVERLAY_SINGLE:
        out += struct.pack('<BH', b, u)
    out += b'\0'
    for c, u in OVERLAY_DOUBLE:
        out += struct.pack('>H', c) + struct.pack('<H', u)
    out += b'\0\0'
    return bytes(out)


def golden_10001(p932, fails):
    """The 10001 tables as documented: 932's encode pairs changed by the overlay, and their inverse."""
    _, enc = p932.golden()
    enc = dict(enc)
    for u in OVERLAY_REMOVE:
        enc.pop(u, None)
    for b, u in OVERLAY_SINGLE + OVERLAY_DOUBLE:
        enc[u] = b
    # The decode table is made by swapping every record of the encode table; with no code held by
    # two units the order of that walk cannot matter.
    table_codes = [c for u, c in enc.items() if u >= 0x80 or c >= 0x80]
    fails.check(10001, len(table_codes) == len(set(table_codes)), 'two units share a code after the overlay')
    dec = {b: b for b in range(1, 0x80)}
    for u, c in enc.items():
        if u >= 0x80 and c >= 0x80:
            dec[c] = u
        elif u >= 0x80 and c < 0x80:
            pass  # a best-fit record: shadowed by the ASCII-compatible flag when decoding
    check_notes(10001, dec, merge({0x8540: 0x2460, 0x41: 0x41, 0xFD: 0x00A9, 0xA0: 0x00A0, 0xFE: 0x2122, 0xFF: None,
                                   0x82A0: 0x3042, 0x8782: None}, {c: u for c, u in OVERLAY_DOUBLE}), fails)
    check_notes(10001, enc, merge({0x00A9: 0xFD, 0x00A5: None, 0x2211: None, 0x00A0: 0xA0},
                                  {u: None for u in spans((0xF8F0, 0xF8F3))},
                                  {u: c for c, u in OVERLAY_DOUBLE}), fails)
    return dict(sorted(dec.items())), dict(sorted(enc.items()))


# --------------------------------------------------------------------------------------------
# Blob format
# --------------------------------------------------------------------------------------------


def delta_table(ascii_ok, singles, doubles):
    out = bytearray(b'a' if ascii_ok else b'x')
    out += b'u'
    prev_c = prev_u = 0
    for c, u in singles:
        assert 0 < c - prev_c < 0x100
        out += struct.pack('<BH', c - prev_c, (u - prev_u) & 0xFFFF)
        prev_c, prev_u = c, u
    out += b'\0'
    prev_c = prev_u = 0
    for c, u in doubles:
        assert 0 < c - prev_c < 0x10000
        out += struct.pack('<HH', c - prev_c, (u - prev_u) & 0xFFFF)
        prev_c, prev_u = c, u
    out += b'\0\0'
    return bytes(out)


COMPRESSED_MAGIC = b'\xE1\xA7\x94\xB3'


def blob_text(table, raw=False):
    if raw:
        return 'x' + base64.b64encode(table).decode()
    packed = COMPRESSED_MAGIC + struct.pack('<I', len(table)) + bz2.compress(table, 3)
    return 'c' + base64.b64encode(packed).decode()


def blob_table_bytes(text):
    data = base64.b64decode(text[1:])
    if text[0] == 'x':
        return data
    if data[:4] != COMPRESSED_MAGIC:
        raise ValueError('bad magic')
    return bz2.decompress(data[8:])


# --------------------------------------------------------------------------------------------
# A model of HashConvert, for --check
# --------------------------------------------------------------------------------------------


class HashModel:
    def __init__(self, buckets):
        self.n = buckets
        self.buckets = [[] for _ in range(buckets)]
        self.ascii = False

    def bucket(self, key):
        return int.from_bytes(key[:4], 'little') % self.n

    def insert(self, key, value):
        self.buckets[self.bucket(key)].append((key, value))

    def remove(self, key):
        b = self.bucket(key)
        self.buckets[b] = [r for r in self.buckets[b] if r[0] != key]

    def lookup(self, key):
        for k, v in self.buckets[self.bucket(key)]:
            if k == key:
                return v
        return None

    def records(self):
        for b in self.buckets:
            yield from b

    def invert_into(self, other):
        for k, v in self.records():
            other.insert(v, k)


def load_blob(text, table, encode):
    data = blob_table_bytes(text)
    table.ascii = data[0:1] == b'a'
    body = data[2:]
    if data[1:2] == b'd':
        if encode:
            read_overlay(body, table)
        return
    pos = 0
    code = unit = 0
    while body[pos] != 0:
        dc, du = struct.unpack_from('<BH', body, pos)
        pos += 3
        code, unit = (code + dc) & 0xFF, (unit + du) & 0xFFFF
        put(table, bytes([code]), struct.pack('<H', unit), encode)
    pos += 1
    code = unit = 0
    while True:
        (dc,) = struct.unpack_from('<H', body, pos)
        if dc == 0:
            break
        (du,) = struct.unpack_from('<H', body, pos + 2)
        pos += 4
        code, unit = (code + dc) & 0xFFFF, (unit + du) & 0xFFFF
        put(table, bytes([code >> 8, code & 0xFF]), struct.pack('<H', unit), encode)


def put(table, code, unit, encode):
    if encode:
        table.insert(unit, code)
    else:
        table.insert(code, unit)


def read_overlay(body, table):
    pos = 0
    while True:
        (u,) = struct.unpack_from('<H', body, pos)
        pos += 2
        if u == 0:
            break
        table.remove(struct.pack('<H', u))
    while body[pos] != 0:
        b, u = struct.unpack_from('<BH', body, pos)
        pos += 3
        table.remove(struct.pack('<H', u))
        table.insert(struct.pack('<H', u), bytes([b]))
    pos += 1
    while body[pos] != 0 or body[pos + 1] != 0:
        code = body[pos:pos + 2]
        (u,) = struct.unpack_from('<H', body, pos + 2)
        pos += 4
        table.remove(struct.pack('<H', u))
        table.insert(struct.pack('<H', u), code)


def model_maps(page, blobs, overlay):
    """Decode and encode maps of a page as the loader builds them from the blob texts."""
    def enc_map(table):
        enc = {}
        for u in range(1, 0x10000):
            if table.ascii and u < 0x80:
                enc[u] = u
                continue
            v = table.lookup(struct.pack('<H', u))
            if v is not None:
                enc[u] = int.from_bytes(v, 'big')
        return enc

    if page not in MULTI_PAGES:
        enc_t = HashModel(SINGLE_ENCODE_BUCKETS)
        load_blob(blobs[page], enc_t, True)
        tmp = HashModel(SINGLE_DECODE_BUCKETS)
        load_blob(blobs[page], tmp, False)
        dec = {}
        for b in range(1, 256):
            if tmp.ascii and b < 0x80:
                dec[b] = b
            else:
                v = tmp.lookup(bytes([b]))
                if v is not None and len(v) == 2 and v != b'\0\0':
                    dec[b] = struct.unpack('<H', v)[0]
        return dec, enc_map(enc_t)

    ebuckets, dbuckets = BUCKETS[page]
    enc_t = HashModel(ebuckets)
    if page == 10001:
        load_blob(blobs[932], enc_t, True)
        load_blob(overlay, enc_t, True)
        dec_t = HashModel(dbuckets)
        enc_t.invert_into(dec_t)
        dec_t.ascii = enc_t.ascii
    else:
        load_blob(blobs[page], enc_t, True)
        dec_t = HashModel(dbuckets)
        load_blob(blobs[page], dec_t, False)
    dec = {}
    for b in range(1, 256):
        if dec_t.ascii and b < 0x80:
            dec[b] = b
        elif (v := dec_t.lookup(bytes([b]))) is not None:
            dec[b] = struct.unpack('<H', v)[0]
    for c in range(0x100, 0x10000):
        if (v := dec_t.lookup(bytes([c >> 8, c & 0xFF]))) is not None:
            dec[c] = struct.unpack('<H', v)[0]
    return dec, enc_map(enc_t)


# --------------------------------------------------------------------------------------------
# Output
# --------------------------------------------------------------------------------------------

PIECE_CHARS = 4000
LINE_CHARS = 100


def table_pages():
    return sorted(list(SINGLE) + MULTI_PAGES)


def blob_name(page):
    return 'kBlob%d' % page


def cpp_pieces(text):
    pieces = [text[i:i + PIECE_CHARS] for i in range(0, len(text), PIECE_CHARS)]
    out = []
    for piece in pieces:
        lines = ['    "%s"' % piece[i:i + LINE_CHARS] for i in range(0, len(piece), LINE_CHARS)]
        out.append('\n'.join(lines))
    return out


def write_cpp(path, blobs, overlay):
    out = io.StringIO()
    w = out.write
    w('// CodePageBlobData.cpp: generated by tools/gen_codepages.py; do not edit.\n')
    w('//\n')
    w('// The built-in mapping blobs of the table pages (see CodePageBlobs.h): a storage marker, then\n')
    w('// base64 of a compressed buffer (\'c\') or of the raw table bytes (\'x\'), split into pieces that\n')
    w('// the loader appends in order. 936 and 51936 share one blob; 10001 is the 932 blob followed by\n')
    w('// the overlay blob.\n')
    w('#include "charset/CodePageBlobs.h"\n\n')
    w('#include <algorithm>\n#include <iterator>\n\n')
    w('namespace {\n\n')
    counts = {}
    for page in sorted(blobs):
        pieces = cpp_pieces(blobs[page])
        counts[page] = len(pieces)
        w('const char* const %s[] = {\n' % blob_name(page))
        w(',\n'.join(pieces))
        w(',\n};\n\n')
    pieces = cpp_pieces(overlay)
    w('const char* const kBlob10001Overlay[] = {\n%s,\n};\n\n' % ',\n'.join(pieces))
    w('// Sorted by page, for the binary search in findMappingBlob.\n')
    w('const MappingBlob kBlobs[] = {\n')
    for page in sorted(blobs):
        w('    {%d, %s, %d},\n' % (page, blob_name(page), counts[page]))
    w('};\n\n')
    w('const MappingBlob kOverlay = {10001, kBlob10001Overlay, %d};\n\n' % len(pieces))
    pages = table_pages()
    w('const int kTablePages[] = {\n')
    write_rows(w, ['%d,' % p for p in pages], 12)
    w('};\n\n')
    w('}  // namespace\n\n')
    w('const MappingBlob* findMappingBlob(int codePage) {\n')
    w('    if (codePage == 51936)\n')
    w('        codePage = 936;\n')
    w('    const MappingBlob* it = std::lower_bound(std::begin(kBlobs), std::end(kBlobs), codePage,\n')
    w('        [](const MappingBlob& blob, int page) { return blob.codePage < page; });\n')
    w('    return it != std::end(kBlobs) && it->codePage == codePage ? it : nullptr;\n')
    w('}\n\n')
    w('const MappingBlob& macJapaneseOverlayBlob() {\n    return kOverlay;\n}\n\n')
    w('const int* tablePages(int* count) {\n')
    w('    if (count)\n        *count = static_cast<int>(std::size(kTablePages));\n')
    w('    return kTablePages;\n}\n')
    write_if_changed(path, out.getvalue().encode())


LETTER_BASES = os.path.join('markup', 'LetterBaseData.cpp')


def letter_bases():
    """(letter, base) for every letter of the BMP with a canonical decomposition, the base being the
    first character of its full decomposition. unicodedata lists no decomposition for the Hangul
    syllables (theirs is arithmetic, into jamo that no counting page holds), so they are not here."""
    pairs = []
    for code in range(0x10000):
        ch = chr(code)
        decomposition = unicodedata.decomposition(ch)
        if unicodedata.category(ch)[0] != 'L' or not decomposition or decomposition.startswith('<'):
            continue
        pairs.append((code, ord(unicodedata.normalize('NFD', ch)[0])))
    return pairs


def letter_bases_cpp():
    out = io.StringIO()
    w = out.write
    w('// LetterBaseData.cpp: generated by tools/gen_codepages.py; do not edit.\n')
    w('//\n')
    w('// The base letter of every letter of the BMP that has a canonical decomposition: the first\n')
    w('// character of its full decomposition, from Python\'s unicodedata (Unicode %s). The Hangul\n'
      % unicodedata.unidata_version)
    w('// syllables, which decompose by arithmetic into jamo, are not listed.\n')
    w('#include "markup/LetterBases.h"\n\n')
    w('#include <algorithm>\n#include <iterator>\n\n')
    w('namespace {\n\n')
    # A few compatibility ideographs of the BMP decompose to ideographs beyond it.
    w('struct LetterBase {\n    uint16_t letter;\n    uint32_t base;\n};\n\n')
    w('// Sorted by letter, for the binary search in canonicalBaseLetter.\n')
    w('const LetterBase kLetterBases[] = {\n')
    pairs = ['{0x%04X, 0x%04X},' % pair for pair in letter_bases()]
    write_rows(w, pairs, 6)
    w('};\n\n')
    w('}  // namespace\n\n')
    w('uint32_t canonicalBaseLetter(uint32_t codePoint) {\n')
    w('    const LetterBase* it = std::lower_bound(std::begin(kLetterBases), std::end(kLetterBases), codePoint,\n')
    w('        [](const LetterBase& entry, uint32_t letter) { return entry.letter < letter; });\n')
    w('    return it != std::end(kLetterBases) && it->letter == codePoint ? it->base : codePoint;\n')
    w('}\n')
    return out.getvalue()


CHARACTER_CLASSES = os.path.join('markup', 'CharacterClassData.cpp')

# Blocks, and parts of blocks, whose characters are signs (punctuation, symbols, spaces, controls,
# private use) or combining marks whatever their general category says: the modifier letters
# U+02B9-U+02FF among the signs, say, so that an apostrophe written as U+02BC ends no page's chance
# to count its words. The letters that stand among the Latin-1 signs (ª µ º) are cut out.
SIGN_BLOCKS = [
    (0x0000, 0x002F), (0x003A, 0x0040), (0x005B, 0x0060), (0x007B, 0x00A9), (0x00AB, 0x00B4),
    (0x00B6, 0x00B9), (0x00BB, 0x00BF), (0x00D7, 0x00D7), (0x00F7, 0x00F7), (0x02B9, 0x02FF),
    (0x0374, 0x0375), (0x037E, 0x037E), (0x0384, 0x0385), (0x0387, 0x0387), (0x0482, 0x0482),
    (0x055A, 0x055F), (0x0589, 0x058A), (0x05BE, 0x05BE), (0x05C0, 0x05C0), (0x05C3, 0x05C3),
    (0x05F3, 0x05F4), (0x060C, 0x060D), (0x061B, 0x061F), (0x066A, 0x066D), (0x06D4, 0x06D4),
    (0x0E3F, 0x0E3F), (0x2000, 0x20CF), (0x2100, 0x214F), (0x2190, 0x2BFF), (0x2E00, 0x2E7F),
    (0x3000, 0x3004), (0x3008, 0x3020), (0x3030, 0x3030), (0xD800, 0xF8FF), (0xFE10, 0xFE1F),
    (0xFE30, 0xFE6F), (0xFEFF, 0xFEFF), (0xFF00, 0xFF0F), (0xFF1A, 0xFF20), (0xFF3B, 0xFF40),
    (0xFF5B, 0xFF65), (0xFFE0, 0xFFFF), (0x1F000, 0x1FAFF), (0xE0000, 0x10FFFF),
]
MARK_BLOCKS = [
    (0x0300, 0x036F), (0x0483, 0x0489), (0x0591, 0x05BD), (0x0610, 0x061A), (0x064B, 0x065F),
    (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0x20D0, 0x20FF), (0xFE00, 0xFE0F), (0xFE20, 0xFE2F),
]
# The blocks of Latin (with IPA, the modifier letters and the phonetic extensions), Greek and
# Cyrillic in the BMP, with the Latin ligatures and the fullwidth Latin letters. The combining
# Cyrillic letters (U+2DE0-U+2DFF) are left to the other scripts: they follow letters, like marks.
PAGE_SCRIPT_BLOCKS = [
    (0x0041, 0x02B8), (0x0370, 0x052F), (0x1C80, 0x1C8F), (0x1D00, 0x1DBF), (0x1E00, 0x1FFF),
    (0x2C60, 0x2C7F), (0xA640, 0xA69F), (0xA720, 0xA7FF), (0xAB30, 0xAB6F), (0xFB00, 0xFB06),
    (0xFF21, 0xFF5A),
]
# The classes, as markup/CharacterClasses.h numbers them.
OTHER_LETTER, PAGE_SCRIPT_LETTER, MARK, SIGN = range(4)
CLASS_BLOCK = 256  # code points per block of the second stage


def in_blocks(blocks, code):
    return any(first <= code <= last for first, last in blocks)


def character_class(code):
    """A block list decides first; after it the general category: punctuation, symbols, separators
    and others (unassigned code points among them) are signs, marks are marks, and everything else
    (letters, digits, other numbers) is a letter. ASCII letters and digits are letters, the rest of
    ASCII signs."""
    if code < 0x80:
        return (PAGE_SCRIPT_LETTER if chr(code).isalpha() else OTHER_LETTER) if chr(code).isalnum() else SIGN
    if in_blocks(MARK_BLOCKS, code):
        return MARK
    if in_blocks(SIGN_BLOCKS, code):
        return SIGN
    category = unicodedata.category(chr(code))
    if category[0] in 'PSZC':
        return SIGN
    if category[0] == 'M':
        return MARK
    return PAGE_SCRIPT_LETTER if in_blocks(PAGE_SCRIPT_BLOCKS, code) else OTHER_LETTER


def character_class_tables():
    """The two stages: for each block of CLASS_BLOCK code points the number of its distinct packed
    block (four classes a byte, the lowest bits first), and the packed blocks in order of first use."""
    index, blocks, numbers = [], [], {}
    for start in range(0, 0x110000, CLASS_BLOCK):
        packed = bytearray(CLASS_BLOCK // 4)
        for offset in range(CLASS_BLOCK):
            packed[offset // 4] |= character_class(start + offset) << (2 * (offset % 4))
        packed = bytes(packed)
        if packed not in numbers:
            numbers[packed] = len(blocks)
            blocks.append(packed)
        index.append(numbers[packed])
    return index, blocks


def character_classes_cpp():
    index, blocks = character_class_tables()
    out = io.StringIO()
    w = out.write
    w('// CharacterClassData.cpp: generated by tools/gen_codepages.py; do not edit.\n')
    w('//\n')
    w('// The class of every code point (markup/CharacterClasses.h): the block lists of the generator,\n')
    w('// then the general category from Python\'s unicodedata (Unicode %s). Two stages: the number of\n'
      % unicodedata.unidata_version)
    w('// the packed block of each run of %d code points, and the packed blocks, four classes a byte\n' % CLASS_BLOCK)
    w('// with the lowest bits first.\n')
    w('#include "markup/CharacterClasses.h"\n\n')
    w('namespace {\n\n')
    w('constexpr uint32_t kBlockSize = %d;\n' % CLASS_BLOCK)
    w('constexpr uint32_t kEnd = 0x110000;\n\n')
    w('const %s kBlockOf[kEnd / kBlockSize] = {\n' % ('uint8_t' if len(blocks) <= 256 else 'uint16_t'))
    numbers = ['%d,' % n for n in index]
    write_rows(w, numbers, 24)
    w('};\n\n')
    w('const uint8_t kBlocks[%d][kBlockSize / 4] = {\n' % len(blocks))
    for block in blocks:
        w('    {\n')
        write_rows(w, ['0x%02X,' % b for b in block], 16, indent='        ')
        w('    },\n')
    w('};\n\n')
    w('}  // namespace\n\n')
    w('CharacterClass characterClass(uint32_t codePoint) {\n')
    w('    if (codePoint >= kEnd) return CharacterClass::Sign;\n')
    w('    const uint8_t packed = kBlocks[kBlockOf[codePoint / kBlockSize]][codePoint % kBlockSize / 4];\n')
    w('    return static_cast<CharacterClass>(packed >> (2 * (codePoint % 4)) & 3);\n')
    w('}\n')
    return out.getvalue()


def write_rows(w, items, per_row, indent='    '):
    """The items of a C++ initialiser list, `per_row` to a line."""
    for i in range(0, len(items), per_row):
        w(indent + ' '.join(items[i:i + per_row]) + '\n')


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'wb') as f:
        f.write(data)
    os.replace(tmp, path)


def golden_text(page, dec, enc):
    lines = ['# %d: decode pairs (D code unit) and encode pairs (E unit code) of the built tables, in hex;'
             ' byte 0 and U+0000 convert by the legs\' own rule and are not listed' % page]
    for c, u in sorted(dec.items()):
        lines.append('D %s %04X' % ('%02X' % c if c < 0x100 else '%04X' % c, u))
    for u, c in sorted(enc.items()):
        lines.append('E %04X %s' % (u, '%02X' % c if c < 0x100 else '%04X' % c))
    return '\n'.join(lines) + '\n'


def write_golden(path, text):
    buf = io.BytesIO()
    with gzip.GzipFile(filename='', mode='wb', fileobj=buf, mtime=0, compresslevel=9) as g:
        g.write(text.encode())
    write_if_changed(path, buf.getvalue())


def read_golden(path):
    dec, enc = {}, {}
    with gzip.open(path, 'rt') as f:
        for line in f:
            if line.startswith('#'):
                continue
            kind, a, b = line.split()
            (dec if kind == 'D' else enc)[int(a, 16)] = int(b, 16)
    return dec, enc


def parse_cpp(path):
    """Blob texts by page, and the overlay text, as the compiler would see them."""
    with open(path) as f:
        src = f.read()
    arrays = {}
    for m in re.finditer(r'const char\* const (\w+)\[\] = \{(.*?)\};', src, re.S):
        pieces, cur = [], None
        for tok in re.finditer(r'"([^"]*)"|(,)', m.group(2)):
            if tok.group(2):
                pieces.append(cur)
                cur = None
            else:
                cur = (cur or '') + tok.group(1)
        if cur is not None:
            pieces.append(cur)
        arrays[m.group(1)] = pieces
    blobs = {}
    table = re.search(r'const MappingBlob kBlobs\[\] = \{(.*?)\};', src, re.S).group(1)
    for m in re.finditer(r'\{(\d+), (\w+), (\d+)\}', table):
        pieces = arrays[m.group(2)]
        if len(pieces) != int(m.group(3)):
            raise SystemExit('piece count of %s is wrong' % m.group(1))
        blobs[int(m.group(1))] = ''.join(pieces)
    m = re.search(r'const MappingBlob kOverlay = \{10001, (\w+), (\d+)\};', src)
    overlay = arrays[m.group(1)]
    if len(overlay) != int(m.group(2)):
        raise SystemExit('piece count of the overlay is wrong')
    return blobs, ''.join(overlay)


def check(root):
    blobs, overlay = parse_cpp(os.path.join(root, 'charset', 'CodePageBlobData.cpp'))
    bad = 0
    for page in table_pages():
        golden = read_golden(os.path.join(root, 'charset', 'tests', 'golden', '%d.txt.gz' % page))
        got = model_maps(936 if page == 51936 else page, blobs, overlay)
        for name, g, m in (('decode', golden[0], got[0]), ('encode', golden[1], got[1])):
            if g != m:
                bad += 1
                diff = sorted(set(g.items()) ^ set(m.items()))[:5]
                print('%d: %s differs from the golden file (%d pairs), e.g. %s'
                      % (page, name, len(set(g.items()) ^ set(m.items())), diff))
    markers = {p: t[0] for p, t in blobs.items()}
    if any(m != ('x' if p == 20127 else 'c') for p, m in markers.items()):
        bad += 1
        print('storage markers are wrong')
    for path, make in ((LETTER_BASES, letter_bases_cpp), (CHARACTER_CLASSES, character_classes_cpp)):
        with open(os.path.join(root, path)) as f:
            if f.read() != make():
                bad += 1
                print('%s differs from what unicodedata gives' % path)
    print('checked %d pages, the letter bases and the character classes: %s'
          % (len(table_pages()), 'all match' if not bad else '%d mismatches' % bad))
    return 1 if bad else 0


# --------------------------------------------------------------------------------------------
# Main
# --------------------------------------------------------------------------------------------


def generate(root, module_dir):
    fails = Failures()
    npm = NpmCodepage(module_dir)
    npm.load([p for p, (_, _, src, _) in SINGLE.items() if src[0] == 'npm'] + [1361, 51932, 10021, 20261, 20269])

    singles = {page: SinglePage(page, fails, npm) for page in SINGLE}
    multi = {
        932: build_932(fails),
        936: build_936(fails),
        949: build_icu_cjk(949, 'windows-949-2000', 0xC9A1, {0x80: 0x0080, 0xFF: 0xF8F7})(fails),
        950: build_950(fails),
        51949: build_icu_cjk(51949, 'windows-949-2000', 0xC9A1, {0x80: 0x0080, 0xFF: 0xF8F7},
                             restrict=euc_row_col)(fails),
        1361: build_1361(fails, npm),
        51932: build_51932(fails, npm),
    }

    pages = dict(singles)
    pages.update(multi)
    blobs = {p: blob_text(pg.table_bytes(), raw=(p == 20127)) for p, pg in pages.items()}
    overlay = blob_text(overlay_bytes())

    goldens = {p: pg.golden() for p, pg in pages.items()}
    goldens[51936] = goldens[936]
    goldens[10001] = golden_10001(multi[932], fails)

    print('page   kind    counts')
    for p in table_pages():
        if p in singles:
            print('%-6d single  %d mapped bytes (documented %d)%s' % (
                p, singles[p].count, SINGLE[p][1],
                '; differences already in the source: ' + ' '.join('%02X' % b for b in singles[p].already)
                if singles[p].already else ''))
        elif p in multi:
            print('%-6d multi   %d single-byte, %d double-byte codes (documented %d, %d)'
                  % ((p,) + multi[p].count + MULTI_COUNTS[p]))
    for page, notes in sorted(fails.notes.items()):
        print('%d has no exact source: %s' % (page, '; '.join(notes)))
    if fails.items:
        print('\n'.join(['FAILED:'] + fails.items), file=sys.stderr)
        return 1

    write_cpp(os.path.join(root, 'charset', 'CodePageBlobData.cpp'), blobs, overlay)
    gdir = os.path.join(root, 'charset', 'tests', 'golden')
    os.makedirs(gdir, exist_ok=True)
    for p in table_pages():
        write_golden(os.path.join(gdir, '%d.txt.gz' % p), golden_text(p, *goldens[p]))
    write_if_changed(os.path.join(root, LETTER_BASES), letter_bases_cpp().encode())
    write_if_changed(os.path.join(root, CHARACTER_CLASSES), character_classes_cpp().encode())
    print('wrote charset/CodePageBlobData.cpp, %d golden files, %s and %s'
          % (len(table_pages()), LETTER_BASES, CHARACTER_CLASSES))
    return check(root)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--root', default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    help='the source tree (default: the one holding this script)')
    ap.add_argument('--codepage-module', default='/tmp/cpsrc/node_modules/codepage',
                    help='where `npm install codepage` put the package')
    ap.add_argument('--check', action='store_true', help='only compare the committed blobs with the golden files')
    args = ap.parse_args()
    sys.exit(check(args.root) if args.check else generate(args.root, args.codepage_module))


if __name__ == '__main__':
    main()
