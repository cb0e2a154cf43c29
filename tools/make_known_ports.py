#!/usr/bin/env python3
"""Turns KnownPorts.csv (columns lower, upper, description; UTF-8) into a C++ source holding the
known-port rows as one constant array, in file order.

The rows are kept exactly as written: no sorting, merging or de-duplication, because readers rely
on the order (the earliest row covering a port names it). The build fails on a malformed row
rather than shipping a table that silently differs from the file.

The table's shape is fixed: its row count, the ranges in their order, and the rows whose text is
set word for word. Every other description is our own short label for the service, and the build
fails on one that grows past MAX_WORDS words."""
import argparse
import csv
import hashlib
import os
import sys

HEADER = ["lower", "upper", "description"]
MAX_PORT = 65535

ROW_COUNT = 1474
# SHA-256 of every row's "lower-upper\n", in file order: any moved, added or dropped range changes it.
KEYS_SHA256 = "5f458a044c2565dfd6013722b2c84c426c887de549c5c0082f28e9553f206f69"
# Labels beside an open port stay short: the service's name, at most a brief note on what it is.
MAX_WORDS = 12

# Rows (counted from 1) whose description must read exactly so; an empty text is on purpose.
FIXED_DESCRIPTIONS = {
    1: 'TCP Port Service Multiplexer (TCPMUX). Historic. Both TCP and UDP have been assigned to TCPMUX by IANA, but by design only TCP is specified.',
    2: 'De-assigned on 2025-02-13, previously compressnet',
    3: 'De-assigned on 2025-02-13, previously compressnet',
    4: 'Remote Job Entry was historically using socket 5 in its old socket form, while MIB PIM has identified it as TCP/5 and IANA has assigned both TCP and UDP 5 to it.',
    5: 'Echo Protocol',
    6: 'Discard Protocol',
    33: '',
    54: 'NETRJS protocol',
    126: '',
    127: '',
    163: 'Kpasswd: Kerberos Change/Set password',
    164: 'Message Submission over TLS protocol',
    167: 'Centro Software ERP ports',
    174: 'Rexec, Remote Process Execution',
    176: 'rlogin',
    293: '',
    294: '',
    367: '1C:Enterprise cluster working processes',
    370: 'IBM Tivoli Storage Manager server web interface',
    387: 'KDE Connect',
    412: 'hexss http server (python package)',
    445: 'ESET Remote administrator',
    482: 'EVault data protection services',
    500: 'WAP push Multimedia Messaging Service (MMS)',
    547: 'Microsoft Teams',
    583: 'RedSeal Networks client/server connection',
    584: 'System Management Agent, developed and used by Cerner to monitor and manage solutions',
    586: 'IGRS',
    587: 'Diameter base protocol (RFC 3588)',
    640: 'I2P HTTP/S proxy',
    646: 'Microsoft Silverlight connectable ports under non-elevated trust',
    647: 'Salt master',
    654: 'QualiSystems TestShell Suite Services',
    679: 'UPnP—Windows network device interoperability',
    749: 'Firebase Cloud Messaging',
    830: 'CIM-XML (DMTF Protocol)',
    831: 'X11—used between an X client and server over the network',
    835: 'Tigermeeting Android client discovery',
    837: 'Tigermeeting Admin user discovery',
    852: 'Lacewing networking extensions used in Clickteam Fusion.',
    887: 'Discord RPC',
    896: 'Speech-Dispatcher daemon',
    906: 'Internet Relay Chat (IRC)',
    907: 'Internet Relay Chat (IRC)',
    915: 'Splashtop Remote server broadcast',
    918: 'BitTorrent beginning of range of ports used most often',
    921: 'BitTorrent continuation of range of ports used most often',
    922: 'Windows Live Messenger (File transfer)',
    925: 'BitTorrent continuation of range of ports used most often',
    931: 'BitTorrent end of range of ports used most often',
    932: 'QuickTime Streaming Server',
    973: 'I2P anonymizing overlay network',
    975: 'I2P anonymizing overlay network',
    980: 'Killing Floor',
    991: 'Steam common default game server ports (Ark, L4D2, etc.)',
    992: 'Unreal Tournament series default server',
    1048: '',
    1053: 'FRITZ!Box services',
    1056: 'Bloomberg Terminal',
    1096: 'Canon BubbleJet Network Protocol',
    1143: 'Tor (SOCKS-5 proxy)',
    1218: 'Dash (cryptocurrency)',
    1219: 'Halvora Smart Events service',
    1220: 'Halvora Web Portal service',
    1221: 'Network Data Management Protocol (NDMP) Control stream for network backup and restore.',
    1238: "FRISK Software International's f-protd virus scanning daemon for Unix platforms",
    1301: 'Battlefield Vietnam and mods',
    1302: 'XPilot Contact',
    1314: "Real-time Transport Protocol (RTP), RTP Control Protocol (RTCP), used by Apple's iChat for audio and video",
    1315: "Real-time Transport Protocol (RTP), RTP Control Protocol (RTCP), used by Apple's FaceTime and Game Center",
    1316: "Real-time Transport Protocol (RTP), RTP Control Protocol (RTCP), used by Apple's FaceTime and Game Center",
    1317: "Real-time Transport Protocol (RTP), RTP Control Protocol (RTCP), used by Apple's Game Center",
    1318: 'Oracle WebCenter Content: Capture (formerly known as Oracle Document Capture). Port though often changed during installation',
    1362: 'Mesh Link Establishment protocol for IEEE 802.15.4 radio mesh networks',
    1363: 'Softros LAN Messenger uses TCP and UDP ports for collecting user lists and sending messages',
    1402: 'SOLIDWORKS SolidNetworkLicense Manager',
    1408: 'EVE Online',
    1409: 'Action Tanks Online',
    1411: "id Software's QuakeWorld master server",
    1412: "FlexNet Publisher's License server (from the range of default ports)",
    1413: 'Steam (game client traffic)',
    1415: 'Unturned, a survival game',
    1416: 'Steam (matchmaking and HLTV)',
    1417: 'Steam (downloads)',
    1420: 'Steam (In-Home Streaming)',
    1425: "id Software's Quake II master server",
    1427: "Activision's Enemy Territory and id Software's Quake III Arena, Quake III and Quake Live and some ioquake3 derived games, such as Urban Terror (OpenArena incoming)",
    1437: 'AssaultCube Reloaded, a video game based upon a modification of AssaultCube',
    1438: 'Cube 2: Sauerbraten',
    1444: 'Nintendo Wi-Fi Connection',
    1474: 'SafetyNET p – a real-time Industrial Ethernet protocol',
}


def fail(path, line, message):
    sys.exit(f"{path}:{line}: {message}")


def read_rows(path):
    rows = []
    lines = []
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, strict=True)
        try:
            header = next(reader)
        except StopIteration:
            fail(path, 1, "empty file")
        if header != HEADER:
            fail(path, 1, f"header must be {','.join(HEADER)}")
        for record in reader:
            line = reader.line_num
            lines.append(line)
            if len(record) != 3:
                fail(path, line, f"expected 3 columns, found {len(record)}")
            lower_text, upper_text, description = record
            if not (lower_text.isascii() and lower_text.isdigit()
                    and upper_text.isascii() and upper_text.isdigit()):
                fail(path, line, "port bounds must be decimal numbers")
            lower, upper = int(lower_text), int(upper_text)
            if not 1 <= lower <= upper <= MAX_PORT:
                fail(path, line, f"bad range {lower}-{upper}")
            if description != description.strip():
                fail(path, line, "description has leading or trailing white space")
            if any(ord(c) < 0x20 or ord(c) == 0x7F for c in description):
                fail(path, line, "description has a control character")
            rows.append((lower, upper, description))
    if not rows:
        fail(path, 2, "no rows")
    check_shape(path, rows, lines)
    return rows


def check_shape(path, rows, lines):
    if len(rows) != ROW_COUNT:
        fail(path, lines[-1], f"{len(rows)} rows, expected {ROW_COUNT}")
    keys = "".join(f"{lower}-{upper}\n" for lower, upper, _ in rows)
    if hashlib.sha256(keys.encode("ascii")).hexdigest() != KEYS_SHA256:
        fail(path, 1, "the port ranges or their order differ from the fixed table")
    for position, (_, _, description) in enumerate(rows, start=1):
        line = lines[position - 1]
        fixed = FIXED_DESCRIPTIONS.get(position)
        if fixed is not None:
            if description != fixed:
                fail(path, line, f"row {position} must read {fixed!r}")
        elif not description:
            fail(path, line, f"row {position} has no description")
        elif len(description.split()) > MAX_WORDS:
            fail(path, line, f"row {position}: description runs over {MAX_WORDS} words")


def cpp_string(text):
    # Plain literal with the UTF-8 text as is (the compiler's source and execution charsets are
    # UTF-8); only the characters that end or escape a literal need escaping.
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_source(rows, path):
    lines = [
        "// Generated by tools/make_known_ports.py from Pexora/detail/ports/KnownPorts.csv.",
        "// Edit the CSV file, not this one.",
        '#include "Pexora/detail/ports/KnownPortRows.h"',
        "",
        "#include <array>",
        "",
        "namespace {",
        "",
        f"constexpr std::array<KnownPortRow, {len(rows)}> rows = {{{{",
    ]
    for lower, upper, description in rows:
        lines.append(f"    {{{lower}, {upper}, {cpp_string(description)}}},")
    lines += [
        "}};",
        "",
        "} // namespace",
        "",
        "std::span<const KnownPortRow> knownPortRows()",
        "{",
        "    return rows;",
        "}",
        "",
    ]
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--input", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    write_source(read_rows(args.input), args.output)


if __name__ == "__main__":
    main()
