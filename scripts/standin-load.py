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
  members  four strangers' logins claiming a member's name, then four
           members' heads, each declaring 16 MiB and sending nothing more;
           beside each, another member's 200 KB save (or 250 KB cutting
           submission of 2,000 bundles) and trivial read, repeated.
  stall    one worker's 200 connections loop the print list of the order
           of 20,000 bundles; another member's trivial read p50/p99 and a
           save now and then.
  conns    4,000 connections with unfinished 60 KB heads, then 4,000 with
           a session and 64 KB bodies less their last byte; beside each,
           another member's save and read; peak VmRSS and VmRSS once they
           are gone.
  flood    one, four and eight members (or the counts given), each with
           200 connections looping the cutting statistics of an order of
           20,000 bundles, each member in a process of its own; another
           member's trivial read p50/p99 and 269 KB saves beside them.
  idle     10,050 connections that send nothing, each opened again as soon
           as the service closes it; another member's reads, each on a new
           connection: how many succeed, p50/p99, peak VmRSS.
  heads    10,050 connections that each send a request head without its
           end, opened again as the service closes them; another member's
           reads, one on a kept connection and one on a new connection in
           turn: how many succeed, p50/p99, peak VmRSS.
  writes   one member's 64 connections looping "/admin/addcutting" of
           2,000 bundles (in a process of its own); the administrator's
           one-field saves one after another: p50/p99 and counts.
  writers  four members each on 16 connections, eight on 8, two on 32
           beside a stranger's 64 connections of wrong logins (or the cases
           given, e.g. 4x16,8x8,2x32+s), each member looping
           "/admin/addcutting" of 2,000 bundles; the administrator's
           one-field saves one after another and another member's login
           every tenth: p50/p99, and the stand-in's CPU and time waiting
           for a processor a second (/proc schedstat).
  progress a demo order grown by 28,000 bundles of a colour and size of
           their own: the bytes and time of two of its bundle progress pages
           (a page of the demo's colour, a page past its last process), 50
           connections of two members looping them in turn (their pages a
           second, another member's trivial read p50/p99, peak VmRSS), then
           the first page, every bundle on each of its cards (bytes, time,
           peak VmRSS).

  orderreads
           a demo order grown by 2,000 bundles: 1, 8 and 50 clients (or the
           counts given), each on a connection of its own, loop its record
           ("/admin/getorderinfo") and then its cutting statistics
           ("/admin/getcuttingstats"): requests a second, the stand-in's CPU
           time a request (/proc schedstat) and its time waiting for a
           processor, and the load.

  saturation
           100 members (or the count given), each keeping one connection
           busy: half loop "/admin/addcutting" of 2,000 bundles, half the
           unfiltered first bundle progress page of an order grown by
           4,000 bundles; meanwhile, one after another, another member's
           login, the administrator's one-field save and a caller with a
           forged session (a member's name, a wrong token), once the
           members have run 60 s (SATURATION_WARMUP): p50/p99/max of
           each, and the stand-in's CPU and time waiting for a processor.

Usage:

    scripts/standin-load.py build-tests/standin/tessaloom-standin [readers|bodies|members|stall|conns|flood|idle|progress|heads|writes|writers|orderreads|saturation|all] [seconds] [flood counts, e.g. 1,4,8, writers' cases, the order reads' clients or the saturation's members]

Figures, not a test: they depend on the machine and its load.
"""

import gzip
import hashlib
import http.client
import json
import multiprocessing
import os
import resource
import selectors
import socket
import sqlite3
import sys
import threading
import time

from standinclient import login, memory, start
import standinclient

WORKERS = [("13800000005", "demo1234"), ("13800000006", "demo1234"), ("13800000004", "Tg530982")]
ADMIN = ("13800000001", "demo1234")
# Four members for the attacks (manager, cutter, two workers); the saver is
# the administrator.
ATTACKERS = [("13800000002", "demo1234"), ("13800000003", "demo1234"), ("13800000005", "demo1234"),
             ("13800000006", "demo1234")]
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


def big_order(port, admin, bundles, fresh=False):
    """The first demo order that takes `bundles` more bundles (with `fresh`,
    of those an earlier part has not grown): its _id."""
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    for o in orders:
        if fresh and post(port, "/admin/getcuttingstats", {"mainid": o["_id"]}, admin).get(
                "data", {}).get("totalBundles", 0) >= 1000:
            continue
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


def reads_beside(port, admin, seconds, write):
    """Another member's trivial reads for `seconds`, with `write()` every 20th
    read: the read times in ms and what each write returned."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    times, writes = [], []
    end = time.time() + seconds
    while time.time() < end:
        start = time.perf_counter()
        c.request("POST", "/admin/getorderlistbyids", json.dumps({"ids": ""}),
                  dict(admin, **{"Content-Type": "application/json"}))
        reply = c.getresponse().read()
        times.append((time.perf_counter() - start) * 1000)
        assert b'"status":1' in reply, reply[:200]
        if len(times) % 20 == 0:
            writes.append(write())
        time.sleep(0.01)
    return times, writes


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
    with Peak(pid) as peak:
        for t in threads:
            t.start()
        time.sleep(1)
        def write():
            start = time.perf_counter()
            post(port, "/miniapps/updateuser", {"name": "演示管理员"}, admin)
            return (time.perf_counter() - start) * 1000
        times, writes = reads_beside(port, admin, seconds, write)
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


def post_status(port, path, data, h, timeout=120):
    """A POST of raw bytes: (HTTP status, reply "status" or None, ms)."""
    start = time.perf_counter()
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
        c.request("POST", path, data, dict(h, **{"Content-Type": "application/json"}))
        r = c.getresponse()
        body = r.read()
        c.close()
        try:
            status = json.loads(body).get("status")
        except ValueError:
            status = None
        return r.status, status, (time.perf_counter() - start) * 1000
    except OSError as e:
        return type(e).__name__, None, (time.perf_counter() - start) * 1000


def padded_save(h, size):
    """A save of the member's own record padded to size bytes."""
    body = json.dumps({"_id": h["username"], "favoriteOrders": []}).encode()
    return body + b" " * (size - len(body))


def beside(port, admin, label, rounds, save=None):
    """Another member's save and trivial read, `rounds` times each."""
    saves, reads = [], []
    data = save or padded_save(admin, 200 * 1000)
    path = "/admin/addcutting" if save else "/miniapps/updateuser"
    for _ in range(rounds):
        saves.append(post_status(port, path, data, admin))
        reads.append(post_status(port, "/admin/getorderlistbyids", json.dumps({"ids": ""}).encode(), admin))
    ok = sum(1 for s in saves if s[0] == 200 and s[1] == 1)
    print("  %s: another member's %s: %d of %d saved (%s); read p50 %.1f ms, max %.1f ms, %d of %d answered"
          % (label, "cutting submission of 2,000 bundles (%d KB)" % (len(data) // 1000) if save
             else "save of %d KB" % (len(data) // 1000), ok, len(saves),
             counts([str(s[0]) + "/" + str(s[1]) for s in saves]), percentile([r[2] for r in reads], 0.5),
             max(r[2] for r in reads), sum(1 for r in reads if r[1] == 1), len(reads)))


def open_heads(port, heads):
    """A connection per head, each sent; the sockets."""
    socks = []
    for head in heads:
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.sendall(head)
            socks.append(s)
        except OSError:
            pass
    return socks


def first_status(s):
    try:
        s.settimeout(30)
        reply = s.recv(200)
        return reply.split(b" ")[1].decode() if reply else "closed"
    except (OSError, IndexError):
        return "none"


def cutting_of_2000(port, admin):
    """The body of one "/admin/addcutting" of 2,000 bundles on the first order
    that no lock holds."""
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    order = next(o for o in orders if not o.get("lockorder") and not o.get("lockcutting"))["_id"]
    bundles = [{"bundle": i + 1, "num": 10, "size": "M", "colour": "红", "sequence": str(i + 1), "batch": "1",
                "des": "备注"} for i in range(2000)]
    return json.dumps({"mainid": order, "data": bundles}).encode()


def members(port, pid):
    admin = login(port, *ADMIN)
    cutting = cutting_of_2000(port, admin)
    idle = settle(pid, 2)
    print("idle VmRSS %d MB" % idle)
    with Peak(pid) as peak:
        claim = ("POST /admin/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Expect: 100-continue\r\nusername: %s\r\nContent-Length: %d\r\n\r\n" % (admin["username"], 16 * MB))
        socks = open_heads(port, [claim.encode()] * 4)
        told = [first_status(s) for s in socks]
        print("4 strangers' logins claiming the member's name, 16 MiB declared: told %s" % counts(told))
        beside(port, admin, "meanwhile", 10)
        for s in socks:
            s.close()
    print("  peak VmRSS %d MB" % peak.peak)
    sessions = [login(port, *a) for a in ATTACKERS]
    with Peak(pid) as peak:
        heads = [("POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Expect: 100-continue\r\nusername: %s\r\npassword: %s\r\nContent-Length: %d\r\n\r\n"
                  % (h["username"], h["password"], 16 * MB)).encode() for h in sessions]
        socks = open_heads(port, heads)
        told = [first_status(s) for s in socks]
        print("4 members' heads of 16 MiB sending nothing: told %s" % counts(told))
        beside(port, admin, "meanwhile", 18, cutting)
        beside(port, admin, "meanwhile", 10)
        for s in socks:
            s.close()
    print("  peak VmRSS %d MB; %d MB 3 s after" % (peak.peak, settle(pid, 3)))


def stall(port, pid, seconds):
    admin = login(port, *ADMIN)
    order = big_order(port, admin, 20000)
    worker = login(port, *WORKERS[0])
    body = json.dumps({"mainid": order, "filterType": "all"}).encode()
    stop = threading.Event()
    lists = [0]
    failures = [0]

    def looper():
        while not stop.is_set():
            try:
                c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
                while not stop.is_set():
                    c.request("POST", "/admin/getcuttingforprint", body,
                              dict(worker, **{"Content-Type": "application/json"}))
                    r = c.getresponse()
                    r.read()
                    lists[0] += 1
            except (OSError, http.client.HTTPException):
                failures[0] += 1

    idle = settle(pid, 2)
    threads = [threading.Thread(target=looper, daemon=True) for _ in range(200)]
    with Peak(pid) as peak:
        for t in threads:
            t.start()
        time.sleep(2)
        times, saves = reads_beside(
            port, admin, seconds,
            lambda: post_status(port, "/miniapps/updateuser", padded_save(admin, 200 * 1000), admin))
        stop.set()
        for t in threads:
            t.join(timeout=60)
    print("idle VmRSS %d MB; one worker's 200 connections looping the print list of 20,000 bundles: "
          "%d lists in %ds, %d connection failures" % (idle, lists[0], seconds, failures[0]))
    print("another member's trivial read: p50 %.1f ms  p99 %.1f ms  max %.1f ms  (%d reads)"
          % (percentile(times, 0.5), percentile(times, 0.99), max(times), len(times)))
    print("another member's 200 KB save: %s, p50 %.1f ms  max %.1f ms"
          % (counts(["%s/%s" % (s[0], s[1]) for s in saves]), percentile([s[2] for s in saves], 0.5),
             max([s[2] for s in saves] or [0])))
    print("peak VmRSS %d MB; %d MB 5 s after" % (peak.peak, settle(pid, 5)))


def conns(port, pid, count=4000):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    admin = login(port, *ADMIN)
    worker = login(port, *WORKERS[0])
    idle = settle(pid, 2)
    print("idle VmRSS %d MB" % idle)

    def attack(label, one):
        socks = []
        lock = threading.Lock()

        def opener(n):
            mine = []
            for _ in range(n):
                try:
                    s = socket.create_connection(("127.0.0.1", port), timeout=10)
                    s.settimeout(10)
                    s.sendall(one)
                    mine.append(s)
                except OSError:
                    pass
            with lock:
                socks.extend(mine)

        with Peak(pid) as peak:
            threads = [threading.Thread(target=opener, args=(count // 20,)) for _ in range(20)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            told = 0
            for s in socks:
                s.setblocking(False)
                try:
                    if s.recv(1, socket.MSG_PEEK):
                        told += 1
                except OSError:
                    pass
            print("%s: %d connections held, %d told already; peak VmRSS so far %d MB"
                  % (label, len(socks), told, peak.peak))
            beside(port, admin, "meanwhile", 5)
            for s in socks:
                s.close()
        print("  peak VmRSS %d MB; %d MB 3 s after they left" % (peak.peak, settle(pid, 3)))

    head = b"POST /admin/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + b"a" * (60 * 1000)
    attack("%d unfinished heads of 60 KB" % count, head)
    body = ("POST /miniapps/updateuser HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
            "username: %s\r\npassword: %s\r\nContent-Length: %d\r\n\r\n"
            % (worker["username"], worker["password"], 64 * 1024)).encode() + b"{" + b" " * (64 * 1024 - 2)
    attack("%d sessions' bodies of 64 KiB less their last byte" % count, body)


def more_members(db_path, count, source_phone="13800000005", first=0):
    """count more accounts beside the demo's, copies of source_phone's person
    and account (the same password and rights): their phones. `first`
    numbers them on from an earlier call."""
    con = sqlite3.connect(db_path, timeout=60)

    def copy(table, where, value, changed):
        cols = [r[1] for r in con.execute("PRAGMA table_info(%s)" % table)]
        picked = ", ".join("?" if c in changed else c for c in cols)
        con.execute("INSERT INTO %s (%s) SELECT %s FROM %s WHERE %s = ?"
                    % (table, ", ".join(cols), picked, table, where),
                    [changed[c] for c in cols if c in changed] + [value])

    source = con.execute("SELECT openid FROM people WHERE wxphone = ?", (source_phone,)).fetchone()[0]
    phones = []
    for i in range(first, first + count):
        phone, openid = "139000001%02d" % i, "loadperson%d" % i
        copy("people", "openid", source, {"openid": openid, "wxphone": phone})
        copy("users", "openid", source, {"_id": "loaduser%d" % i, "openid": openid, "name": "压测%d" % i})
        phones.append(phone)
    con.commit()
    con.close()
    return phones


def request_looper(port, path, members, bodies, connections, stop, counts, stamps=False):
    """`connections` connections, of the members (session headers) in turn,
    each looping POSTs of the bodies in turn to path until stop; puts
    (answered, failed, times in ms) in counts, with `stamps` and the moments
    (time.time()) the answers came."""
    done, failed, times, ends = [0], [0], [], []
    lock = threading.Lock()

    def loop(n):
        h = dict(members[n % len(members)], **{"Content-Type": "application/json"})
        c, i = None, n
        while not stop.is_set():
            start = time.perf_counter()
            try:
                if c is None:
                    c = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
                c.request("POST", path, bodies[i % len(bodies)], h)
                ok = b'"status":1' in c.getresponse().read()
                i += 1
                with lock:
                    done[0] += ok
                    failed[0] += not ok
                    times.append((time.perf_counter() - start) * 1000)
                    if stamps and ok:
                        ends.append(time.time())
            except (OSError, http.client.HTTPException):
                c = None
                with lock:
                    failed[0] += 1

    threads = [threading.Thread(target=loop, args=(n,), daemon=True) for n in range(connections)]
    for t in threads:
        t.start()
    stop.wait()
    for t in threads:
        t.join(timeout=120)
    counts.put((done[0], failed[0], times, ends) if stamps else (done[0], failed[0], times))


def flood(port, proc, seconds, sizes):
    admin = login(port, *ADMIN)
    order = big_order(port, admin, 20000)
    body = json.dumps({"mainid": order}).encode()
    phones = [a[0] for a in ATTACKERS] + ["13800000009"] + more_members(proc.db, max(sizes))
    members = [login(port, phone, "demo1234") for phone in phones[:max(sizes)]]
    one = post(port, "/admin/getcuttingstats", {"mainid": order}, members[0])
    assert one["status"] == 1, one
    print("cutting statistics of %d bundles: %d bytes" % (20000, len(json.dumps(one).encode())))
    context = multiprocessing.get_context("fork")
    for size in sizes:
        stop, counts = context.Event(), context.Queue()
        procs = [context.Process(target=request_looper,
                                 args=(port, "/admin/getcuttingstats", [h], [body], 200, stop, counts))
                 for h in members[:size]]
        with Peak(proc.pid) as peak:
            for p in procs:
                p.start()
            time.sleep(3)
            times, saves = reads_beside(
                port, admin, seconds,
                lambda: post_status(port, "/miniapps/updateuser", padded_save(admin, 269 * 1000), admin))
            stop.set()
            done = [counts.get() for _ in procs]
            for p in procs:
                p.join()
        saved = sum(1 for s in saves if s[0] == 200 and s[1] == 1)
        print("%d flooding member%s x 200 connections: %d statistics in %ds, %d failed; peak VmRSS %d MB"
              % (size, "" if size == 1 else "s", sum(d[0] for d in done), seconds, sum(d[1] for d in done), peak.peak))
        print("  another member's trivial read: p50 %.1f ms  p99 %.1f ms  max %.1f ms  (%d reads)"
              % (percentile(times, 0.5), percentile(times, 0.99), max(times), len(times)))
        print("  another member's 269 KB save: %d of %d saved, p50 %.1f ms  p99 %.1f ms"
              % (saved, len(saves), percentile([s[2] for s in saves], 0.5), percentile([s[2] for s in saves], 0.99)))


def held(port, count, first):
    """count connections, each sending `first` (may be empty) and then
    nothing, each opened again as soon as the service closes it, until the
    returned stop() is called; stop() closes them and returns (opened in
    all, open at the end)."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    sockets = selectors.DefaultSelector()
    done = threading.Event()
    opened = [0]

    def open_one():
        try:
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            if first:
                s.sendall(first)
            s.setblocking(False)
            sockets.register(s, selectors.EVENT_READ)
            opened[0] += 1
        except OSError:
            pass

    def holder():
        while not done.is_set():
            for key, _ in sockets.select(timeout=0.1):
                s = key.fileobj
                try:
                    gone = s.recv(4096) == b""
                except BlockingIOError:
                    gone = False
                except OSError:
                    gone = True
                if gone:
                    sockets.unregister(s)
                    s.close()
                    open_one()

    for _ in range(count):
        open_one()
    thread = threading.Thread(target=holder, daemon=True)
    thread.start()

    def stop():
        done.set()
        thread.join()
        now = len(sockets.get_map())
        for key in list(sockets.get_map().values()):
            key.fileobj.close()
        return opened[0], now

    return stop


def idle(port, pid, seconds, count=10050):
    admin = login(port, *ADMIN)
    idle_rss = settle(pid, 1)
    with Peak(pid) as peak:
        stop = held(port, count, b"")
        results = []
        end = time.time() + seconds
        while time.time() < end:
            results.append(post_status(port, "/admin/getorderlistbyids", json.dumps({"ids": ""}).encode(), admin,
                                       timeout=10))
            time.sleep(0.05)
        opened, held_now = stop()
    ok = [r[2] for r in results if r[0] == 200 and r[1] == 1]
    print("%d idle connections held (%d opened in all, %d open at the end); idle VmRSS %d MB, peak %d MB"
          % (count, opened, held_now, idle_rss, peak.peak))
    print("  another member's reads, a new connection each: %d of %d succeeded (%s), p50 %.1f ms  p99 %.1f ms"
          % (len(ok), len(results), counts([str(r[0]) + "/" + str(r[1]) for r in results]), percentile(ok, 0.5),
             percentile(ok, 0.99)))
    print("  %d MB 3 s after they left" % settle(pid, 3))


def grown_order(port, admin, bundles):
    """The first demo order with processes and bundles, grown by `bundles`
    bundles of 灰/XL: its _id and the colour of its own first bundle."""
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    for o in orders:
        first = post(port, "/admin/getallbundlesprogress", {"mainid": o["_id"], "page": 0, "pageSize": 10}, admin)
        data = first.get("data") or {}
        if first.get("status") != 1 or not data.get("bundleProgressList") or not data.get("allColours"):
            continue
        done = 0
        while done < bundles:
            n = min(10000, bundles - done)
            add = [{"bundle": i + 1, "num": 10, "size": "XL", "colour": "灰", "sequence": str(i + 1), "batch": "9",
                    "des": ""} for i in range(n)]
            if standinclient.post(port, "/admin/addcutting", {"mainid": o["_id"], "data": add}, admin,
                                  timeout=300)["status"] != 1:
                break
            done += n
        if done >= bundles:
            return o["_id"], data["allColours"][0]
    raise SystemExit("no demo order with processes took %d bundles" % bundles)


def progress(port, proc, seconds, bundles=28000, clients=50):
    admin = login(port, *ADMIN)
    members = [admin, login(port, "13800000002", "demo1234")]
    reader = login(port, "13800000003", "demo1234")
    order, colour = grown_order(port, admin, bundles)
    pages = [("first page", {"mainid": order, "page": 0, "pageSize": 10, "filterColours": [], "filterSizes": []}),
             ("a page of %s" % colour, {"mainid": order, "page": 0, "pageSize": 10, "filterColours": [colour],
                                       "filterSizes": []}),
             ("a page past its last process", {"mainid": order, "page": 999, "pageSize": 10, "filterColours": [],
                                               "filterSizes": []})]

    def singly(label, body):
        times, size = [], 0
        for _ in range(5):
            start = time.perf_counter()
            raw = standinclient.post_raw(port, "/admin/getallbundlesprogress", body, admin, timeout=300)
            times.append((time.perf_counter() - start) * 1000)
            size = len(raw)
        print("bundle progress of an order grown by %d bundles, %s: %d bytes, p50 %.0f ms"
              % (bundles, label, size, percentile(times, 0.5)))

    for label, body in pages[1:]:
        singly(label, body)
    bodies = [json.dumps(body).encode() for _, body in pages[1:]]
    context = multiprocessing.get_context("fork")
    stop, counts = context.Event(), context.Queue()
    # Five processes of ten connections: one Python process would be the
    # bottleneck, not the service.
    procs = [context.Process(target=request_looper,
                             args=(port, "/admin/getallbundlesprogress", members, bodies, clients // 5, stop, counts))
             for _ in range(5)]
    with Peak(proc.pid) as peak:
        for p in procs:
            p.start()
        time.sleep(2)
        before = time.time()
        times, _ = reads_beside(port, reader, seconds, lambda: 0)
        stop.set()
        elapsed = time.time() - before + 2
        done = [counts.get() for _ in procs]
        for p in procs:
            p.join()
    print("%d connections looping the last two pages: %.0f pages/s, %d failed; peak VmRSS %d MB"
          % (clients, sum(d[0] for d in done) / elapsed, sum(d[1] for d in done), peak.peak))
    print("  another member's trivial read: p50 %.1f ms  p99 %.1f ms  (%d reads)"
          % (percentile(times, 0.5), percentile(times, 0.99), len(times)))
    with Peak(proc.pid) as peak:
        singly(*pages[0])
    print("  peak VmRSS %d MB" % peak.peak)


def heads(port, pid, seconds, count=10050):
    admin = login(port, *ADMIN)
    idle_rss = settle(pid, 1)
    read = json.dumps({"ids": ""}).encode()
    kept = [None]

    def kept_read():
        start = time.perf_counter()
        try:
            if kept[0] is None:
                kept[0] = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            kept[0].request("POST", "/admin/getorderlistbyids", read, dict(admin, **{"Content-Type": "application/json"}))
            r = kept[0].getresponse()
            body = r.read()
            return r.status, json.loads(body).get("status"), (time.perf_counter() - start) * 1000
        except (OSError, http.client.HTTPException, ValueError) as e:
            kept[0] = None
            return type(e).__name__, None, (time.perf_counter() - start) * 1000

    with Peak(pid) as peak:
        stop = held(port, count, b"POST /admin/getorderlistbyids HTTP/1.1\r\nHost: x\r\n")
        on_kept, on_new = [], []
        end = time.time() + seconds
        while time.time() < end:
            on_kept.append(kept_read())
            on_new.append(post_status(port, "/admin/getorderlistbyids", read, admin, timeout=10))
            time.sleep(0.05)
        opened, held_now = stop()
    print("%d connections with half-sent heads (%d opened in all, %d open at the end); idle VmRSS %d MB, peak %d MB"
          % (count, opened, held_now, idle_rss, peak.peak))
    for label, results in (("on its kept connection", on_kept), ("a new connection each", on_new)):
        ok = [r[2] for r in results if r[0] == 200 and r[1] == 1]
        print("  another member's reads, %s: %d of %d succeeded (%s), p50 %.1f ms  p99 %.1f ms"
              % (label, len(ok), len(results), counts([str(r[0]) + "/" + str(r[1]) for r in results]),
                 percentile(ok, 0.5), percentile(ok, 0.99)))
    print("  %d MB 3 s after they left" % settle(pid, 3))


def writes(port, proc, seconds, connections=64):
    admin = login(port, *ADMIN)
    cutter = login(port, *ATTACKERS[1])
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    order = next(o for o in orders if not o.get("lockorder") and not o.get("lockcutting"))["_id"]
    bundles = [{"bundle": i + 1, "num": 10, "size": "M", "colour": "红", "sequence": str(i + 1), "batch": "1",
                "des": "备注"} for i in range(2000)]
    body = json.dumps({"mainid": order, "data": bundles}).encode()
    save = json.dumps({"_id": admin["username"], "favoriteOrders": []}).encode()
    alone = [post_status(port, "/admin/addcutting", body, cutter) for _ in range(5)]
    assert all(a[1] == 1 for a in alone), alone
    saves_alone = [post_status(port, "/miniapps/updateuser", save, admin) for _ in range(20)]
    print("a cutting submission of 2,000 bundles (%d KB) alone: p50 %.1f ms; the administrator's one-field save "
          "alone: p50 %.1f ms" % (len(body) // 1000, percentile([a[2] for a in alone], 0.5),
                                 percentile([a[2] for a in saves_alone], 0.5)))
    context = multiprocessing.get_context("fork")
    stop, got = context.Event(), context.Queue()
    flood_proc = context.Process(target=request_looper,
                                 args=(port, "/admin/addcutting", [cutter], [body], connections, stop, got))
    with Peak(proc.pid) as peak:
        flood_proc.start()
        time.sleep(3)
        saves = []
        end = time.time() + seconds
        while time.time() < end:
            saves.append(post_status(port, "/miniapps/updateuser", save, admin))
            time.sleep(0.05)
        stop.set()
        saved, failed, times = got.get()
        flood_proc.join()
    ok = [s[2] for s in saves if s[0] == 200 and s[1] == 1]
    print("one member's %d connections looping it: %d saved, %d failed, p50 %.1f ms  p99 %.1f ms; peak VmRSS %d MB"
          % (connections, saved, failed, percentile(times, 0.5), percentile(times, 0.99), peak.peak))
    print("  the administrator's one-field saves beside it: %d of %d saved (%s), p50 %.1f ms  p99 %.1f ms  max %.1f ms"
          % (len(ok), len(saves), counts([str(s[0]) + "/" + str(s[1]) for s in saves]), percentile(ok, 0.5),
             percentile(ok, 0.99), max(ok or [0])))


def schedstat(pid):
    """CPU time and time spent waiting for a processor (runnable, not
    running) of all the process's threads so far, in seconds."""
    cpu = wait = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ran, waited = f.read().split()[:2]
        except (OSError, ValueError):
            continue
        cpu += int(ran)
        wait += int(waited)
    return cpu / 1e9, wait / 1e9


def writers(port, proc, seconds, cases):
    """For each case "MxC" (M members, C connections each, "+s" a stranger's
    wrong-login flood beside them): M members with the cutting right each
    loop "/admin/addcutting" of 2,000 bundles on C connections, each member
    in a process of its own; the administrator's one-field saves one after
    another, and every tenth a login of another member."""
    admin = login(port, *ADMIN)
    body = cutting_of_2000(port, admin)
    save = json.dumps({"_id": admin["username"], "favoriteOrders": []}).encode()
    most = max(int(case.split("x")[0]) for case in cases)
    # Cutters: the demo's and copies of it.
    phones = [ATTACKERS[1][0]] + more_members(proc.db, most - 1, ATTACKERS[1][0])
    cutters = [login(port, phone, "demo1234") for phone in phones]
    one = post_status(port, "/admin/addcutting", body, cutters[-1])
    assert one[1] == 1, one
    other = WORKERS[2]
    wrong = [json.dumps({"wxphone": "137%08d" % n, "password": "0" * 32}).encode() for n in range(20000)]
    context = multiprocessing.get_context("fork")
    for case in cases:
        stranger = case.endswith("+s")
        size, connections = (int(n) for n in case.rstrip("+s").split("x"))
        stop, got, refused = context.Event(), context.Queue(), context.Queue()
        procs = [context.Process(target=request_looper,
                                 args=(port, "/admin/addcutting", [h], [body], connections, stop, got))
                 for h in cutters[:size]]
        if stranger:
            procs.append(context.Process(target=request_looper,
                                         args=(port, "/admin/login", [{}], wrong, 64, stop, refused)))
        with Peak(proc.pid) as peak:
            for p in procs:
                p.start()
            time.sleep(3)
            saves, logins = [], []
            cpu0, wait0 = schedstat(proc.pid)
            load0 = os.getloadavg()[0]
            end = time.time() + seconds
            while time.time() < end:
                saves.append(post_status(port, "/miniapps/updateuser", save, admin))
                if len(saves) % 10 == 0:
                    start = time.perf_counter()
                    login(port, *other)
                    logins.append((time.perf_counter() - start) * 1000)
                time.sleep(0.05)
            cpu1, wait1 = schedstat(proc.pid)
            load1 = os.getloadavg()[0]
            stop.set()
            done = [got.get() for _ in range(size)]
            wrongs = refused.get() if stranger else (0, 0, [])
            for p in procs:
                p.join()
        ok = [s[2] for s in saves if s[0] == 200 and s[1] == 1]
        written = sum(d[0] for d in done)
        print("%d member%s x %d connections looping a cutting submission of 2,000 bundles: %d written in %ds "
              "(p50 %.0f ms), %d failed; peak VmRSS %d MB"
              % (size, "" if size == 1 else "s", connections, written, seconds,
                 percentile([t for d in done for t in d[2]], 0.5), sum(d[1] for d in done), peak.peak))
        if stranger:
            print("  a stranger's 64 connections looping logins with wrong passwords: %d refused in %ds"
                  % (wrongs[1], seconds))
        print("  the administrator's one-field saves: %d of %d saved (%s), p50 %.0f ms  p99 %.0f ms  max %.0f ms"
              % (len(ok), len(saves), counts([str(s[0]) + "/" + str(s[1]) for s in saves]), percentile(ok, 0.5),
                 percentile(ok, 0.99), max(ok or [0])))
        print("  another member's logins: p50 %.0f ms  max %.0f ms (%d)"
              % (percentile(logins, 0.5), max(logins or [0]), len(logins)))
        print("  the stand-in's threads: %.1f s of CPU a second, %.2f s a second waiting for a processor; "
              "load %.0f-%.0f" % ((cpu1 - cpu0) / seconds, (wait1 - wait0) / seconds, load0, load1))


def order_reads(port, proc, seconds, clients):
    """Each count of clients, each client a connection of its own, looping
    the record and then the cutting statistics of an order grown by 2,000
    bundles: requests a second and the stand-in's CPU time a request."""
    admin = login(port, *ADMIN)
    order = big_order(port, admin, 2000, fresh=True)
    routes = (("/admin/getorderinfo", {"_id": order}), ("/admin/getcuttingstats", {"mainid": order}))
    for path, body in routes:
        one = post(port, path, body, admin)
        assert one["status"] == 1, one
        print("%s of an order grown by 2,000 bundles: %d bytes" % (path, len(json.dumps(one).encode())))
    context = multiprocessing.get_context("fork")
    for path, body in routes:
        data = json.dumps(body).encode()
        for n in clients:
            # At most ten connections to a process: one Python process would
            # be the bottleneck, not the service.
            k = (n + 9) // 10
            groups = [n // k + (1 if i < n % k else 0) for i in range(k)]
            stop, got = context.Event(), context.Queue()
            procs = [context.Process(target=request_looper, args=(port, path, [admin], [data], g, stop, got, True))
                     for g in groups]
            for p in procs:
                p.start()
            time.sleep(2)
            # Counted from the replies' times taken in the window only.
            mark = time.time()
            cpu0, wait0 = schedstat(proc.pid)
            load0 = os.getloadavg()[0]
            time.sleep(seconds)
            cpu1, wait1 = schedstat(proc.pid)
            load1 = os.getloadavg()[0]
            elapsed = time.time() - mark
            stop.set()
            done = [got.get() for _ in procs]
            for p in procs:
                p.join()
            answered = sum(sum(1 for t in d[3] if mark <= t < mark + elapsed) for d in done)
            print("%s, %d client%s: %.0f req/s, %.2f ms of CPU a request (%.1f s of CPU a second, %.2f s waiting "
                  "for a processor), p50 %.1f ms, %d failed; load %.0f-%.0f"
                  % (path, n, "" if n == 1 else "s", answered / elapsed, (cpu1 - cpu0) * 1000 / max(1, answered),
                     (cpu1 - cpu0) / elapsed, (wait1 - wait0) / elapsed,
                     percentile([t for d in done for t in d[2]], 0.5), sum(d[1] for d in done), load0, load1))


def saturation(port, proc, seconds, count, grown=4000, warmup=int(os.environ.get("SATURATION_WARMUP", "60"))):
    """count members each keep one connection busy, half with a cutting
    submission of 2,000 bundles, half with the unfiltered first bundle
    progress page of a large order; another member's login, the
    administrator's one-field save and a forged session's read meanwhile."""
    admin = login(port, *ADMIN)
    progress_order, _ = grown_order(port, admin, grown)
    orders = post(port, "/admin/getorderlist", {"limit": 50, "offset": 0, "filterMode": "all"}, admin)["data"]
    write_order = next(o for o in orders if not o.get("lockorder") and not o.get("lockcutting")
                       and o["_id"] != progress_order)["_id"]
    bundles = [{"bundle": i + 1, "num": 10, "size": "M", "colour": "红", "sequence": str(i + 1), "batch": "1",
                "des": "备注"} for i in range(2000)]
    cutting = json.dumps({"mainid": write_order, "data": bundles}).encode()
    page = json.dumps({"mainid": progress_order, "page": 0, "pageSize": 10, "filterColours": [],
                       "filterSizes": []}).encode()
    writers_n = (count + 1) // 2
    # Copies of the cutter (writes) and of the manager (progress pages).
    phones = more_members(proc.db, writers_n, ATTACKERS[1][0]) + more_members(
        proc.db, count - writers_n, ATTACKERS[0][0], first=writers_n)
    sessions = [login(port, phone, "demo1234") for phone in phones]
    alone_write = [post_status(port, "/admin/addcutting", cutting, sessions[0]) for _ in range(3)]
    alone_page = [post_status(port, "/admin/getallbundlesprogress", page, sessions[-1]) for _ in range(3)]
    assert all(a[1] == 1 for a in alone_write + alone_page), (alone_write, alone_page)
    print("alone: a cutting submission of 2,000 bundles p50 %.0f ms, the first progress page of an order of "
          "%d more bundles p50 %.0f ms" % (percentile([a[2] for a in alone_write], 0.5), grown,
                                                percentile([a[2] for a in alone_page], 0.5)))
    save = json.dumps({"_id": admin["username"], "favoriteOrders": []}).encode()
    read = json.dumps({"ids": ""}).encode()
    forged = {"username": sessions[0]["username"], "password": "0" * 32}
    login_body = json.dumps({"wxphone": WORKERS[2][0],
                             "password": hashlib.md5(WORKERS[2][1].encode()).hexdigest()}).encode()
    context = multiprocessing.get_context("fork")
    stop, got = context.Event(), context.Queue()
    # Ten members to a process: one Python process would be the bottleneck.
    groups = [(path, sessions[i:min(i + 10, end)], body)
              for path, body, start_at, end in (("/admin/addcutting", cutting, 0, writers_n),
                                                ("/admin/getallbundlesprogress", page, writers_n, count))
              for i in range(start_at, end, 10)]
    procs = [context.Process(target=request_looper, args=(port, path, members, [body], len(members), stop, got))
             for path, members, body in groups]
    with Peak(proc.pid) as peak:
        for p in procs:
            p.start()
        # Past the first round, in which members new to the write lock go
        # first (30 s and more on a busy machine).
        time.sleep(warmup)
        logins, saves, strangers = [], [], []
        cpu0, wait0 = schedstat(proc.pid)
        load0 = os.getloadavg()[0]
        end = time.time() + seconds

        def one_after_another(results, path, body, h):
            while time.time() < end:
                results.append(post_status(port, path, body, h))
                time.sleep(0.05)

        # Each on its own, so that a slow one does not space out the others.
        callers = [threading.Thread(target=one_after_another, args=args)
                   for args in ((logins, "/admin/login", login_body, {}),
                                (saves, "/miniapps/updateuser", save, admin),
                                (strangers, "/admin/getorderlistbyids", read, forged))]
        for t in callers:
            t.start()
        for t in callers:
            t.join()
        cpu1, wait1 = schedstat(proc.pid)
        load1 = os.getloadavg()[0]
        stop.set()
        done = [got.get() for _ in procs]
        for p in procs:
            p.join()
    writes_done = done[:len([g for g in groups if g[0] == "/admin/addcutting"])]
    pages_done = done[len(writes_done):]
    print("%d members, one connection each: %d cutting submissions (p50 %.0f ms) and %d progress pages (p50 %.0f ms) "
          "in %ds, %d failed; peak VmRSS %d MB"
          % (count, sum(d[0] for d in writes_done), percentile([t for d in writes_done for t in d[2]], 0.5),
             sum(d[0] for d in pages_done), percentile([t for d in pages_done for t in d[2]], 0.5), seconds,
             sum(d[1] for d in done), peak.peak))
    ok_logins = [s[2] for s in logins if s[0] == 200 and s[1] == 1]
    ok_saves = [s[2] for s in saves if s[0] == 200 and s[1] == 1]
    refused = [s[2] for s in strangers if s[0] == 200 and s[1] != 1]
    for label, times, of in (("another member's login", ok_logins, len(logins)),
                             ("the administrator's one-field save", ok_saves, len(saves)),
                             ("a forged session's read, refused", refused, len(strangers))):
        print("  %s: %d of %d, p50 %.0f ms  p99 %.0f ms  max %.0f ms"
              % (label, len(times), of, percentile(times, 0.5), percentile(times, 0.99), max(times or [0])))
    print("  the stand-in's threads: %.1f s of CPU a second, %.2f s a second waiting for a processor; load %.0f-%.0f"
          % ((cpu1 - cpu0) / seconds, (wait1 - wait0) / seconds, load0, load1))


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
        if part in ("members", "all"):
            members(port, proc.pid)
        if part in ("stall", "all"):
            stall(port, proc.pid, seconds)
        if part in ("conns", "all"):
            conns(port, proc.pid)
        if part in ("flood", "all"):
            sizes = [int(n) for n in (sys.argv[4] if len(sys.argv) > 4 else "1,4,8").split(",")]
            flood(port, proc, seconds, sizes)
        if part in ("idle", "all"):
            idle(port, proc.pid, seconds)
        if part in ("progress", "all"):
            progress(port, proc, seconds)
        if part in ("heads", "all"):
            heads(port, proc.pid, seconds)
        if part in ("writes", "all"):
            writes(port, proc, seconds)
        if part in ("writers", "all"):
            writers(port, proc, seconds, (sys.argv[4] if len(sys.argv) > 4 and part == "writers"
                                          else "4x16,8x8,2x32+s").split(","))
        if part in ("orderreads", "all"):
            order_reads(port, proc, seconds, [int(n) for n in (sys.argv[4] if len(sys.argv) > 4 and part == "orderreads"
                                                                else "1,8,50").split(",")])
        if part == "saturation":
            saturation(port, proc, seconds, int(sys.argv[4]) if len(sys.argv) > 4 else 100)
    finally:
        proc.terminate()
        proc.wait()


if __name__ == "__main__":
    main()
