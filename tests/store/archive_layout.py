#!/usr/bin/env python3
"""Keyed archives in the platform's layout, for tests/store/ArchiveLayoutTest.cpp.

  archive_layout.py write DIR   writes archives made here as DIR/<case>.archive
  archive_layout.py check DIR   reads every DIR/ours-*.bin (archives the test made) with plistlib
                                and checks the public layout and the binary trailer

Exit status 0 when all is well; what is wrong goes to stderr.
"""

import os
import plistlib
import struct
import sys

UID = plistlib.UID


class Archive:
    """$objects as the platform lays them out: "$null" first, an object before the class
    entry it refers to, each class entry once."""

    def __init__(self):
        self.objects = ['$null']
        self.classes = {}

    def add(self, entry):
        self.objects.append(entry)
        return UID(len(self.objects) - 1)

    def obj(self, chain, **entries):
        at = len(self.objects)
        self.objects.append(None)
        d = {k.replace('_', '.'): v for k, v in entries.items()}
        d['$class'] = self.cls(chain)
        self.objects[at] = d
        return UID(at)

    def cls(self, chain):
        if chain[0] not in self.classes:
            self.classes[chain[0]] = self.add({'$classname': chain[0], '$classes': list(chain)})
        return self.classes[chain[0]]

    def bytes(self, root):
        return plistlib.dumps({'$archiver': 'NSKeyedArchiver', '$version': 100000, '$top': {'root': root},
                               '$objects': self.objects}, fmt=plistlib.FMT_BINARY)


MUTABLE_ARRAY = ['NSMutableArray', 'NSArray', 'NSObject']
MUTABLE_DICT = ['NSMutableDictionary', 'NSDictionary', 'NSObject']
# The stored form of the row-id list {1, 2}: version, block count, count, then the block.
LIST_1_2 = bytes([0x01, 0x02, 0x01, 0x00, 0x02, 0x07] + [0x01] * 31)


def collections():
    a = Archive()
    root_at = len(a.objects)
    a.objects.append(None)  # the root comes first, its members after it
    shared = a.obj(['NSDictionary', 'NSObject'], NS_keys=[a.add('k')], NS_objects=[a.add(3.25)])
    keys, values = [], []

    def put(key, value):
        keys.append(a.add(key))
        values.append(value)

    put('list', a.obj(MUTABLE_ARRAY, NS_objects=[a.add('a'), a.add(1), a.add(2.5), a.add(True), shared, shared]))
    put('when', a.obj(['NSDate', 'NSObject'], NS_time=86400.5))
    put('blob', a.obj(['NSMutableData', 'NSData', 'NSObject'], NS_data=b'\x09\x08'))
    put('name', a.obj(['NSMutableString', 'NSString', 'NSObject'], NS_string='Bob'))
    put('nothing', a.obj(['NSNull', 'NSObject']))
    put('uuid', a.obj(['NSUUID', 'NSObject'], NS_uuidbytes=bytes.fromhex('E621E1F8C36C495A93FC0C247A3E6E5F')))
    put('url', a.obj(['NSURL', 'NSObject'], NS_base=UID(0), NS_relative=a.add('file:///Pictures/a%20b.jpg')))
    put('nulltext', a.add('$null'))
    put('set', a.obj(['NSMutableSet', 'NSSet', 'NSObject'], NS_objects=[a.add('x'), a.add(-7)]))
    put('shared', shared)
    a.objects[root_at] = {'$class': a.cls(MUTABLE_DICT), 'NS.keys': keys, 'NS.objects': values}
    return a.bytes(UID(root_at))


def wide():
    """70,000 members: references of one, two and four bytes."""
    a = Archive()
    root_at = len(a.objects)
    a.objects.append(None)
    members = [a.add('s%d' % i) for i in range(70000)]
    a.objects[root_at] = {'$class': a.cls(['NSArray', 'NSObject']), 'NS.objects': members}
    return a.bytes(UID(root_at))


def rid_list(name):
    a = Archive()
    return a.bytes(a.obj([name, 'NSObject'], data=a.add(LIST_1_2)))


def locked_list():
    a = Archive()
    return a.bytes(a.obj(['JVMB_QUILLA_VxLockedRidList', 'JVMB_QUILLA_VxRidList', 'NSObject'], data=LIST_1_2))


def old_rid_list():
    """The older form: the count and archived blocks, whose words are numbers."""
    a = Archive()
    words = [a.add(6)] + [a.add(0)] * 31  # ids 1 and 2
    block = a.obj(['VxRidArray', 'NSObject'], startOffset=0, count=2, array=a.obj(['NSArray', 'NSObject'],
                                                                                      NS_objects=words))
    return a.bytes(a.obj(['VxRidList', 'NSObject'], count=2, array=a.obj(['NSArray', 'NSObject'],
                                                                          NS_objects=[block])))


def address(name):
    a = Archive()
    return a.bytes(a.obj([name, 'NSObject'], databaseUuid=a.add('DB-UUID'), modelId=a.add(42)))


def unknown_member():
    a = Archive()
    root_at = len(a.objects)
    a.objects.append(None)
    shape = a.obj(['PhotoShape', 'NSObject'], points=[a.add(1.5)])
    a.objects[root_at] = {'$class': a.cls(['NSArray', 'NSObject']), 'NS.objects': [a.add('kept'), shape]}
    return a.bytes(UID(root_at))


CASES = {
    'collections': collections,
    'wide': wide,
    'ridlist-built': lambda: rid_list('JVMB_QUILLA_VxRidList'),
    'ridlist-plain': lambda: rid_list('VxRidList'),
    'ridlist-locked': locked_list,
    'ridlist-old': old_rid_list,
    'address-built': lambda: address('JVMB_QUILLA_VxAddress'),
    'address-plain': lambda: address('VxAddress'),
    'unknown-member': unknown_member,
}


def layout_problems(data):
    """What in an archive departs from the platform's layout or the strict trailer rules."""
    out = []
    offset_size, ref_size, count, top, table = struct.unpack('>6xBBQQQ', data[-32:])
    if ref_size < 8 and 1 << (8 * ref_size) <= count:
        out.append('references of %d bytes for %d objects' % (ref_size, count))
    if offset_size < 8 and 1 << (8 * offset_size) <= table:
        out.append('offsets of %d bytes for a table at %d' % (offset_size, table))
    a = plistlib.loads(data)
    if set(a) != {'$archiver', '$version', '$top', '$objects'}:
        out.append('top-level keys %r' % sorted(a))
    if a.get('$archiver') != 'NSKeyedArchiver' or a.get('$version') != 100000:
        out.append('archiver %r version %r' % (a.get('$archiver'), a.get('$version')))
    objects = a.get('$objects', [])
    if not objects or objects[0] != '$null':
        out.append('$objects does not begin with "$null"')
    if not isinstance(a.get('$top', {}).get('root'), UID):
        out.append('$top has no root reference')

    def refs(v):
        if isinstance(v, UID):
            yield v.data
        elif isinstance(v, list):
            for x in v:
                yield from refs(x)
        elif isinstance(v, dict):
            for x in v.values():
                yield from refs(x)

    for i, o in enumerate(objects):
        if any(r >= len(objects) for r in refs(o)):
            out.append('object %d refers beyond $objects' % i)
        if isinstance(o, dict) and '$classname' not in o:
            c = o.get('$class')
            entry = objects[c.data] if isinstance(c, UID) and c.data < len(objects) else None
            if not (isinstance(entry, dict) and isinstance(entry.get('$classname'), str) and
                    isinstance(entry.get('$classes'), list) and entry['$classes'][:1] == [entry['$classname']] and
                    entry['$classes'][-1] == 'NSObject'):
                out.append('object %d has no proper class entry' % i)
            if entry and entry.get('$classname', '').startswith('Vx'):
                out.append('object %d is archived as %s, without the build prefix' % (i, entry['$classname']))
    return out


def main():
    command, folder = sys.argv[1], sys.argv[2]
    failures = 0
    if command == 'write':
        for name, make in CASES.items():
            with open(os.path.join(folder, name + '.archive'), 'wb') as f:
                f.write(make())
    elif command == 'check':
        names = sorted(n for n in os.listdir(folder) if n.startswith('ours-') and n.endswith('.bin'))
        if not names:
            print('no archives to check', file=sys.stderr)
            failures += 1
        for name in names:
            with open(os.path.join(folder, name), 'rb') as f:
                data = f.read()
            try:
                problems = layout_problems(data)
            except Exception as e:
                problems = ['refused: %s' % e]
            for p in problems:
                failures += 1
                print('%s: %s' % (name, p), file=sys.stderr)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
