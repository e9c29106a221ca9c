#!/usr/bin/env python3
"""The Python side of the library-load benchmark.

raw_scan.py TRIPLES.json   scans the (file, table, column) triples of the JSON file
                           {"files": [{"path": ..., "tables": {table: [column, ...]}}]} with
                           Python's sqlite3, each file opened read-only, touching every value,
                           and prints the seconds from the first connect to the last row.
raw_scan.py --sqlite-version   prints the version of the SQLite Python uses.
"""
import json
import sqlite3
import sys
import time
import urllib.parse


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def scan(spec):
    touched = 0
    for entry in spec["files"]:
        uri = "file:" + urllib.parse.quote(entry["path"]) + "?mode=ro"
        connection = sqlite3.connect(uri, uri=True)
        try:
            for table, columns in entry["tables"].items():
                sql = "select " + ", ".join(quoted(c) for c in columns) + " from " + quoted(table)
                for row in connection.execute(sql):
                    for value in row:
                        if value is not None:
                            touched += 1
        finally:
            connection.close()
    return touched


def main(argv):
    if len(argv) == 2 and argv[1] == "--sqlite-version":
        print(sqlite3.sqlite_version)
        return 0
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        spec = json.load(f)
    start = time.perf_counter()
    scan(spec)
    print(f"{time.perf_counter() - start:.6f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
