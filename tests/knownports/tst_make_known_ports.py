#!/usr/bin/env python3
"""The known-port generator accepts the shipped table and refuses one that breaks its fixed shape:
a row added, dropped or moved, a fixed text changed, or a label of our own grown too long.

Usage: tst_make_known_ports.py <make_known_ports.py> <KnownPorts.csv>"""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = ""
TABLE = ""


def read_table():
    with open(TABLE, newline="", encoding="utf-8") as f:
        return list(csv.reader(f, strict=True))


def write_table(records, path):
    out = io.StringIO(newline="")
    csv.writer(out, lineterminator="\n").writerows(records)
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(out.getvalue())


def with_description(records, position, text):
    changed = [list(r) for r in records]
    changed[position][2] = text  # records[0] is the header, so rows count from 1
    return changed


def without_row(records, position):
    return records[:position] + records[position + 1:]


def swapped(records, position):
    changed = list(records)
    changed[position], changed[position + 1] = changed[position + 1], changed[position]
    return changed


class MakeKnownPorts(unittest.TestCase):
    def run_generator(self, records):
        with tempfile.TemporaryDirectory() as tmp:
            table = os.path.join(tmp, "KnownPorts.csv")
            output = os.path.join(tmp, "KnownPortRows.cpp")
            write_table(records, table)
            done = subprocess.run([sys.executable, GENERATOR, "--input", table, "--output", output],
                                  capture_output=True, text=True, timeout=60)
            source = ""
            if os.path.exists(output):
                with open(output, encoding="utf-8") as f:
                    source = f.read()
            return done.returncode, done.stderr, source

    def test_shipped_table_generates(self):
        code, err, source = self.run_generator(read_table())
        self.assertEqual(code, 0, err)
        self.assertIn("std::array<KnownPortRow, 1474>", source)
        self.assertIn('{3835, 3835, "RedSeal Networks client/server connection"},', source)

    def test_twelve_words_pass(self):
        twelve = " ".join(["word"] * 12)
        code, err, source = self.run_generator(with_description(read_table(), 7, twelve))
        self.assertEqual(code, 0, err)
        self.assertIn(twelve, source)

    def test_broken_tables_fail(self):
        records = read_table()
        cases = {
            # (records, words the message must hold)
            "thirteen words": (with_description(records, 7, " ".join(["word"] * 13)), "over 12 words"),
            "fixed text edited": (with_description(records, 5, "Echo protocol"), "must read 'Echo Protocol'"),
            "fixed text with marker": (
                with_description(records, 583, "RedSeal Networks client/server connection[citation needed]"),
                "row 583 must read"),
            "fixed blank filled": (with_description(records, 33, "Unassigned"), "row 33 must read ''"),
            "own label emptied": (with_description(records, 7, ""), "row 7 has no description"),
            "row dropped": (without_row(records, 10), "1473 rows, expected 1474"),
            "rows swapped": (swapped(records, 8), "ranges or their order differ"),
            "row duplicated": (records + [records[-1]], "1475 rows, expected 1474"),
        }
        for name, (table, message) in cases.items():
            with self.subTest(name):
                code, err, source = self.run_generator(table)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertEqual(source, "", "no output is written for a refused table")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    GENERATOR, TABLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
