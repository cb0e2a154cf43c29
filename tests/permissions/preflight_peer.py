#!/usr/bin/python3
"""A multicast DNS peer for the preflight tests, run inside a lab host's network namespace.

  preflight_peer.py watch TYPE                 one JSON line per instance of TYPE that appears or
                                               goes away, and per SRV and TXT record that arrives
  preflight_peer.py hold NAME TYPE PORT ADDR   answer for the instance NAME of TYPE, as another
                                               computer holding that name would, until killed
"""
import asyncio
import json
import signal
import sys
import threading

from zeroconf import (DNSService, DNSText, IPVersion, RecordUpdateListener, ServiceBrowser, ServiceInfo,
                      ServiceStateChange, Zeroconf)


def watch(service_type):
    zc = Zeroconf(ip_version=IPVersion.V4Only)
    suffix = "." + service_type

    # Every record of the type as it arrives, so that a service that comes and goes at once is
    # still seen with its port and texts.
    class Records(RecordUpdateListener):
        def async_update_records(self, zc, now, records):
            for update in records:
                r = update.new
                if isinstance(r, DNSService) and r.name.endswith(suffix):
                    print(json.dumps({"event": "srv", "name": r.name, "port": r.port, "ttl": r.ttl}), flush=True)
                elif isinstance(r, DNSText) and r.name.endswith(suffix):
                    texts, i = [], 0
                    while i < len(r.text):
                        n = r.text[i]
                        texts.append(r.text[i + 1:i + 1 + n].decode(errors="replace"))
                        i += 1 + n
                    print(json.dumps({"event": "txt", "name": r.name, "txt": [t for t in texts if t],
                                      "ttl": r.ttl}), flush=True)

        def async_update_records_complete(self):
            pass

    def changed(zeroconf, service_type, name, state_change):
        if state_change is ServiceStateChange.Added:
            print(json.dumps({"event": "added", "name": name}), flush=True)
        elif state_change is ServiceStateChange.Removed:
            print(json.dumps({"event": "removed", "name": name}), flush=True)

    zc.add_listener(Records(), None)
    ServiceBrowser(zc, service_type, handlers=[changed])
    print(json.dumps({"event": "browsing"}), flush=True)
    wait_for_term()
    zc.close()


def hold(name, service_type, port, address):
    zc = Zeroconf(ip_version=IPVersion.V4Only)
    info = ServiceInfo(service_type, name + "." + service_type, port=int(port), properties={"who": "other"},
                       server="other-host.local.", parsed_addresses=[address])

    # The library's own registration refuses the underscore in the type's name, which DNS-SD
    # responders accept; the registry answers queries and probes all the same.
    async def add():
        zc.registry.async_add(info)
        await zc._async_broadcast_service(info, 225, None)

    asyncio.run_coroutine_threadsafe(add(), zc.loop).result(10)
    print(json.dumps({"event": "holding", "name": info.name}), flush=True)
    wait_for_term()
    zc.close()


def wait_for_term():
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    stop.wait()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "watch":
        watch(sys.argv[2])
    elif len(sys.argv) == 6 and sys.argv[1] == "hold":
        hold(*sys.argv[2:])
    else:
        sys.exit(__doc__)
