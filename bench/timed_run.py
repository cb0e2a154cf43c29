#!/usr/bin/python3
"""Runs a command and times its output lines: prints JSON with the number of distinct lab hosts
named at the start of a line (or after "Nmap scan report for"), when the last of them first
appeared, and the total run time, all in milliseconds from the start, with the command's CPU
time and peak RSS.

  timed_run.py SELF_ADDRESS COMMAND...
"""
import json
import re
import resource
import subprocess
import sys
import time

self_address = sys.argv[1]
pattern = re.compile(r"^(?:Nmap scan report for )?(\d+\.\d+\.\d+\.\d+)\b")
start = time.monotonic()
seen = {}
with subprocess.Popen(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True) as p:
    for line in p.stdout:
        m = pattern.match(line)
        if m and m.group(1) != self_address and m.group(1) not in seen:
            seen[m.group(1)] = (time.monotonic() - start) * 1000
total = (time.monotonic() - start) * 1000
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(json.dumps({"hosts": len(seen), "lastHostMs": round(max(seen.values()) if seen else -1),
                  "totalMs": round(total), "cpuS": round(usage.ru_utime + usage.ru_stime, 3),
                  "maxRssMB": round(usage.ru_maxrss / 1024, 1)}))
