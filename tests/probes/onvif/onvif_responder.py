#!/usr/bin/python3
"""A small ONVIF camera stand-in for the prober's lab test.

It answers WS-Discovery Probes of both dialects on 239.255.255.250 / FF02::C port 3702 and the
GetDeviceInformation POST on a small HTTP server, and logs what it received. In "bad" mode it
answers every Probe with malformed, oversized, hostile and off-spec replies instead, plus records
whose device-information answers are malformed or oversized.
"""
import argparse
import http.server
import selectors
import socket
import struct
import sys
import threading
import xml.etree.ElementTree as ET

SOAP = "http://www.w3.org/2003/05/soap-envelope"
WSD2005 = "http://schemas.xmlsoap.org/ws/2005/04/discovery"
WSD11 = "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01"
WSA2004 = "http://schemas.xmlsoap.org/ws/2004/08/addressing"
WSA10 = "http://www.w3.org/2005/08/addressing"

log_lock = threading.Lock()


def log(args, line):
    with log_lock:
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(line + "\n")


def probe_matches(dialect, relates_to, address, xaddrs, scopes, action=None, envelope=SOAP, extra_head=""):
    wsd, wsa = (WSD2005, WSA2004) if dialect == "2005" else (WSD11, WSA10)
    action = action or (wsd + "/ProbeMatches")
    return (
        f'{extra_head}<?xml version="1.0" encoding="UTF-8"?>'
        f'<s:Envelope xmlns:s="{envelope}" xmlns:a="{wsa}" xmlns:d="{wsd}" '
        f'xmlns:dn="http://www.onvif.org/ver10/network/wsdl">'
        f"<s:Header><a:MessageID>urn:uuid:0b0b0b0b-0000-4000-8000-{abs(hash(address)) % 10**12:012d}</a:MessageID>"
        f"<a:RelatesTo>{relates_to}</a:RelatesTo><a:Action>{action}</a:Action></s:Header>"
        f"<s:Body><d:ProbeMatches><d:ProbeMatch>"
        f"<a:EndpointReference><a:Address>{address}</a:Address></a:EndpointReference>"
        f"<d:Types>dn:NetworkVideoTransmitter</d:Types>"
        f"<d:Scopes>{scopes}</d:Scopes>"
        f"<d:XAddrs>{xaddrs}</d:XAddrs>"
        f"<d:MetadataVersion>1</d:MetadataVersion>"
        f"</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>"
    )


DEVICE_INFO = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" '
    'xmlns:tds="http://www.onvif.org/ver10/device/wsdl"><SOAP-ENV:Body>'
    "<tds:GetDeviceInformationResponse>"
    '<tds:Manufacturer xml:lang="en">Acme &amp; Optics</tds:Manufacturer>'
    "<tds:Model>\n   LabCam 3000  \n</tds:Model>"
    "<tds:FirmwareVersion>4.2.1</tds:FirmwareVersion>"
    "<tds:SerialNumber>SN-0042</tds:SerialNumber>"
    "<tds:HardwareId>HW-7</tds:HardwareId>"
    "</tds:GetDeviceInformationResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>"
)


def bad_device_info(path):
    if path.endswith("/oversized"):
        head = DEVICE_INFO.replace("</SOAP-ENV:Body>", "<!--")
        return (head + "x" * 300000 + "--></SOAP-ENV:Body></SOAP-ENV:Envelope>").encode()
    if path.endswith("/doctype"):
        return (
            '<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">]>'
            "<e><Manufacturer>&b;</Manufacturer></e>"
        ).encode()
    return b"<Envelope><Body><Manufacturer>Broken</Manufacturer></Body"


def read_probe(data):
    root = ET.fromstring(data)
    header = root.find(f"{{{SOAP}}}Header")
    for wsa in (WSA2004, WSA10):
        action = header.find(f"{{{wsa}}}Action") if header is not None else None
        if action is not None:
            message_id = header.find(f"{{{wsa}}}MessageID")
            return action.text.strip(), (message_id.text.strip() if message_id is not None else "")
    return "", ""


def serve_udp(args):
    sel = selectors.DefaultSelector()
    s4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s4.bind(("", 3702))
    s4.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                  socket.inet_aton("239.255.255.250") + socket.inet_aton(args.ipv4))
    sel.register(s4, selectors.EVENT_READ)
    try:
        s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        s6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s6.bind(("::", 3702))
        s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
                      socket.inet_pton(socket.AF_INET6, "ff02::c") + struct.pack("@I", socket.if_nametoindex(args.ifname)))
        sel.register(s6, selectors.EVENT_READ)
    except OSError as e:
        log(args, f"IPV6 unavailable {e}")
    log(args, "READY")
    while True:
        for key, _ in sel.select():
            sock = key.fileobj
            data, sender = sock.recvfrom(65535)
            try:
                action, message_id = read_probe(data)
            except ET.ParseError:
                continue
            if not action.endswith("/Probe"):
                continue
            dialect = "2005" if action.startswith(WSD2005) else "2009"
            family = "v6" if sock.family == socket.AF_INET6 else "v4"
            log(args, f"PROBE {family} {dialect} {sender[0]} {message_id}")
            if args.mode == "good":
                answer_good(args, sock, sender, dialect, message_id)
            else:
                answer_bad(args, sock, sender, dialect, message_id)


def answer_good(args, sock, sender, dialect, message_id):
    xaddr = f"http://{args.ipv4}:{args.http_port}/onvif/device_service"
    scopes = ("onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/name/Front%20Door "
              "onvif://www.onvif.org/hardware/LC&#x2D;3000 onvif://www.onvif.org/location/country/japan")
    sock.sendto(probe_matches(dialect, message_id, args.uuid, xaddr, scopes).encode(), sender)
    if args.nonlocal_source and sock.family == socket.AF_INET:
        other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        other.bind((args.nonlocal_source, 0))
        other.sendto(probe_matches(dialect, message_id, args.uuid + "-nonlocal", xaddr, scopes).encode(), sender)
        other.close()


def answer_bad(args, sock, sender, dialect, message_id):
    base = f"http://{args.ipv4}:{args.http_port}"
    scopes = "onvif://www.onvif.org/name/Bad"
    replies = [
        b"<s:Envelope><unclosed>",
        probe_matches(dialect, message_id, "urn:uuid:bad-oversized", base + "/x",
                      scopes + " onvif://www.onvif.org/pad/" + "p" * 40000).encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-doctype", base + "/x", scopes,
                      extra_head="").replace("<s:Envelope", '<!DOCTYPE s:Envelope [<!ENTITY x "y">]><s:Envelope', 1).encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-action", base + "/x", scopes,
                      action=WSD2005 + "/Hello").encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-soap11", base + "/x", scopes,
                      envelope="http://schemas.xmlsoap.org/soap/envelope/").encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-latin1", base + "/x", scopes + "/Caf\u00e9").encode("latin-1"),
        probe_matches(dialect, message_id, "urn:uuid:bad-info-oversized", base + "/oversized", scopes).encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-info-doctype", base + "/doctype", scopes).encode(),
        probe_matches(dialect, message_id, "urn:uuid:bad-info-malformed", base + "/malformed", scopes).encode(),
    ]
    for reply in replies:
        try:
            sock.sendto(reply, sender)
        except OSError as e:  # the oversized one may exceed what the link takes in one piece
            log(args, f"SENDFAIL {len(reply)} {e}")


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = min(int(self.headers.get("Content-Length", "0")), 65536)
        body = self.rfile.read(length)
        log(self.server.args, f"POST {self.path} {len(body)} {self.headers.get('Content-Type', '')}")
        if self.server.args.mode == "good":
            payload = DEVICE_INFO.encode()
        else:
            payload = bad_device_info(self.path)
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *unused):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ifname", default="eth0")
    parser.add_argument("--ipv4", required=True)
    parser.add_argument("--http-port", type=int, default=8080)
    parser.add_argument("--uuid", default="urn:uuid:5f5a69c2-e0ae-504f-829b-00000000cafe")
    parser.add_argument("--nonlocal-source", default="")
    parser.add_argument("--mode", choices=["good", "bad"], default="good")
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    server = http.server.ThreadingHTTPServer((args.ipv4, args.http_port), Handler)
    server.args = args
    threading.Thread(target=server.serve_forever, daemon=True).start()
    serve_udp(args)


if __name__ == "__main__":
    sys.exit(main())
