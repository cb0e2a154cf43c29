#!/usr/bin/env python3
"""Lists, from CTest's log of the last run, every test that needed a second run, with the output
of its first failure, and every Qt test that skipped part of itself. A test that passes only on its
second run is flaky: it must be seen and fixed, never absorbed by the retry.

usage: scripts/test-reruns.py <build dir>
"""

import re
import sys
from pathlib import Path

HEADER = re.compile(r"^\d+/\d+ Testing: (.+)$")
RULE = "-" * 58
MAX_LINES = 150  # of one failure's output; the head and the tail are kept


def attempts(log_text):
    """Yields (name, passed, output) for every run of every test, in the order they ended."""
    lines = log_text.splitlines()
    i = 0
    while i < len(lines):
        m = HEADER.match(lines[i])
        i += 1
        if not m:
            continue
        name = m.group(1).strip()
        output = []
        # Output:\n<rule>\n ... <end of output>
        while i < len(lines) and lines[i] != "Output:":
            i += 1
        i += 2
        while i < len(lines) and lines[i] != "<end of output>":
            output.append(lines[i])
            i += 1
        result = ""
        while i < len(lines) and not HEADER.match(lines[i]):
            if lines[i].startswith("Test ") and not lines[i].startswith("Test time"):
                result = lines[i]
                break
            i += 1
        yield name, result.startswith("Test Passed"), output


def shortened(output):
    # Passing Qt test functions say nothing about the failure.
    kept = [line for line in output if not line.startswith("PASS   :")]
    if len(kept) <= MAX_LINES:
        return kept
    head, tail = 20, MAX_LINES - 20
    return kept[:head] + [f"... ({len(kept) - head - tail} lines left out) ..."] + kept[-tail:]


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    log = Path(sys.argv[1]) / "Testing" / "Temporary" / "LastTest.log"
    if not log.is_file():
        print(f"test-reruns: no CTest log at {log}", file=sys.stderr)
        return 1
    runs = {}
    for name, passed, output in attempts(log.read_text(errors="replace")):
        runs.setdefault(name, []).append((passed, output))

    rerun = {name: r for name, r in runs.items() if len(r) > 1}
    flaky = sorted(name for name, r in rerun.items() if r[-1][0])
    skipped = sorted(name for name, r in runs.items()
                     if r[-1][0] and any(line.startswith("SKIP   :") for line in r[-1][1]))

    print()
    if not rerun:
        print(f"No test needed a second run ({len(runs)} tests).")
    else:
        print(f"{len(rerun)} test(s) needed a second run; "
              f"{len(flaky)} passed on it and are flaky: {' '.join(flaky) if flaky else '-'}")
        for name in sorted(rerun):
            first_failure = next((out for ok, out in rerun[name] if not ok), [])
            verdict = "passed on its second run" if rerun[name][-1][0] else "failed both runs"
            print(f"\n==== {name}: {verdict}; its first failure:")
            for line in shortened(first_failure):
                print(f"  {line}")
    for name in skipped:
        skips = [line for line in runs[name][-1][1] if line.startswith("SKIP   :")]
        print(f"\n{name} passed but skipped part of itself:")
        for line in skips[:10]:
            print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
