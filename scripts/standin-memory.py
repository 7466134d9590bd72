#!/usr/bin/env python3
"""Resident memory of tessaloom-standin under slow readers and a burst of
malformed requests.

Starts the stand-in on a fresh demo database, then reads VmRSS / VmHWM from
/proc/PID/status: idle, while 100 sessions read the largest demo reply one
byte every 0.1 s, after they are gone, and after a burst of malformed
requests. Usage:

    scripts/standin-memory.py build-tests/standin/tessaloom-standin [readers]

Figures, not a test: they depend on the machine and its load.
"""

import json
import random
import socket
import sys
import time

from standinclient import memory, post_raw, start
import standinclient

LARGEST = ("/admin/findzgylistbyordermake", {"limit": 100000, "offset": 0})


def login(port):
    return standinclient.login(port, "13800000001", "demo1234", machineCode="m", machineMac="m",
                               machineIp="127.0.0.1")


def request_bytes(path, body, headers):
    payload = json.dumps(body).encode()
    head = "POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" % path
    for k, v in headers.items():
        head += "%s: %s\r\n" % (k, v)
    head += "Content-Length: %d\r\n\r\n" % len(payload)
    return head.encode() + payload


def slow_readers(port, headers, count, pid, seconds):
    raw = request_bytes(LARGEST[0], LARGEST[1], headers)
    socks = []
    for _ in range(count):
        s = socket.socket()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.connect(("127.0.0.1", port))
        s.sendall(raw)
        s.setblocking(False)
        socks.append(s)
    peak = 0
    end = time.time() + seconds
    while time.time() < end and socks:
        for s in list(socks):
            try:
                if s.recv(1) == b"":
                    socks.remove(s)
            except BlockingIOError:
                pass
            except OSError:
                socks.remove(s)
        peak = max(peak, memory(pid)["VmRSS"])
        time.sleep(0.1)
    for s in socks:
        s.close()
    return peak


def malformed_burst(port, headers, count):
    """Heads too long, bodies that are no JSON, garbage, oversized values;
    sent 50 at a time, each connection closed once its bytes are out."""
    from concurrent.futures import ThreadPoolExecutor
    rnd = random.Random(62)

    def with_body(body):
        head = request_bytes("/admin/searchzgy", {}, headers).split(b"\r\n\r\n")[0]
        return head.replace(b"Content-Length: 2", b"Content-Length: %d" % len(body)) + b"\r\n\r\n" + body

    payloads = []
    for i in range(count):
        kind = i % 4
        if kind == 0:
            payloads.append(b"POST /admin/searchzgy HTTP/1.1\r\nX-A: " + b"a" * rnd.randint(1000, 60000) + b"\r\n\r\n")
        elif kind == 1:
            payloads.append(with_body(b"{" * rnd.randint(1000, 200000)))
        elif kind == 2:
            payloads.append(b"GARBAGE\r\n" * rnd.randint(10, 5000))
        else:
            payloads.append(with_body(json.dumps({"keyword": "x" * rnd.randint(10, 100000), "limit": "1e999"}).encode()))

    def send(data):
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=5)
            s.sendall(data)
            s.settimeout(2)
            try:
                s.recv(65536)
            except OSError:
                pass
            s.close()
        except OSError:
            pass

    with ThreadPoolExecutor(50) as pool:
        list(pool.map(send, payloads))


def settle(pid, seconds=3):
    time.sleep(seconds)
    return memory(pid)


def main():
    binary = sys.argv[1]
    readers = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    proc, port = start(binary, "standin-memory-")
    try:
        headers = login(port)
        size = len(post_raw(port, LARGEST[0], LARGEST[1], headers))
        idle = settle(proc.pid)
        print("largest demo reply: %s, %d bytes" % (LARGEST[0], size))
        print("idle:                  VmRSS %4d MB  VmHWM %4d MB" % (idle["VmRSS"], idle["VmHWM"]))
        peak = slow_readers(port, headers, readers, proc.pid, 15)
        print("%d slow readers (peak): VmRSS %4d MB  VmHWM %4d MB" % (readers, peak, memory(proc.pid)["VmHWM"]))
        after = settle(proc.pid, 8)
        print("after they are gone:   VmRSS %4d MB  (%.1fx idle)" % (after["VmRSS"], after["VmRSS"] / idle["VmRSS"]))
        malformed_burst(port, headers, 2000)
        burst = settle(proc.pid, 8)
        print("after a malformed burst: VmRSS %4d MB  VmHWM %4d MB  (%.1fx idle)"
              % (burst["VmRSS"], burst["VmHWM"], burst["VmRSS"] / idle["VmRSS"]))
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
