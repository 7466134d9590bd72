"""What the stand-in's measuring scripts share: a fresh stand-in on the demo
data, JSON requests to it, a session's headers and its memory figures."""

import hashlib
import http.client
import json
import os
import socket
import subprocess
import tempfile
import time


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start(binary, prefix):
    """The stand-in on a fresh demo database and a free port, once it takes
    connections: (process, port); the database file is process.db."""
    folder = tempfile.mkdtemp(prefix=prefix)
    port = free_port()
    proc = subprocess.Popen([binary, "--port", str(port), "--db", os.path.join(folder, "demo.sqlite"),
                             "--seed", "demo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc.db = os.path.join(folder, "demo.sqlite")
    for _ in range(300):
        try:
            socket.create_connection(("127.0.0.1", port)).close()
            break
        except OSError:
            time.sleep(0.1)
    return proc, port


def post_raw(port, path, body, headers=None, timeout=60):
    """A JSON POST; the reply's bytes."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    h = {"Content-Type": "application/json"}
    h.update(headers or {})
    c.request("POST", path, json.dumps(body), h)
    data = c.getresponse().read()
    c.close()
    return data


def post(port, path, body, headers=None, timeout=60):
    """A JSON POST; the reply as an object."""
    return json.loads(post_raw(port, path, body, headers, timeout))


def login(port, phone, password, **fields):
    """The session headers of a login as the client sends it (MD5 of the
    typed password), with any more fields of the login body."""
    body = {"wxphone": phone, "password": hashlib.md5(password.encode()).hexdigest()}
    body.update(fields)
    data = post(port, "/admin/login", body)["data"]
    return {"username": data["_id"], "password": data["password"]}


def memory(pid):
    """VmRSS and VmHWM of a process in MB."""
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(("VmRSS:", "VmHWM:")):
                key, value = line.split(":", 1)
                out[key] = int(value.split()[0]) // 1024
    return out
