#!/usr/bin/env python3
"""Builds OUIRegistry.json: upper-case hexadecimal MAC prefixes (6, 7 or 9 digits) to vendor names,
from the IEEE registration authority's lists as Debian's ieee-data ships them."""
import argparse
import csv
import json
import os
import re

SOURCES = (("oui.csv", 6), ("mam.csv", 7), ("oui36.csv", 9))
HEX = re.compile(r"^[0-9A-F]+$")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ieee-dir", default="/usr/share/ieee-data")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    registry = {}
    for name, digits in SOURCES:
        path = os.path.join(args.ieee_dir, name)
        with open(path, newline="", encoding="utf-8", errors="replace") as f:
            for row in csv.DictReader(f):
                prefix = (row.get("Assignment") or "").strip().upper()
                vendor = " ".join((row.get("Organization Name") or "").split())
                if len(prefix) != digits or not HEX.match(prefix) or not vendor:
                    continue
                registry.setdefault(prefix, vendor)

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(registry, f, ensure_ascii=False, sort_keys=True, separators=(",", ":"))
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
