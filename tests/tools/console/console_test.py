#!/usr/bin/env python3
"""The browser console's endpoints over HTTP, against a running simulator
(a small test terminal that the console starts) and the test switch, and
the terminal PIN its test codes show."""

import http.client
import json
import os
import runpy
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from console_fixture import ConsoleProcesses  # noqa: E402

ARGS = {}
# Real time a wait for the terminal fails after: a bound only, far above what
# it takes on a loaded machine.
REAL_TIME_LIMIT = 60
# The console's own bounds, short here: a read or write, a whole request.
SOCKET_TIME_LIMIT = 2.0
REQUEST_TIME_LIMIT = 4.0


def start(argv, **kw):
    return subprocess.Popen(argv, stdout=subprocess.PIPE, text=True, **kw)


def decode_grey_png(png):
    """(width, height, rows) of an 8-bit grey PNG, any row filter."""
    assert png[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, header = 8, b"", None
    while at < len(png):
        n = int.from_bytes(png[at:at + 4], "big")
        kind, body = png[at + 4:at + 8], png[at + 8:at + 8 + n]
        assert zlib.crc32(kind + body) == int.from_bytes(png[at + 8 + n:at + 12 + n], "big")
        if kind == b"IHDR":
            header = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    width, height = int.from_bytes(header[:4], "big"), int.from_bytes(header[4:8], "big")
    assert header[8:10] == b"\x08\x00", "not 8-bit grey"
    raw, rows, prev = zlib.decompress(idat), [], bytes(width)
    for y in range(height):
        kind, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a, b, c = line[x - 1] if x else 0, prev[x], prev[x - 1] if x else 0
            p = a + b - c
            near = min((abs(p - a), 0, a), (abs(p - b), 1, b), (abs(p - c), 2, c))[2]
            line[x] = (line[x] + (0, a, b, (a + b) // 2, near)[kind]) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, rows


class Console(ConsoleProcesses):
    @classmethod
    def start_all(cls):
        with open(os.path.join(cls.root, "settings.ini"), "w") as f:
            f.write("[ped]\npsp_pin_key = 0123456789ABCDEFFEDCBA9876543210\npsp_data_key = 1122334455667788\n")
        prefix = ARGS["prefix"].split()
        cls.switch = start(prefix + [ARGS["switch"], "--settings", os.path.join(cls.root, "settings.ini"),
                                     "--cards", ARGS["cards"]], stderr=subprocess.DEVNULL)
        cls.switch_port = int(cls.switch.stdout.readline().split()[1])
        control = int(cls.switch.stdout.readline().split()[1])
        cls.console = start([sys.executable, ARGS["console"], "--root", cls.root, "--switch-control", str(control),
                             "--cards", ARGS["cards"], "--socket-time-limit", str(SOCKET_TIME_LIMIT),
                             "--request-time-limit", str(REQUEST_TIME_LIMIT), "--"] + prefix + [ARGS["host"]],
                            stderr=subprocess.DEVNULL)
        line = cls.console.stdout.readline()
        cls.port = int(line.rstrip("/\n").rsplit(":", 1)[1])
        # The console serves at once; the terminal it started comes up on its own.
        deadline = time.monotonic() + REAL_TIME_LIMIT
        while True:
            c = http.client.HTTPConnection("127.0.0.1", cls.port, timeout=20)
            c.request("GET", "/api/screen")
            status = c.getresponse().status
            c.close()
            if status == 200:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("the terminal did not come up")
            time.sleep(0.05)

    def request(self, method, path, body=None, headers=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        h = {"Content-Type": "application/json"} if body is not None else {}
        h.update(headers or {})
        c.request(method, path, json.dumps(body) if body is not None else None, h)
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, dict(r.getheaders()), data

    def post(self, path, body):
        status, _, data = self.request("POST", path, body)
        return status, json.loads(data)

    def screen_text(self):
        status, _, data = self.request("GET", "/api/screen")
        self.assertEqual(status, 200, data)
        return json.loads(data)["text"]

    def until(self, check, what):
        # The terminal runs on its own: the answer is waited for, a loaded
        # machine may take long to give it.
        deadline = time.monotonic() + REAL_TIME_LIMIT
        while time.monotonic() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.05)
        self.fail(what)

    def test_page_and_screen(self):
        status, headers, data = self.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertIn(b"<title>Terminal console</title>", data)
        self.assertIn("default-src 'self'", data.decode())
        status, headers, data = self.request("GET", "/screen.png")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "image/png")
        self.assertTrue(data.startswith(b"\x89PNG\r\n\x1a\n"))

    def test_key_and_swipe_reach_the_simulator(self):
        self.assertEqual(self.post("/api/key", {"key": "5"}), (200, {"ok": True, "reply": ""}))
        self.until(lambda: "key 6" in self.screen_text(), "key 5 (code 6) not on the screen")
        self.assertEqual(self.post("/api/swipe", {"card": "rich"})[0], 200)
        self.until(lambda: "card 6037********7893" in self.screen_text(), "swipe not read")
        status, state = 200, json.loads(self.request("GET", "/api/state")[2])
        self.assertIn({"name": "rich", "pan": "6037********7893"}, state["cards"])
        self.assertNotIn("6037991234567893", json.dumps(state))

    def state(self):
        return json.loads(self.request("GET", "/api/state")[2])

    def start_pin_entry(self):
        self.assertEqual(self.post("/api/key", {"key": "f1"})[0], 200)
        self.until(lambda: self.state()["pin_entry"] == "waiting", "no PIN entry")

    def test_pin_reaches_the_pin_pad_only_while_an_entry_waits(self):
        state = self.state()
        self.assertTrue(state["pin_pad"])
        self.assertEqual(state["pin_entry"], "idle")
        # Typed with no entry waiting, a PIN would be kept for the next one.
        status, reply = self.post("/api/pin", {"pin": "1234"})
        self.assertEqual((status, reply["error"][:19]), (400, "no PIN entry waits:"))
        self.assertEqual(self.post("/api/pin", {"pin": "cancel"})[0], 400)
        self.assertNotIn("pin 4", self.screen_text())
        self.start_pin_entry()
        self.assertEqual(self.post("/api/pin", {"pin": "1234"})[0], 200)
        self.until(lambda: "pin 4" in self.screen_text(), "PIN not typed")
        self.assertEqual(self.state()["pin_entry"], "idle")
        self.start_pin_entry()
        self.assertEqual(self.post("/api/pin", {"pin": "cancel"})[0], 200)
        self.until(lambda: "pin cancel" in self.screen_text(), "PIN entry not cancelled")
        self.start_pin_entry()
        for bad in ("12a4", "", "1234\nkey 5", 1234, "1234567890123"):
            with self.subTest(pin=bad):
                self.assertEqual(self.post("/api/pin", {"pin": bad})[0], 400)
        self.assertEqual(self.post("/api/pin", {"pin": "cancel"})[0], 200)

    def test_screen_is_sent_again_only_when_it_changed(self):
        status, headers, png = self.request("GET", "/screen.png")
        self.assertEqual(status, 200)
        changes = headers["X-Screen-Changes"]
        status, headers, data = self.request("GET", "/screen.png?since=" + changes)
        self.assertEqual((status, data, headers["X-Screen-Changes"]), (204, b"", changes))
        self.assertEqual(self.post("/api/key", {"key": "9"})[0], 200)  # turns the picture over

        def changed():
            status, headers, data = self.request("GET", "/screen.png?since=" + changes)
            return status == 200 and data != png and headers["X-Screen-Changes"] != changes
        self.until(changed, "changed screen not sent")

    def test_printed_page_appears_in_the_roll(self):
        before = json.loads(self.request("GET", "/api/state")[2])["pages"]
        self.assertEqual(self.post("/api/key", {"key": "enter"})[0], 200)
        pages = self.until(lambda: [p for p in json.loads(self.request("GET", "/api/state")[2])["pages"]
                                    if p not in before], "no page printed")
        # In print order, as paper: the new page comes last.
        self.assertEqual(self.post("/api/key", {"key": "enter"})[0], 200)
        roll = self.until(lambda: (lambda r: r if len(r) >= len(before) + 2 else None)(self.state()["pages"]),
                          "second page not printed")
        self.assertEqual(roll, sorted(roll, key=lambda p: int(p[5:])))
        self.assertEqual(roll[-2], pages[0])
        status, headers, data = self.request("GET", "/page/%s.png?download=1" % pages[0])
        self.assertEqual(status, 200)
        self.assertTrue(data.startswith(b"\x89PNG"))
        self.assertIn("attachment", headers["Content-Disposition"])

    def test_pages_are_served_whole_as_png(self):
        folder = os.path.join(self.root, "sim", "print")
        os.makedirs(folder, exist_ok=True)
        paper = bytes(range(256)) + bytes(128) + bytes(255 - (x % 256) for x in range(384))
        legacy = b"\x89PNG\r\n\x1a\n a page printed as PNG"
        files = {
            "page-9001.pgm": b"P5\n384 2\n255\n" + paper, "page-9001.txt": b"TWO ROWS\n",
            "page-9002.pgm": b"P5\n384 2\n255\n" + paper,  # its transcript not there yet
            "page-9003.png": legacy, "page-9003.txt": b"",
            "page-9004.pgm": b"P5\n384 2\n255\n" + paper[:-1], "page-9004.txt": b"",
        }
        try:
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(data)
            roll = json.loads(self.request("GET", "/api/state")[2])["pages"]
            self.assertEqual([p for p in roll if p.startswith("page-9")], ["page-9001", "page-9003", "page-9004"])
            status, headers, png = self.request("GET", "/page/page-9001.png")
            self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
            self.assertEqual(decode_grey_png(png), (384, 2, [paper[:384], paper[384:]]))
            for name, want in (("page-9002", 404), ("page-9003", 200), ("page-9004", 404)):
                with self.subTest(page=name):
                    status, _, data = self.request("GET", "/page/%s.png" % name)
                    self.assertEqual(status, want)
                    if status == 200:
                        self.assertEqual(data, legacy)
            # Served from memory: nothing is added beside the pages.
            self.assertEqual(sorted(n for n in os.listdir(folder) if n.startswith("page-9")), sorted(files))
        finally:
            for name in files:
                os.remove(os.path.join(folder, name))

    def test_switch_script_and_log(self):
        self.assertEqual(self.post("/api/rule", {"rule": "no reply"})[0], 200)
        state = json.loads(self.request("GET", "/api/state")[2])
        self.assertEqual(state["switch_rules"], "* noreply")
        self.assertEqual(self.post("/api/rule", {"rule": "approve"})[0], 200)
        state = json.loads(self.request("GET", "/api/state")[2])
        self.assertEqual(state["switch_rules"], "* approve")
        self.assertIsInstance(state["log"], list)

    def test_refusals(self):
        cases = [
            ("GET", "/", None, {"Host": "evil.example"}, 403),
            ("GET", "/api/state", None, {"Host": "127.0.0.1:%d" % self.port, "Origin": "http://evil.example"}, 403),
            ("POST", "/api/key", {"key": "5"}, {"Origin": "http://127.0.0.1.evil.example"}, 403),
            ("POST", "/api/key", {"key": "5"}, {"Host": "localhost"}, 403),
            ("POST", "/api/key", {"key": "reboot"}, None, 400),
            ("POST", "/api/key", {"key": "5\nkey 6"}, None, 400),
            ("POST", "/api/swipe", {"card": "nosuch"}, None, 400),
            ("POST", "/api/rule", {"rule": "rc 00"}, None, 400),
            ("POST", "/api/touch", {"x": "1; key 5", "y": 2}, None, 400),
            ("POST", "/api/key", {"key": "5"}, {"Content-Type": "text/plain"}, 415),
            ("GET", "/page/../settings.ini.png", None, None, 404),
            ("GET", "/page/page-0001/../../settings.png", None, None, 404),
        ]
        for method, path, body, headers, want in cases:
            with self.subTest(path=path, headers=headers, body=body):
                self.assertEqual(self.request(method, path, body, headers)[0], want)

    def test_slow_and_short_requests_are_cut_off(self):
        def connect():
            c = socket.create_connection(("127.0.0.1", self.port), timeout=REAL_TIME_LIMIT)
            return c

        def closed_within(c, seconds):
            start = time.monotonic()
            data = b""
            try:
                while True:
                    chunk = c.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            except OSError:
                pass
            return time.monotonic() - start <= seconds, data

        # A body shorter than its Content-Length: answered 408 once a read
        # has waited its time, not never.
        c = connect()
        c.sendall(b"POST /api/key HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 100\r\n\r\n{\"key\"" % self.port)
        in_time, data = closed_within(c, REQUEST_TIME_LIMIT + 5)
        c.close()
        self.assertTrue(in_time)
        self.assertTrue(data.startswith(b"HTTP/1.0 408"), data)

        # A client that sends a byte now and then is cut off at the request's bound.
        c = connect()
        start = time.monotonic()
        try:
            for b in b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n" % self.port:
                c.sendall(bytes([b]))
                time.sleep(SOCKET_TIME_LIMIT / 2)
                if time.monotonic() - start > REQUEST_TIME_LIMIT + 5:
                    break
        except OSError:
            pass
        in_time, data = closed_within(c, REQUEST_TIME_LIMIT + 5)
        c.close()
        self.assertLess(time.monotonic() - start, REQUEST_TIME_LIMIT + 5)
        self.assertEqual(data, b"")

        # Idle connections hold at most so many threads; the next is closed
        # without an answer, and the page is served again once they went.
        idle = [connect() for _ in range(32)]
        for c in idle:
            c.sendall(b"GET / HTTP/1.1\r\n")
        time.sleep(0.2)
        extra = connect()
        extra.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % self.port)
        in_time, data = closed_within(extra, SOCKET_TIME_LIMIT)
        extra.close()
        self.assertEqual(data, b"")
        for c in idle:
            c.close()

        def served():
            # The console frees a connection's place once its thread has
            # seen the close: until then a request may still be turned away.
            try:
                return self.request("GET", "/")[0] == 200
            except (http.client.RemoteDisconnected, ConnectionResetError):
                return False
        self.until(served, "page not served after the idle connections")

    def ended_and_started_again(self, end, what):
        """A key shows on the screen; after `end` the terminal is back with
        a fresh state."""
        self.assertEqual(self.post("/api/key", {"key": "7"})[0], 200)
        self.until(lambda: "key 8" in self.screen_text(), "key not shown")
        end()

        def fresh():
            try:
                return "key -" in self.screen_text()
            except AssertionError:
                return False
        self.until(fresh, what)

    def test_zrestart_asked_for_starts_the_terminal_again(self):
        self.ended_and_started_again(lambda: self.assertEqual(self.post("/api/key", {"key": "f2"})[0], 200),
                                     "terminal did not come back after its restart")

    def test_zpower_cut_restarts_the_terminal(self):
        self.ended_and_started_again(
            lambda: self.assertEqual(self.post("/api/powercut", {}), (200, {"ok": True, "reply": "restarted"})),
            "terminal did not come back with a fresh state")

class TerminalPinShown(unittest.TestCase):
    """The terminal PIN of the page's test codes: the one the terminal's PIN
    record holds, the default of its settings while it has none, nothing for
    a record that holds no PIN."""

    def test_pin_of_the_record_or_the_settings(self):
        terminal_pin = runpy.run_path(ARGS["console"])["terminal_pin"]
        record = lambda pin: pin + b"\0" + bytes(17)  # PIN, wrong entries, lock date and time
        cases = [
            ("no record: the default the terminal stores first", None, "9090", "9090"),
            ("a PIN changed on the terminal", record(b"2718"), "9090", "2718"),
            ("no default setting either", None, None, ""),
            ("a record without a NUL after the PIN", b"27181" + bytes(17), "9090", ""),
            ("a record of letters", record(b"ab12"), "9090", ""),
            ("an empty record", b"", "9090", ""),
        ]
        for what, pin_file, default, shown in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                os.mkdir(os.path.join(root, "data"))
                with open(os.path.join(root, "data", "settings.ini"), "w") as f:
                    f.write("[access]\nsupervisor_password = 4812\n")
                    if default is not None:
                        f.write("default_terminal_pin = %s\n" % default)
                if pin_file is not None:
                    with open(os.path.join(root, "data", "TERMPIN.TXT"), "wb") as f:
                        f.write(pin_file)
                self.assertEqual(terminal_pin(root), shown)


if __name__ == "__main__":
    for a in ("console", "host", "switch", "cards", "prefix"):
        ARGS[a] = os.environ.get("CONSOLE_TEST_" + a.upper(), "")
    unittest.main()
