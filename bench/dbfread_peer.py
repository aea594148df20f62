#!/usr/bin/python3
"""The peer of `darni-cli dump`: python3-dbfread reading every row of a table, each field decoded, as
a script that dumps a table would. It writes nothing; its whole run is the time compared.

Usage: dbfread_peer.py TABLE.db
"""
import sys

from dbfread import DBF


def main(path):
    rows = 0
    for record in DBF(path, encoding="cp1251", char_decode_errors="strict"):
        rows += len(record) > 0
    print(rows)


if __name__ == "__main__":
    main(sys.argv[1])
