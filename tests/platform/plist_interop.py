#!/usr/bin/env python3
"""Property lists through Python's plistlib, for tests/platform/PropertyListInteropTest.cpp.

  plist_interop.py write DIR     writes each generated value as DIR/py-N.xml and DIR/py-N.bin
  plist_interop.py check DIR     reads DIR/ours-py-N.xml and .bin (the test's rewrites of
                                 py-N) and compares them with value N
  plist_interop.py rewrite DIR   reads every DIR/cpp-N.xml and .bin (values the test made)
                                 and writes each back as DIR/cpp-N.py.xml and .py.bin

Exit status 0 when everything was read and compared equal; the differences go to stderr.
"""

import datetime
import math
import os
import plistlib
import random
import struct
import sys

REFERENCE = datetime.datetime(2001, 1, 1)


def text(rng, n):
    """n characters of every plane, none that XML 1.0 cannot carry, no carriage return
    (plistlib writes one as a line feed)."""
    out = []
    while len(out) < n:
        c = rng.choice([rng.randrange(0x20, 0x7F), rng.randrange(0xA0, 0xD800), rng.randrange(0xE000, 0xFFFE),
                        rng.randrange(0x10000, 0x110000), ord(rng.choice('\t\n<>&"\''))])
        out.append(chr(c))
    return ''.join(out)


def real(rng):
    while True:
        d = struct.unpack('<d', struct.pack('<Q', rng.getrandbits(64)))[0]
        if not math.isnan(d):
            return d


def date(rng):
    seconds = rng.randrange(int((datetime.datetime(1, 1, 1) - REFERENCE).total_seconds()),
                            int((datetime.datetime(9999, 12, 31, 23, 59, 59) - REFERENCE).total_seconds()))
    return REFERENCE + datetime.timedelta(seconds=seconds)


def leaf(rng):
    kind = rng.randrange(7)
    if kind == 0:
        return rng.choice([0, 1, -1, 2**63 - 1, -2**63, 2**64 - 1, 2**63, 255, 256, 65535, 65536, 2**32,
                           rng.randrange(-2**63, 2**64)])
    if kind == 1:
        return rng.choice([-0.0, 5e-324, 1.7976931348623157e308, math.inf, -math.inf, 0.1, 1 / 3, real(rng)])
    if kind == 2:
        return rng.random() < 0.5
    if kind == 3:
        return text(rng, rng.randrange(0, 40))
    if kind == 4:
        return bytes(rng.getrandbits(8) for _ in range(rng.randrange(0, 300)))
    if kind == 5:
        return date(rng)
    return rng.choice(['', 'plain', '\U0001F4F7 caf\u00e9'])


def tree(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        return leaf(rng)
    if rng.random() < 0.5:
        return [tree(rng, depth - 1) for _ in range(rng.randrange(0, 6))]
    return {text(rng, rng.randrange(0, 12)): tree(rng, depth - 1) for _ in range(rng.randrange(0, 6))}


def values():
    """The values to write. No 0.0 beside -0.0: plistlib's binary writer, which writes
    equal values once, takes them for one."""
    rng = random.Random(52)
    out = [
        {'ints': [0, 1, -1, 2**63 - 1, -2**63, 2**64 - 1, 2**63, 2**32 - 1, 2**32]},
        {'reals': [-0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, math.inf, -math.inf]},
        {'dates': [datetime.datetime(1, 1, 1), datetime.datetime(1970, 1, 1), datetime.datetime(2001, 1, 1),
                   datetime.datetime(9999, 12, 31, 23, 59, 59), datetime.datetime(1600, 2, 29, 12, 30, 1)]},
        {'texts': ['', '\U0001F4F7\U00010000\U0010FFFD', '<&>"\'', '\t\n', 'caf\u00e9 \u65e5\u672c']},
    ]
    deep = 'bottom'
    for _ in range(300):
        deep = [deep]
    out.append(deep)
    out.append(list(range(20000)))
    out.append({'k%05d' % i: i for i in range(5000)})
    out.append([bytes(range(256)) * 40, b''])
    for _ in range(60):
        out.append(tree(rng, 6))
    return out


def same(a, b, where='value'):
    """The first difference between a and b, kinds included (True is not 1, -0.0 is not 0.0)."""
    if type(a) is not type(b):
        return '%s: %r against %r' % (where, type(a).__name__, type(b).__name__)
    if isinstance(a, float):
        if a != b or math.copysign(1, a) != math.copysign(1, b):
            return '%s: %r against %r' % (where, a, b)
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return '%s: %d members against %d' % (where, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            d = same(x, y, '%s[%d]' % (where, i))
            if d:
                return d
        return None
    if isinstance(a, dict):
        if set(a) != set(b):
            return '%s: keys %r against %r' % (where, sorted(set(a) ^ set(b))[:3], '...')
        for k in a:
            d = same(a[k], b[k], '%s[%r]' % (where, k))
            if d:
                return d
        return None
    return None if a == b else '%s: %r against %r' % (where, a, b)


def load(path):
    with open(path, 'rb') as f:
        return plistlib.load(f)


def main():
    command, folder = sys.argv[1], sys.argv[2]
    failures = 0
    if command == 'write':
        for n, v in enumerate(values()):
            for fmt, ext in ((plistlib.FMT_XML, 'xml'), (plistlib.FMT_BINARY, 'bin')):
                with open(os.path.join(folder, 'py-%d.%s' % (n, ext)), 'wb') as f:
                    plistlib.dump(v, f, fmt=fmt, sort_keys=True)
    elif command == 'check':
        for n, v in enumerate(values()):
            for ext in ('xml', 'bin'):
                path = os.path.join(folder, 'ours-py-%d.%s' % (n, ext))
                try:
                    d = same(v, load(path))
                except Exception as e:  # a file plistlib refuses
                    d = 'refused: %s' % e
                if d:
                    failures += 1
                    print('%s: %s' % (os.path.basename(path), d), file=sys.stderr)
    elif command == 'rewrite':
        for name in sorted(os.listdir(folder)):
            if not name.startswith('cpp-') or name.count('.') != 1:
                continue
            stem, ext = name.split('.')
            try:
                v = load(os.path.join(folder, name))
                fmt = plistlib.FMT_XML if ext == 'xml' else plistlib.FMT_BINARY
                with open(os.path.join(folder, '%s.py.%s' % (stem, ext)), 'wb') as f:
                    plistlib.dump(v, f, fmt=fmt)
            except Exception as e:
                failures += 1
                print('%s: refused: %s' % (name, e), file=sys.stderr)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
