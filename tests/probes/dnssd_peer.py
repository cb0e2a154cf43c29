#!/usr/bin/python3
"""A multicast DNS peer for the DNS-SD tests, run inside a lab host's network namespace.

  dnssd_peer.py advertise SPEC.json   announce the services that SPEC lists until killed
  dnssd_peer.py browse TYPE           print one JSON line per instance of TYPE found and resolved

A service in SPEC: {"name", "type", "port", "server", "addresses": [...], and either "txt" (an
object of texts) or "raw_txt_hex" (the record's bytes as they go on the wire)}. With "raw": true
the records are built by hand and announced every second, bypassing the library's checks, so that
names with control characters and malformed TXT records reach the wire as they are.
"""
import ipaddress
import json
import signal
import sys
import threading

from zeroconf import (DNSAddress, DNSOutgoing, DNSPointer, DNSService, DNSText, IPVersion, ServiceBrowser,
                      ServiceInfo, ServiceStateChange, Zeroconf)
from zeroconf.const import (_CLASS_IN, _CLASS_UNIQUE, _FLAGS_AA, _FLAGS_QR_RESPONSE, _TYPE_A, _TYPE_AAAA,
                            _TYPE_PTR, _TYPE_SRV, _TYPE_TXT)


def raw_announcement(s):
    full = s["name"] + "." + s["type"]
    text = bytes.fromhex(s["raw_txt_hex"]) if "raw_txt_hex" in s else b"\x00"
    out = DNSOutgoing(_FLAGS_QR_RESPONSE | _FLAGS_AA)
    now = 0  # add every record, whatever its age
    out.add_answer_at_time(DNSPointer(s["type"], _TYPE_PTR, _CLASS_IN, 120, full), now)
    out.add_answer_at_time(DNSService(full, _TYPE_SRV, _CLASS_IN | _CLASS_UNIQUE, 120, 0, 0, s["port"], s["server"]), now)
    out.add_answer_at_time(DNSText(full, _TYPE_TXT, _CLASS_IN | _CLASS_UNIQUE, 120, text), now)
    for a in s["addresses"]:
        ip = ipaddress.ip_address(a)
        kind = _TYPE_A if ip.version == 4 else _TYPE_AAAA
        out.add_answer_at_time(DNSAddress(s["server"], kind, _CLASS_IN | _CLASS_UNIQUE, 120, ip.packed), now)
    return out


def advertise(spec_path):
    with open(spec_path) as f:
        spec = json.load(f)
    zc = Zeroconf(ip_version=IPVersion.All)
    infos = []
    raw = [s for s in spec if s.get("raw")]
    for s in spec:
        if s.get("raw"):
            continue
        properties = bytes.fromhex(s["raw_txt_hex"]) if "raw_txt_hex" in s else s.get("txt", {})
        info = ServiceInfo(
            s["type"],
            s["name"] + "." + s["type"],
            port=s["port"],
            properties=properties,
            server=s["server"],
            parsed_addresses=s["addresses"],
        )
        zc.register_service(info, allow_name_change=False, cooperating_responders=True)
        infos.append(info)
        print("advertising", json.dumps(s["name"]), s["type"], flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    while not stop.wait(1.0 if raw else None):
        for s in raw:
            zc.send(raw_announcement(s))
    for info in infos:
        zc.unregister_service(info)
    zc.close()


def browse(service_type):
    zc = Zeroconf(ip_version=IPVersion.All)
    seen = set()

    def changed(zeroconf, service_type, name, state_change):
        if state_change is not ServiceStateChange.Added or name in seen:
            return
        info = zeroconf.get_service_info(service_type, name, timeout=3000)
        if info is None:
            return
        seen.add(name)
        txt = {k.decode(errors="replace"): (v.decode(errors="replace") if v is not None else None)
               for k, v in info.properties.items()}
        print(json.dumps({"name": name, "port": info.port, "txt": txt,
                          "addresses": info.parsed_addresses()}), flush=True)

    ServiceBrowser(zc, service_type, handlers=[changed])
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()
    zc.close()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "advertise":
        advertise(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "browse":
        browse(sys.argv[2])
    else:
        sys.exit(__doc__)
