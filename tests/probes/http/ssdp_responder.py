# A small UPnP device of the SSDP tests' own: answers every M-SEARCH with a camera answer and a set
# of odd or malformed answers, and serves the description documents over HTTP (IPv4 and IPv6),
# logging every description request. Usage: ssdp_responder.py WORKDIR IPV4 IPV6 LOOPBACK_PORT
import http.server
import os
import socket
import struct
import sys
import threading

workdir, ipv4, ipv6, loop_port = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
requests_log = os.path.join(workdir, "ssdp-descriptions.log")
searches_log = os.path.join(workdir, "ssdp-searches.log")
lock = threading.Lock()


def log(path, line):
    with lock:
        with open(path, "a") as f:
            f.write(line + "\n")


def ok(headers):
    return ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n" + headers + "\r\n").encode()


CAMERA_ST = "urn:schemas-upnp-org:device:DigitalSecurityCamera:1"


def answers_v4():
    base = "http://%s:8080" % ipv4
    many = "".join("X-H%d: v\r\n" % i for i in range(3000))
    return [
        ok("ST: %s\r\nUSN: uuid:lab-cam-1::%s\r\nLOCATION: %s/desc.xml\r\nSERVER: Linux/6 UPnP/1.0 LabCam/1\r\n"
           % (CAMERA_ST, CAMERA_ST, base)),
        ok("ST: upnp:rootdevice\r\nLOCATION: %s/plain.xml\r\n" % base),
        ok("ST: upnp:rootdevice\r\nUSN: uuid:outside\r\nLOCATION: http://10.88.0.5/desc.xml\r\n"),
        ok("ST: upnp:rootdevice\r\nUSN: uuid:loop\r\nLOCATION: http://127.0.0.1:%s/desc.xml\r\n" % loop_port),
        ok("ST: upnp:rootdevice\r\nUSN: uuid:evilname\r\nLOCATION: http://evilcam/desc.xml\r\n"),
        ok("ST: upnp:rootdevice\r\nUSN: uuid:entity\r\nLOCATION: %s/entity.xml\r\n" % base),
        ok("ST: upnp:rootdevice\r\nUSN: uuid:doctype\r\nLOCATION: %s/doctype.xml\r\n" % base),
        ok("USN: uuid:many\r\n" + many),
        "http/1.1 200 ok\r\nusn: uuid:lower\r\n\r\n".encode(),
        b"HTTP/1.1 200 OK\r\nUSN: uuid:nul\x00x\r\n\r\n",
        b"HTTP/1.1 200 OK\r\nUSN: uuid:latin\xe9\r\n\r\n",
        b"HTTP/1.0 200 OK\r\nUSN: uuid:http10\r\n\r\n",
        b"NOTIFY * HTTP/1.1\r\nUSN: uuid:notify\r\n\r\n",
        b"HTTP/1.1 2",
        b"",
        b"HTTP/1.1 200 OK\r\nUSN: uuid:oversized\r\nX-Pad: " + b"p" * 60000 + b"\r\n\r\n",
    ]


def answers_v6():
    return [ok("ST: %s\r\nUSN: uuid:lab-cam-v6\r\nLOCATION: http://[%s]:8080/desc.xml\r\n" % (CAMERA_ST, ipv6))]


DESCRIPTION = """<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
 <device>
  <deviceType>%s</deviceType>
  <u:friendlyName xmlns:u="urn:x" lang="en">Lab &amp; Cam &#x41;</u:friendlyName>
  <manufacturer>LabVision</manufacturer>
  <modelName>IPC Network Camera</modelName>
 </device>
</root>
""" % CAMERA_ST

PLAIN = """<?xml version="1.0"?><root><device><friendlyName>Plain Box</friendlyName></device></root>"""

ENTITY = """<?xml version="1.0"?>
<!DOCTYPE root [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<root><device><friendlyName>&b;</friendlyName></device></root>"""

# A document type line without an internal subset, as some devices send: the camera's only sign
# is its device type.
DOCTYPE = """<?xml version="1.0"?>
<!DOCTYPE root PUBLIC "-//Lab//DTD UPnP [Device] 1.0//EN" "urn:schemas-upnp-org:device-1-0.dtd">
<root xmlns="urn:schemas-upnp-org:device-1-0"><device><deviceType>%s</deviceType>
<friendlyName>Doctype Cam</friendlyName></device></root>""" % CAMERA_ST

PAGES = {"/desc.xml": DESCRIPTION, "/plain.xml": PLAIN, "/entity.xml": ENTITY, "/doctype.xml": DOCTYPE}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log(requests_log, "%s %s" % (self.path, self.client_address[0]))
        body = PAGES.get(self.path)
        if body is None:
            self.send_error(404)
            return
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 0)
        super().server_bind()


def serve_udp(sock, family):
    while True:
        data, addr = sock.recvfrom(65536)
        if not data.startswith(b"M-SEARCH"):
            continue
        log(searches_log, "%s %s %d" % (family, addr[0], len(data)))
        for answer in (answers_v4() if family == "v4" else answers_v6()):
            try:
                sock.sendto(answer, addr)
            except OSError:
                pass


ifindex = socket.if_nametoindex("eth0")
v4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
v4.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
v4.bind(("0.0.0.0", 1900))
v4.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
              socket.inet_aton("239.255.255.250") + socket.inet_aton(ipv4))
v6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
v6.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
v6.bind(("::", 1900))
v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_JOIN_GROUP,
              socket.inet_pton(socket.AF_INET6, "ff02::c") + struct.pack("@I", ifindex))
httpd = Server(("::", 8080), Handler)
threading.Thread(target=httpd.serve_forever, daemon=True).start()
threading.Thread(target=serve_udp, args=(v4, "v4"), daemon=True).start()
threading.Thread(target=serve_udp, args=(v6, "v6"), daemon=True).start()
open(os.path.join(workdir, "ssdp-responder.ready"), "w").close()
threading.Event().wait()
