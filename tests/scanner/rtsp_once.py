#!/usr/bin/python3
# An RTSP camera that answers only once: the first connection gets OPTIONS and a DESCRIBE with a
# video stream, each answer held back DELAY seconds; every later connection is closed at once.
# Logs "CONNECT n" per connection and every request line. Usage: rtsp_once.py ADDRESS PORT DELAY LOG
import socket
import sys
import threading
import time

address, port, delay, log_path = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
lock = threading.Lock()
SDP = b"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=cam\r\nt=0 0\r\nm=video 0 RTP/AVP 26\r\na=control:track1\r\n"


def log(line):
    with lock:
        with open(log_path, "a") as f:
            f.write(line + "\n")


def serve(conn):
    pending = b""
    try:
        while True:
            while b"\r\n\r\n" not in pending:
                chunk = conn.recv(4096)
                if not chunk:
                    return
                pending += chunk
            head, _, pending = pending.partition(b"\r\n\r\n")
            line = head.split(b"\r\n", 1)[0]
            log("REQUEST " + line.decode(errors="replace"))
            time.sleep(delay)
            if line.startswith(b"DESCRIBE"):
                conn.sendall(b"RTSP/1.0 200 OK\r\nCSeq: 2\r\nServer: OnceCam/1\r\nContent-Type: application/sdp\r\n"
                             b"Content-Length: %d\r\n\r\n" % len(SDP) + SDP)
            else:
                conn.sendall(b"RTSP/1.0 200 OK\r\nCSeq: 1\r\nServer: OnceCam/1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((address, port))
    server.listen(16)
    log("READY")
    count = 0
    while True:
        conn, _ = server.accept()
        count += 1
        log("CONNECT %d" % count)
        if count == 1:
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
        else:
            conn.close()


if __name__ == "__main__":
    main()
