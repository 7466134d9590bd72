#!/usr/bin/env python3
"""tessaloom-standin under heavy readers and large bodies: another user's
latency and the service's resident memory.

Starts the stand-in on a fresh demo database with one order of 20,000
bundles, then:

  readers  8 sessions of the demo's workers loop the order's print list
           ("/admin/getcuttingforprint", all bundles, never paged), a ninth
           drops each of its requests as soon as the reply starts; meanwhile
           the administrator sends trivial reads one after another and a
           write now and then. Prints their p50/p99 and the peak VmRSS.
  bodies   60 connections send 16 MB - 1 byte of a declared 16 MB body to
           "/miniapps/updateuser" as a worker (the last byte never comes),
           then 20 gzip bodies of 15 KB each inflating to 15 MB; prints the
           replies' statuses, the peak VmRSS of each, and VmRSS once they
           are gone beside the idle figure.

Usage:

    scripts/standin-load.py build-tests/standin/tessaloom-standin [readers|bodies|all] [seconds]

Figures, not a test: they depend on the machine and its load.
"""

import gzip
import http.client
import json
import socket
import sys
import threading
import time

from standinclient import login, memory, start
import standinclient

WORKERS = [("13800000005", "demo1234"), ("13800000006", "demo1234"), ("13800000004", "Tg530982")]
ADMIN = ("13800000001", "demo1234")
MB = 1024 * 1024


def rss(pid):
    return memory(pid).get("VmRSS", 0)


class Peak:
    """Samples VmRSS every 20 ms while running."""

    def __init__(self, pid):
        self.pid, self.peak, self.stop = pid, 0, False
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stop:
            self.peak = max(self.peak, rss(self.pid))
            time.sleep(0.02)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *args):
        self.stop = True
        self.thread.join()


def post(port, path, body, headers=None):
    return standinclient.post(port, path, body, headers, timeout=120)


def in_threads(count, one):
    """Runs one() in count threads at once; what they returned."""
    results = []
    lock = threading.Lock()

    def run():
        result = one()
        with lock:
            results.append(result)

    threads = [threading.Thread(target=run) for _ in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def big_order(port, admin, bundles):
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    for o in orders:
        done = 0
        while done < bundles:
            n = min(10000, bundles - done)
            add = [{"bundle": i + 1, "num": 10, "size": "M", "colour": "红", "sequence": str(i + 1), "batch": "1",
                    "des": ""} for i in range(n)]
            if post(port, "/admin/addcutting", {"mainid": o["_id"], "data": add}, admin)["status"] != 1:
                break
            done += n
        if done >= bundles:
            return o["_id"]
    raise SystemExit("no demo order took %d bundles" % bundles)


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * share))] if values else 0


def readers(port, pid, seconds):
    admin = login(port, *ADMIN)
    order = big_order(port, admin, 20000)
    sessions = [login(port, *WORKERS[i % len(WORKERS)]) for i in range(9)]
    body = json.dumps({"mainid": order, "filterType": "all"}).encode()
    size = len(json.dumps(post(port, "/admin/getcuttingforprint", {"mainid": order, "filterType": "all"},
                               sessions[0])).encode())
    stop = threading.Event()
    lists = [0]
    dropped = [0]

    def looper(h):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        while not stop.is_set():
            c.request("POST", "/admin/getcuttingforprint", body, dict(h, **{"Content-Type": "application/json"}))
            r = c.getresponse()
            r.read()
            lists[0] += 1

    def dropper(h):
        # Asks for the list and goes away at its first bytes.
        while not stop.is_set():
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
            c.request("POST", "/admin/getcuttingforprint", body, dict(h, **{"Content-Type": "application/json"}))
            c.sock.recv(1)
            c.close()
            dropped[0] += 1

    threads = [threading.Thread(target=looper, args=(s,)) for s in sessions[:8]]
    threads.append(threading.Thread(target=dropper, args=(sessions[8],)))
    idle = rss(pid)
    times, writes = [], []
    with Peak(pid) as peak:
        for t in threads:
            t.start()
        time.sleep(1)
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
        end = time.time() + seconds
        n = 0
        while time.time() < end:
            start = time.perf_counter()
            c.request("POST", "/admin/getorderlistbyids", json.dumps({"ids": ""}),
                      dict(admin, **{"Content-Type": "application/json"}))
            reply = c.getresponse().read()
            times.append((time.perf_counter() - start) * 1000)
            assert b'"status":1' in reply, reply[:200]
            n += 1
            if n % 20 == 0:
                start = time.perf_counter()
                post(port, "/miniapps/updateuser", {"name": "演示管理员"}, admin)
                writes.append((time.perf_counter() - start) * 1000)
            time.sleep(0.01)
        stop.set()
        for t in threads:
            t.join()
    print("print list of %d bundles: %d bytes; idle VmRSS %d MB" % (20000, size, idle))
    print("8 sessions looping it (+1 dropping): %d lists in %ds, %d dropped" % (lists[0], seconds, dropped[0]))
    print("another user's trivial read: p50 %.1f ms  p99 %.1f ms  (%d reads)"
          % (percentile(times, 0.5), percentile(times, 0.99), len(times)))
    print("another user's write:        p50 %.1f ms  p99 %.1f ms  (%d writes)"
          % (percentile(writes, 0.5), percentile(writes, 0.99), len(writes)))
    print("peak VmRSS %d MB; %d MB 5 s after" % (peak.peak, settle(pid, 5)))


def settle(pid, seconds):
    time.sleep(seconds)
    return rss(pid)


def large_bodies(port, h, count):
    """count connections, each a declared 16 MB body of which all but the
    last byte is sent; the statuses of the replies."""
    head = ("POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "username: %s\r\npassword: %s\r\nContent-Length: %d\r\n\r\n" % (h["username"], h["password"], 16 * MB))
    piece = b'{"name":"' + b"a" * (MB - 9)

    def one():
        status = "none"
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=30)
            s.sendall(head.encode())
            sent = 0
            try:
                while sent < 16 * MB - 1:
                    n = min(MB, 16 * MB - 1 - sent)
                    s.sendall(piece[:n] if sent == 0 else b"a" * n)
                    sent += n
            except OSError:
                pass
            try:
                reply = s.recv(200)
                status = reply.split(b" ")[1].decode() if reply else "closed"
            except OSError:
                status = "closed"
            s.close()
        except OSError:
            status = "refused"
        return status

    return in_threads(count, one)


def gzip_bodies(port, h, count):
    data = gzip.compress(b'{"name":"' + b"a" * (15 * MB - 11) + b'"}', 9)

    def one():
        try:
            c = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            c.request("POST", "/miniapps/updateuser", data,
                      dict(h, **{"Content-Type": "application/json", "Content-Encoding": "gzip"}))
            r = c.getresponse()
            r.read()
            status = str(r.status)
        except OSError as e:
            status = type(e).__name__
        return status

    return len(data), in_threads(count, one)


def counts(statuses):
    return ", ".join("%s x%d" % (s, statuses.count(s)) for s in sorted(set(statuses)))


def bodies(port, pid):
    worker = login(port, *WORKERS[0])
    admin = login(port, *ADMIN)
    post(port, "/admin/getorderlist", {"limit": 20, "offset": 0}, admin)
    idle = settle(pid, 3)
    print("idle VmRSS %d MB" % idle)
    with Peak(pid) as peak:
        statuses = large_bodies(port, worker, 60)
    print("60 x (16 MB - 1) of a declared 16 MB: %s; peak VmRSS %d MB" % (counts(statuses), peak.peak))
    print("  after: VmRSS %d MB (%.1fx idle); the service answers: %s"
          % (settle(pid, 3), rss(pid) / idle, post(port, "/admin/getorderlistbyids", {"ids": ""}, admin)["status"]))
    with Peak(pid) as peak:
        size, statuses = gzip_bodies(port, worker, 20)
    print("20 gzip bodies of %d bytes (15 MB inflated): %s; peak VmRSS %d MB" % (size, counts(statuses), peak.peak))
    print("  after: VmRSS %d MB (%.1fx idle); the service answers: %s"
          % (settle(pid, 3), rss(pid) / idle, post(port, "/admin/getorderlistbyids", {"ids": ""}, admin)["status"]))


def main():
    binary = sys.argv[1]
    part = sys.argv[2] if len(sys.argv) > 2 else "all"
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    proc, port = start(binary, "standin-load-")
    try:
        if part in ("bodies", "all"):
            bodies(port, proc.pid)
        if part in ("readers", "all"):
            readers(port, proc.pid, seconds)
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
