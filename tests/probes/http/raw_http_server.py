# A deliberately broken HTTP server for the fetcher's bad-input tests: each path answers with one
# kind of malformed, oversized or endless response. Usage: raw_http_server.py READY_FILE PORT
import socket
import sys
import threading
import time

ready, port = sys.argv[1], int(sys.argv[2])


def endless(c, head, unit):
    c.sendall(head)
    while True:
        c.sendall(unit)


def respond(c, path):
    if path == "/many-headers":
        c.sendall(b"HTTP/1.1 200 OK\r\n" + b"".join(b"X-H%d: v\r\n" % i for i in range(5000))
                  + b"Server: many\r\nContent-Length: 2\r\n\r\nok")
    elif path == "/repeated-server":
        c.sendall(b"HTTP/1.1 200 OK\r\n" + b"Server: abcdefgh\r\n" * 3000 + b"Content-Length: 2\r\n\r\nok")
    elif path == "/nul":
        body = b"a\x00b\x00<title>x\x00y</title>"
        c.sendall(b"HTTP/1.1 200 OK\r\nServer: nul\x00server\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    elif path == "/short":
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
    elif path == "/endless":
        endless(c, b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", b"x" * 65536)
    elif path == "/endless-chunked":
        endless(c, b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", b"10000\r\n" + b"y" * 65536 + b"\r\n")
    elif path == "/endless-headers":
        endless(c, b"HTTP/1.1 200 OK\r\n", b"X-A: " + b"b" * 1000 + b"\r\n")
    elif path == "/endless-header-line":
        endless(c, b"HTTP/1.1 200 OK\r\nServer: ", b"s" * 65536)
    elif path == "/huge-header":
        c.sendall(b"HTTP/1.1 200 OK\r\nServer: " + b"s" * (2 * 1024 * 1024) + b"\r\nContent-Length: 2\r\n\r\nok")
    elif path == "/latin1":
        c.sendall(b"HTTP/1.1 200 OK\r\nServer: Caf\xe9\r\nContent-Length: 2\r\n\r\nok")
    elif path == "/garbage":
        c.sendall(bytes(range(256)) * 16)
    elif path == "/cut-status":
        c.sendall(b"HTTP/1.1 2")
    elif path == "/silent":
        time.sleep(30)


def handle(c):
    try:
        data = b""
        while b"\r\n\r\n" not in data and len(data) < 65536:
            d = c.recv(4096)
            if not d:
                return
            data += d
        path = data.split(b" ")[1].decode("latin-1")
        respond(c, path)
    except OSError:
        pass
    finally:
        c.close()


s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", port))
s.listen(64)
open(ready, "w").close()
while True:
    conn, _ = s.accept()
    threading.Thread(target=handle, args=(conn,), daemon=True).start()
