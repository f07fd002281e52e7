#!/usr/bin/env python3
"""The browser console's endpoints over HTTP, against a running simulator
(a small test terminal that the console starts) and the test switch."""

import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = {}
# Real time a wait for the terminal fails after: a bound only, far above what
# it takes on a loaded machine.
REAL_TIME_LIMIT = 60


def start(argv, **kw):
    return subprocess.Popen(argv, stdout=subprocess.PIPE, text=True, **kw)


class Console(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="console-test-")
        cls.switch = cls.console = None
        try:
            cls.start_all()
        except Exception:
            cls.tearDownClass()
            raise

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
                             "--cards", ARGS["cards"], "--"] + prefix + [ARGS["host"]], stderr=subprocess.DEVNULL)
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

    @classmethod
    def tearDownClass(cls):
        for p in (cls.console, cls.switch):
            if p:
                p.terminate()
                p.wait(10)
        shutil.rmtree(cls.root, ignore_errors=True)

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

    def test_pin_reaches_the_pin_pad(self):
        self.assertTrue(json.loads(self.request("GET", "/api/state")[2])["pin_pad"])
        self.assertEqual(self.post("/api/pin", {"pin": "1234"})[0], 200)
        self.until(lambda: "pin 4" in self.screen_text(), "PIN not typed")
        self.assertEqual(self.post("/api/pin", {"pin": "cancel"})[0], 200)
        self.until(lambda: "pin cancel" in self.screen_text(), "PIN entry not cancelled")
        for bad in ("12a4", "", "1234\nkey 5", 1234, "1234567890123"):
            with self.subTest(pin=bad):
                self.assertEqual(self.post("/api/pin", {"pin": bad})[0], 400)

    def test_printed_page_appears_in_the_roll(self):
        before = json.loads(self.request("GET", "/api/state")[2])["pages"]
        self.assertEqual(self.post("/api/key", {"key": "enter"})[0], 200)
        pages = self.until(lambda: [p for p in json.loads(self.request("GET", "/api/state")[2])["pages"]
                                    if p not in before], "no page printed")
        status, headers, data = self.request("GET", "/page/%s.png?download=1" % pages[0])
        self.assertEqual(status, 200)
        self.assertTrue(data.startswith(b"\x89PNG"))
        self.assertIn("attachment", headers["Content-Disposition"])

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

    def test_zpower_cut_restarts_the_terminal(self):
        self.assertEqual(self.post("/api/key", {"key": "7"})[0], 200)
        self.until(lambda: "key 8" in self.screen_text(), "key not shown")
        self.assertEqual(self.post("/api/powercut", {}), (200, {"ok": True, "reply": "restarted"}))

        def fresh():
            try:
                return "key -" in self.screen_text()
            except AssertionError:
                return False
        self.until(fresh, "terminal did not come back with a fresh state")


if __name__ == "__main__":
    for a in ("console", "host", "switch", "cards", "prefix"):
        ARGS[a] = os.environ.get("CONSOLE_TEST_" + a.upper(), "")
    unittest.main()
