#!/usr/bin/env bash
# Scan benchmark. Builds a lab of HOSTS hosts (default 250) in one /24 inside a network namespace
# of its own (tests/netns-run, with a private /run for a system bus and an Avahi daemon of its
# own), then runs, one after the other and each with a cold neighbour table:
#   pxscan (one whole scan, under /usr/bin/time -v), arp-scan -l -I pxself, nmap -sn 10.77.0.0/24
# and reports when every host was listed, the scan's CPU time and peak RSS, and its snapshot rate.
# Measure an optimised build (RelWithDebInfo or Release).
#
#   bench/scan_lab.sh [BUILD_DIR]      (BUILD_DIR holds bench/pxscan; default build-scan)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build-scan}" && pwd)
HOSTS=${HOSTS:-250}

if [[ "${PX_BENCH_LAB:-}" != 1 ]]; then
    exec "$ROOT/tests/netns-run" "$ROOT/tests/probes/private-run" env PX_BENCH_LAB=1 bash "$0" "$BUILD"
fi

# Never build a lab in the machine's own namespace.
self_ns=$(readlink /proc/self/ns/net)
init_ns=$(readlink /proc/1/ns/net 2>/dev/null || true)
if [[ -z "$self_ns" || "$self_ns" == "$init_ns" ]] || ip -o link show | grep -qv -E ': (lo|px[^:]*)[:@]'; then
    echo "scan_lab.sh: not in a network namespace of its own" >&2
    exit 1
fi
(( HOSTS >= 1 && HOSTS <= 250 )) || { echo "HOSTS must be 1..250" >&2; exit 1; }

WORK=$(mktemp -d /tmp/pxbench-XXXXXX)
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# The switch lives in a namespace of its own, so that this namespace, where the scan runs, holds
# only its one interface on the lab, as a computer on a real network does.
unshare --net -- sleep infinity &
SWITCH=$!
PIDS+=("$SWITCH")
until [[ -e /proc/$SWITCH/ns/net && "$(readlink /proc/$SWITCH/ns/net)" != "$self_ns" ]]; do sleep 0.002; done
in_switch() { nsenter --net="/proc/$SWITCH/ns/net" "$@"; }
in_switch ip link add pxbr type bridge mcast_snooping 0
in_switch ip link set pxbr up
ip link add pxself type veth peer name pxselfb
ip link set pxselfb netns "$SWITCH"
in_switch ip link set pxselfb master pxbr up
ip link set pxself address 02:50:58:00:00:01
ip addr add 10.77.0.1/24 dev pxself
ip link set pxself up

echo "building $HOSTS hosts..." >&2
HOLDERS=()
for ((i = 1; i <= HOSTS; i++)); do
    unshare --net -- sleep infinity &
    HOLDERS+=($!)
    PIDS+=($!)
done
batch=""
for ((i = 1; i <= HOSTS; i++)); do
    pid=${HOLDERS[$((i - 1))]}
    until [[ -e /proc/$pid/ns/net && "$(readlink /proc/$pid/ns/net)" != "$self_ns" ]]; do sleep 0.002; done
    batch+="link add pxh$i type veth peer name pxh${i}b"$'\n'
    batch+="link set pxh$i netns $pid"$'\n'
    batch+="link set pxh${i}b master pxbr up"$'\n'
done
printf '%s' "$batch" | in_switch ip -batch -
for ((i = 1; i <= HOSTS; i++)); do
    octet=$((i + 1))
    nsenter --net="/proc/${HOLDERS[$((i - 1))]}/ns/net" ip -batch - <<IP
link set lo up
link set pxh$i name eth0
link set eth0 address 02:58:00:00:00:$(printf %02x "$octet")
addr add 10.77.0.$octet/24 dev eth0
link set eth0 up
IP
done
# A default route, so the ONVIF prober probes; the host it leads to forwards nothing.
ip route replace default via 10.77.0.2 dev pxself

# A system bus and an Avahi daemon of this run's own, so Bonjour browsing runs as it would.
dbus-daemon --system --nofork --nopidfile > "$WORK/dbus.log" 2>&1 &
PIDS+=($!)
until [[ -S /run/dbus/system_bus_socket ]]; do sleep 0.05; done
cat > "$WORK/avahi.conf" <<CONF
[server]
host-name=pxbench
use-ipv4=yes
use-ipv6=yes
allow-interfaces=pxself
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi-daemon --no-chroot --no-drop-root --no-rlimits -f "$WORK/avahi.conf" > "$WORK/avahi.log" 2>&1 &
PIDS+=($!)
until grep -q "Server startup complete" "$WORK/avahi.log" 2>/dev/null; do sleep 0.05; done
sleep 1

cold() { ip neigh flush dev pxself; sleep 0.5; }

echo "pxscan..." >&2
cold
# PXSCAN_PREFIX runs the scan under a profiler, for example "perf record -g -o /tmp/pxscan.perf".
# PXSCAN_ARGS adds options (say --verbose); the scan's own output then goes to $PXSCAN_LOG.
/usr/bin/time -v -o "$WORK/pxscan.time" ${PXSCAN_PREFIX:-} "$BUILD/bench/pxscan" -o "$WORK/pxscan.json" ${PXSCAN_ARGS:-} \
    2> "${PXSCAN_LOG:-/dev/null}" || true
echo "arp-scan..." >&2
cold
# Line-buffered, so each host is timed when the tool names it rather than when it exits.
python3 "$ROOT/bench/timed_run.py" 10.77.0.1 stdbuf -oL arp-scan -l -I pxself > "$WORK/arpscan.json"
echo "nmap..." >&2
cold
python3 "$ROOT/bench/timed_run.py" 10.77.0.1 stdbuf -oL nmap -n -sn 10.77.0.0/24 > "$WORK/nmap.json"

python3 - "$WORK" "$HOSTS" <<'PY'
import json, re, sys
work, hosts = sys.argv[1], int(sys.argv[2])
scan = json.load(open(work + "/pxscan.json"))
arp = json.load(open(work + "/arpscan.json"))
nmap = json.load(open(work + "/nmap.json"))
timing = open(work + "/pxscan.time").read()
def field(name):
    m = re.search(re.escape(name) + r":\s*([\d.]+)", timing)
    return float(m.group(1)) if m else float("nan")
cpu = field("User time (seconds)") + field("System time (seconds)")
rss_mb = field("Maximum resident set size (kbytes)") / 1024
found = sum(1 for r in scan["records"] if any(a.startswith("10.77.0.") for a in r["addresses"]))
t = scan["timings"]
rows = [
    ("pxscan", found, t["lastHostFirstSeenMs"], t["completionMs"], cpu, rss_mb),
    ("arp-scan -l", arp["hosts"], arp["lastHostMs"], arp["totalMs"], arp["cpuS"], arp["maxRssMB"]),
    ("nmap -sn", nmap["hosts"], nmap["lastHostMs"], nmap["totalMs"], nmap["cpuS"], nmap["maxRssMB"]),
]
print(f"lab: {hosts} hosts in 10.77.0.0/24")
print(f"{'tool':<14}{'hosts':>7}{'all listed (ms)':>17}{'run (ms)':>10}{'CPU (s)':>9}{'RSS (MB)':>10}")
for name, n, last, total, c, r in rows:
    print(f"{name:<14}{n:>7}{last:>17}{total:>10}{c:>9.2f}{r:>10.1f}")
print(f"pxscan: device status {scan['deviceStatus']}, incomplete {scan['scanIncomplete']}, "
      f"first device {t['firstDeviceMs']} ms, {t['snapshots']} snapshots, "
      f"min interval {t['minSnapshotIntervalMs']} ms")
print(f"pxscan: CPU {cpu:.2f} s (user {field('User time (seconds)'):.2f} + system "
      f"{field('System time (seconds)'):.2f}), peak RSS {rss_mb:.1f} MB")
checks = [
    ("every host listed", found == hosts),
    ("listed no later than arp-scan", t["lastHostFirstSeenMs"] <= arp["lastHostMs"]),
    ("CPU under 1 s", cpu < 1.0),
    ("peak RSS under 60 MB", rss_mb < 60),
    ("snapshots at most every 0.35 s", t["minSnapshotIntervalMs"] < 0 or t["minSnapshotIntervalMs"] >= 350),
]
for name, ok in checks:
    print(f"  {'ok  ' if ok else 'MISS'} {name}")
PY
