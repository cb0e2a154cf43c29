#!/usr/bin/python3
# Odd RTSP peers for the probe's lab tests. Usage: rtsp_responder.py ADDRESS PORT:MODE...
# Every connection reads requests (up to their blank line) and answers each one by MODE:
#   noreason   "RTSP/1.0 200" with no reason phrase, headers, no body
#   lowercase  "rtsp/1.0 200 OK" in lower case
#   http       an HTTP status line, as a web server would answer
#   silent     reads and never answers
#   oversized  a header announcing a huge body, then a body that goes on and on
#   chunked    a DESCRIBE body of 500 bytes sent in five pieces, "m=video" in the last one
#   abc        a status line whose code is no number
#   echo       the request line sent back in the Server header
#   close      answers OPTIONS, then closes the connection
#   badutf8    a reply that is not UTF-8
import socket
import sys
import threading
import time


def read_request(conn, pending):
    while b"\r\n\r\n" not in pending:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        pending += chunk
    head, _, rest = pending.partition(b"\r\n\r\n")
    return head, rest


def answer(conn, mode, head):
    line = head.split(b"\r\n", 1)[0]
    describe = line.startswith(b"DESCRIBE")
    if mode == "noreason":
        conn.sendall(b"RTSP/1.0 200\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\nServer: NoReason/1\r\n\r\n")
    elif mode == "lowercase":
        conn.sendall(b"rtsp/1.0 200 OK\r\nServer: Lower/1\r\n\r\n")
    elif mode == "http":
        conn.sendall(b"HTTP/1.1 400 Bad Request\r\nServer: web/1\r\nContent-Length: 0\r\n\r\n")
    elif mode == "silent":
        time.sleep(3600)
    elif mode == "oversized":
        conn.sendall(b"RTSP/1.0 200 OK\r\nServer: Big/1\r\nContent-Length: 100000000\r\n\r\n")
        filler = b"x" * 8192
        while True:
            conn.sendall(filler)
    elif mode == "chunked":
        if not describe:
            conn.sendall(b"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n")
            return True
        body = (b"v=0\r\n" + b"a=x\r\n" * 200)[:493] + b"m=video"
        assert len(body) == 500
        conn.sendall(b"RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 500\r\n\r\n")
        for i in range(5):
            time.sleep(0.05)
            conn.sendall(body[i * 100:(i + 1) * 100])
    elif mode == "abc":
        conn.sendall(b"RTSP/1.0 abc\r\nServer: Abc/1\r\n\r\n")
    elif mode == "echo":
        conn.sendall(b"RTSP/1.0 200 OK\r\nServer: " + line + b"\r\n\r\n")
    elif mode == "close":
        conn.sendall(b"RTSP/1.0 200 OK\r\nServer: Closer/1\r\nPublic: OPTIONS\r\n\r\n")
        return False
    elif mode == "badutf8":
        conn.sendall(b"RTSP/1.0 200 OK\r\nServer: \xff\xfe\xfd\r\n\r\n")
    return True


def handle(conn, mode):
    pending = b""
    try:
        while True:
            head, pending = read_request(conn, pending)
            if head is None or not answer(conn, mode, head):
                break
    except OSError:
        pass
    finally:
        conn.close()


def listen(address, port, mode):
    family = socket.AF_INET6 if ":" in address else socket.AF_INET
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(16)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=handle, args=(conn, mode), daemon=True).start()


def main():
    address = sys.argv[1]
    for spec in sys.argv[2:]:
        port, mode = spec.split(":")
        threading.Thread(target=listen, args=(address, int(port), mode), daemon=True).start()
    print("listening", flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
