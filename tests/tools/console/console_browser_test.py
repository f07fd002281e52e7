#!/usr/bin/env python3
"""The browser console as a person meets it: the real terminal and the test
switch behind the console, the page in headless Chromium. A purchase driven
through the console's buttons prints its receipt, and the receipt's pages lie
inside a 1280x800 window; a wrong PIN's outcome box stays long enough for the
page to show it. In the page a 1280x800 browser window leaves (1280x657) every
key, the switch log's newest line and the roll's newest page lie in view. In an
800x600 window the middle column's controls lie in view and take clicks, the
switch log of an earlier run opens at its newest line, and a PIN typed at once
when the PIN page appears reaches the terminal. With SSL switched on in the
link settings a purchase goes to the switch over TLS, and with it off again
over plain TCP.

With CONSOLE_TEST_PNG_DIR set, the screenshots are kept there: the
terminal's idle page, customer menu and a message box, and the console at
1280x657, 1280x800, 1920x1080 and 800x600."""

import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from console_fixture import ConsoleProcesses  # noqa: E402

ARGS = {}
# Real time a wait fails after: a bound only, far above what the sanitized
# terminal needs on a loaded machine.
REAL_TIME_LIMIT = 90
RICH = "rich"
RICH_MASKED = "۶۰۳۷۹۹**۷۸۹۳"
SHOP = "POSVANE TEST SHOP"
PERSIAN_DIGITS = str.maketrans("0123456789", "۰۱۲۳۴۵۶۷۸۹")


def persian_amount(digits):
    return "{:,}".format(int(digits)).translate(PERSIAN_DIGITS)


class ConsoleBrowserFixture(ConsoleProcesses):
    """The test switch, the console and posvane on a terminal root of the
    class's own, and the helpers the browser tests share; no tests."""
    ROOT_PREFIX = "console-browser-test-"

    @classmethod
    def setUpClass(cls):
        if not browser.chromium():
            raise unittest.SkipTest("chromium is not installed (scripts/setup installs it)")
        cls.pngs = os.environ.get("CONSOLE_TEST_PNG_DIR", "")
        super().setUpClass()

    @classmethod
    def start_all(cls):
        os.makedirs(os.path.join(cls.root, "res"))
        for name in os.listdir(ARGS["res"]):
            if name.endswith(".png"):
                shutil.copy(os.path.join(ARGS["res"], name), os.path.join(cls.root, "res"))
        prefix = ARGS["prefix"].split()
        cls.switch = subprocess.Popen(prefix + [ARGS["switch"], "--port", "0", "--control-port", "0", "--cards",
                                                ARGS["cards"], "--settings", os.path.join(cls.root, "data", "settings.ini"),
                                                "--log", os.path.join(cls.root, "switch.log"),
                                                "--tls-cert", os.path.join(cls.root, "switch-tls.pem"),
                                                "--tls-key", os.path.join(cls.root, "switch-tls.key")],
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        port = int(cls.switch.stdout.readline().split()[1])
        control = int(cls.switch.stdout.readline().split()[1])
        subprocess.run(prefix + [ARGS["provision"], cls.root, str(port)], check=True)
        cls.console = subprocess.Popen([sys.executable, ARGS["console"], "--root", cls.root, "--switch-control",
                                        str(control), "--cards", ARGS["cards"]] + cls.console_args() + ["--"] +
                                       cls.terminal_command(prefix + [ARGS["posvane"]]),
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.url = cls.console.stdout.readline().split()[1]
        cls.port = int(cls.url.rstrip("/").rsplit(":", 1)[1])

    @classmethod
    def console_args(cls):
        """Options of the console beyond the root, the switch and the cards."""
        return []

    @classmethod
    def terminal_command(cls, command):
        """The command the console runs for the terminal."""
        return command

    # ---- the console's endpoints, as the page calls them ----
    def request(self, method, path, body=None):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        c.request(method, path, json.dumps(body) if body is not None else None,
                  {"Content-Type": "application/json"} if body is not None else {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, data

    def post(self, path, body):
        status, data = self.request("POST", path, body)
        self.assertEqual(status, 200, data)

    def screen(self):
        status, data = self.request("GET", "/api/screen")
        return json.loads(data)["text"] if status == 200 else ""

    def state(self):
        return json.loads(self.request("GET", "/api/state")[1])

    def until(self, check, what, limit=REAL_TIME_LIMIT):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            value = check()
            if value:
                return value
            time.sleep(0.05)
        self.fail("%s; the screen shows:\n%s" % (what, self.screen()))

    def key_fate(self):
        s = socket.socket(socket.AF_UNIX)
        s.settimeout(10)
        s.connect(os.path.join(self.root, "sim", "ctl.sock"))
        s.sendall(b"keyfate\n")
        data = b""
        while b"ok\n" not in data and b"error" not in data:
            chunk = s.recv(1024)
            if not chunk:
                break
            data += chunk
        s.close()
        return data.decode().split("\n")[0]

    def key_until(self, key, text):
        """Presses a console key until the screen shows `text`: a page
        drops the keys pressed before it reads them."""
        deadline = time.monotonic() + REAL_TIME_LIMIT
        while time.monotonic() < deadline:
            self.post("/api/key", {"key": key})
            while time.monotonic() < deadline:
                if text in self.screen():
                    return
                if self.key_fate() == "dropped":
                    break
                time.sleep(0.05)
        self.fail("key %s did not lead to %r" % (key, text))

    def keep(self, name, png):
        if self.pngs:
            os.makedirs(self.pngs, exist_ok=True)
            with open(os.path.join(self.pngs, name), "wb") as f:
                f.write(png)

    def keep_screen(self, name):
        status, png = self.request("GET", "/screen.png")
        self.assertEqual(status, 200)
        self.keep(name, png)

    def purchase_up_to_the_pin_page(self, amount):
        self.post("/api/swipe", {"card": RICH})
        self.until(lambda: "۱.خريد" in self.screen(), "customer menu not shown")
        self.keep_screen("terminal-customer-menu.png")
        self.key_until("1", "ريال")
        for i in range(1, len(amount) + 1):
            self.key_until(amount[i - 1], persian_amount(amount[:i]))
        self.key_until("enter", "رمز کارت")

    def purchase_up_to_the_pin(self, amount):
        self.purchase_up_to_the_pin_page(amount)
        self.until(lambda: self.state()["pin_entry"] == "waiting", "the PIN pad does not wait")

    def paper_receipt_after_the_pin(self, printed):
        """Types the right PIN, asks for the paper receipt (Back) and returns
        the pages printed since `printed`."""
        self.post("/api/pin", {"pin": "1234"})
        self.until(lambda: "فشردن تصحيح جهت دريافت رسيد" in self.screen(), "digital receipt not shown")
        self.post("/api/key", {"key": "clear"})

        def receipt_pages():
            pages = [p for p in self.state()["pages"] if p not in printed]
            return pages if len(pages) >= 3 else None  # body, line feed, logo
        return self.until(receipt_pages, "receipt not printed")

    # ---- the terminal's menus ----
    def title(self):
        """The screen's first line under the status bar."""
        lines = self.screen().split("\n")
        return lines[1].strip() if len(lines) > 1 else ""

    def press_until(self, key, check, what):
        """Presses a key until `check()` holds: a page drops the keys pressed
        before it reads them."""
        deadline = time.monotonic() + REAL_TIME_LIMIT
        while time.monotonic() < deadline:
            self.post("/api/key", {"key": key})
            while time.monotonic() < deadline:
                if check():
                    return
                if self.key_fate() == "dropped":
                    break
                time.sleep(0.05)
        self.fail("key %s: %s; the screen shows:\n%s" % (key, what, self.screen()))

    def to_title(self, key, title):
        self.press_until(key, lambda: self.title() == title, "no page titled %r" % title)

    def type_digits(self, digits, shown):
        """Types digits; shown(i) is what the screen shows after the i-th."""
        for i, d in enumerate(digits, 1):
            self.key_until(d, shown(i))

    def idle(self, shop):
        """Waits for the idle page: the status bar and the shop's name alone
        (a receipt on the screen names the shop too)."""
        def shown():
            lines = [l.strip() for l in self.screen().split("\n") if l.strip()]
            return len(lines) == 2 and lines[1] == shop
        self.until(shown, "idle page not shown")

    def switch_log(self):
        return self.state()["log"]

    def shown_code(self, element, digits, what):
        """A code of `digits` digits the page's test-codes box shows in
        `element`."""
        b = browser.Browser(1280, 800)
        try:
            b.open(self.url)
            return b.until("(() => { const t = document.getElementById('%s');"
                           " return t && !document.getElementById('codes').hidden &&"
                           " /^[0-9]{%d}$/.test(t.textContent) ? t.textContent : ''; })()" % (element, digits),
                           REAL_TIME_LIMIT, "the page shows no " + what)
        finally:
            b.close()

    def manager_password(self):
        """Today's manager password, as the page shows it."""
        return self.shown_code("managerpass", 5, "manager password")

    def terminal_pin(self):
        """The terminal PIN, as the page shows it."""
        return self.shown_code("terminalpin", 4, "terminal PIN")

    def supervisor_menu(self, password):
        self.to_title("menu", "منو")
        self.to_title("2", "رمز پشتيبان")
        self.type_digits(password, lambda i: "*" * i)
        self.to_title("enter", "پشتيبان")

    # ---- the page in the browser ----
    def assertInside(self, inner, outer, what):
        for side in ("top", "left"):
            self.assertGreaterEqual(round(inner[side]), round(outer[side]), "%s: %s" % (what, side))
        for side in ("bottom", "right"):
            self.assertLessEqual(round(inner[side]), round(outer[side]), "%s: %s" % (what, side))

    SCREEN_TITLE_IS_ORANGE = """(() => {
      const i = document.getElementById("screen");
      if (!i || !i.complete || !i.naturalWidth) return false;
      const c = document.createElement("canvas");
      c.width = i.naturalWidth; c.height = i.naturalHeight;
      const g = c.getContext("2d"); g.drawImage(i, 0, 0);
      const [r, gr, b] = g.getImageData(8, 50, 1, 1).data;  // the box's title band, below the status bar
      return r > 200 && gr > 120 && gr < 200 && b < 100;
    })()"""

    ROLL_PAGE_ROW_SUMS = """(() => {
      const i = document.querySelector('#roll img[data-page="%s"]');
      const c = document.createElement("canvas");
      c.width = i.naturalWidth; c.height = i.naturalHeight;
      const g = c.getContext("2d"); g.drawImage(i, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      const sums = [c.width, c.height];
      for (let y = 0; y < c.height; ++y) {
        let s = 0;
        for (let x = 0; x < c.width; ++x) s += d[4 * (y * c.width + x)];
        sums.push(s);
      }
      return sums;
    })()"""

    def printed_rows(self, page):
        """(width, height, grey sum of each row) of a page's grey map."""
        with open(os.path.join(self.root, "sim", "print", page + ".pgm"), "rb") as f:
            data = f.read()
        magic, size, maxval, dots = data.split(b"\n", 3)  # as the simulator writes it
        self.assertEqual((magic, maxval), (b"P5", b"255"))
        width, height = map(int, size.split())
        self.assertEqual(len(dots), width * height)
        return width, height, [sum(dots[y * width:(y + 1) * width]) for y in range(height)]

    def roll_page_rect(self, b, page):
        return b.evaluate("""(() => {
          const i = document.querySelector('#roll img[data-page="%s"]');
          if (!i || !i.complete || !i.naturalWidth) return null;
          const r = i.getBoundingClientRect();
          return {left: r.left, right: r.right, top: r.top, bottom: r.bottom};
        })()""" % page)


class ConsoleInBrowser(ConsoleBrowserFixture):
    """The console page at a desk's and a laptop's window sizes."""

    def test_purchase_through_the_page(self):
        self.until(lambda: SHOP in self.screen(), "idle page not shown")
        b = browser.Browser(1280, 800)
        try:
            b.open(self.url)
            b.until("(() => { const s = document.getElementById('screen');"
                    " return !!s && s.naturalWidth === 320 && s.naturalHeight === 280; })()", REAL_TIME_LIMIT,
                    "the page does not show the 320x280 screen")
            self.keep_screen("terminal-idle.png")

            # A wrong PIN: the outcome box stays up (the long beep's 1.2 s)
            # and the page shows it.
            self.purchase_up_to_the_pin("250000")
            self.post("/api/pin", {"pin": "9999"})
            self.until(lambda: "تراکنش ناموفق" in self.screen(), "no outcome box after a wrong PIN")
            shown = time.monotonic()
            self.keep_screen("terminal-message-box.png")
            b.until(self.SCREEN_TITLE_IS_ORANGE, 10, "the page did not show the outcome box")
            self.until(lambda: "تراکنش ناموفق" not in self.screen(), "outcome box never went")
            self.assertGreater(time.monotonic() - shown, 0.9)
            self.until(lambda: SHOP in self.screen(), "idle page not back")

            # An approved purchase whose paper receipt is asked for (Back).
            printed = set(self.state()["pages"])
            self.purchase_up_to_the_pin("250000")
            pages = self.paper_receipt_after_the_pin(printed)

            def transcript(p):
                with open(os.path.join(self.root, "sim", "print", p + ".txt"), encoding="utf-8") as f:
                    return f.read()
            body = next(p for p in pages if "۲۵۰,۰۰۰ ريال" in transcript(p))
            self.assertIn(RICH_MASKED, transcript(body))

            # The roll reads as paper, scrolled to the newest: the receipt's
            # body and the pages after it lie inside the window.
            for p in pages:
                b.until(self.roll_page_loaded(p), REAL_TIME_LIMIT, "page %s not in the roll" % p)
            # The browser reads each page's picture as the terminal's paper:
            # the grey of every dot, summed row by row, is the map's.
            for p in pages:
                with self.subTest(page=p):
                    width, height, rows = self.printed_rows(p)
                    self.assertEqual(b.evaluate(self.ROLL_PAGE_ROW_SUMS % p), [width, height] + rows)
            time.sleep(0.5)  # the scroll to the newest follows the pictures' loading
            rects = [self.roll_page_rect(b, p) for p in pages]
            order = b.evaluate("[...document.querySelectorAll('#roll img')].map(i => i.dataset.page)")
            self.assertEqual(order, sorted(order, key=lambda p: int(p[5:])))
            self.assertEqual(order[-len(pages):], pages)
            width, height = b.evaluate("[innerWidth, innerHeight]")
            self.assertEqual([width, height], [1280, 800])
            for p, r in zip(pages, rects):
                with self.subTest(page=p):
                    self.assertGreaterEqual(r["left"], 0)
                    self.assertLessEqual(r["right"], width)
                    self.assertGreaterEqual(r["top"], 0)
                    self.assertLessEqual(r["bottom"], height)
            self.assertTrue(self.state()["log"], "the switch log is empty")
            self.assertLessEqual(b.evaluate("document.documentElement.scrollWidth"), width)
            if self.pngs:
                b.screenshot(os.path.join(self.pngs, "console-1280x800.png"))
                b.resize(1920, 1080)
                time.sleep(1)
                b.screenshot(os.path.join(self.pngs, "console-1920x1080.png"))
        finally:
            b.close()

    # Where each thing the page must keep in view lies, in the window's
    # coordinates: every key, the switch log's newest line, the roll's newest
    # page and the box each of these two scrolls in.
    IN_VIEW = """(() => {
      const rect = e => { const r = e.getBoundingClientRect();
                          return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };
      const log = document.getElementById("log"), roll = document.getElementById("roll");
      const text = log.firstChild, range = document.createRange();
      if (text) { range.setStart(text, text.length - 1); range.setEnd(text, text.length); }
      const pages = roll.querySelectorAll("img");
      return {
        keys: [...document.querySelectorAll("#pad button, #fkeys button")].map(b => [b.textContent, rect(b)]),
        log: rect(log), log_last_line: text ? rect(range) : null,
        log_text: log.textContent, log_overflows: log.scrollHeight > log.clientHeight,
        roll: rect(roll), roll_newest: pages.length ? [pages[pages.length - 1].dataset.page,
                                                       rect(pages[pages.length - 1])] : null,
      };
    })()"""

    def pin_box_top(self, b):
        return b.evaluate("document.getElementById('pin').getBoundingClientRect().top")

    def test_everything_in_view_in_a_small_window(self):
        """A 1280x800 browser window leaves a 1280x657 page: every key, the
        switch log's newest line and the roll's newest page lie in it; the
        PIN pad's hint moves nothing below it when it changes."""
        self.until(lambda: SHOP in self.screen(), "idle page not shown")
        window = {"top": 0, "left": 0, "bottom": 657, "right": 1280}
        b = browser.Browser(1280, 657)
        try:
            b.open(self.url)
            b.until("(() => { const s = document.getElementById('screen');"
                    " return !!s && s.naturalWidth > 0 && document.getElementById('pinstate').dataset.state === 'idle'; })()",
                    REAL_TIME_LIMIT, "the page does not show the screen and the idle PIN pad")
            # The hint: one line while a PIN entry waits, more in a narrower
            # window while none waits; the PIN box stays where it is.
            idle_tops = {}
            for width in (1280, 1000):
                b.resize(width, 657)
                idle_tops[width] = self.pin_box_top(b)
            b.resize(1280, 657)

            # Declined purchases while the page is open: the log gets more
            # exchanges than it shows at once, and must follow them.
            self.post("/api/rule", {"rule": "decline"})
            try:
                for _ in range(4):
                    self.purchase_up_to_the_pin("1000")
                    self.post("/api/pin", {"pin": "1234"})
                    self.until(lambda: "تراکنش ناموفق" in self.screen(), "no outcome box after a decline")
                    self.until(lambda: SHOP in self.screen(), "idle page not back")
            finally:
                self.post("/api/rule", {"rule": "approve"})

            printed = set(self.state()["pages"])
            self.purchase_up_to_the_pin("120000")
            b.until("document.getElementById('pinstate').dataset.state === 'waiting'", 10,
                    "the page does not show the waiting PIN pad")
            for width in (1280, 1000):
                with self.subTest(hint_at_width=width):
                    b.resize(width, 657)
                    self.assertEqual(self.pin_box_top(b), idle_tops[width])
            b.resize(1280, 657)

            newest = self.paper_receipt_after_the_pin(printed)[-1]
            b.until(self.roll_page_loaded(newest), REAL_TIME_LIMIT, "page %s not in the roll" % newest)
            log_tail = self.state()["log"][-1]
            b.until("document.getElementById('log').textContent.endsWith(%s)" % json.dumps(log_tail), 10,
                    "the page's log does not end with the switch's newest line")
            time.sleep(0.5)  # the roll's scroll follows its pictures' loading
            seen = b.evaluate(self.IN_VIEW)
            self.assertEqual(len(seen["keys"]), 18)
            for name, r in seen["keys"]:
                with self.subTest(key=name):
                    self.assertInside(r, window, name)
            self.assertTrue(seen["log_overflows"], "too few exchanges to show the log following them: %r" % seen["log_text"])
            self.assertTrue(seen["log_text"].endswith(log_tail))
            self.assertInside(seen["log_last_line"], seen["log"], "the log's newest line")
            self.assertInside(seen["log"], window, "the switch log")
            self.assertInside(seen["roll"], window, "the roll")
            page, r = seen["roll_newest"]
            self.assertEqual(page, newest)
            # Whole when it fits in the roll, its end at least when not.
            if r["bottom"] - r["top"] <= seen["roll"]["bottom"] - seen["roll"]["top"]:
                self.assertInside(r, seen["roll"], "the roll's newest page")
            else:
                self.assertInside(dict(r, top=r["bottom"] - 1), seen["roll"], "the roll's newest page's end")
            # The page itself fits the window: nothing lies below it.
            self.assertEqual(b.evaluate("[innerWidth, innerHeight, document.documentElement.scrollHeight]"),
                             [1280, 657, 657])
            if self.pngs:
                b.screenshot(os.path.join(self.pngs, "console-1280x657.png"))
        finally:
            b.close()

    @staticmethod
    def roll_page_loaded(page):
        return ("(() => { const i = document.querySelector('#roll img[data-page=\"%s\"]'); "
                "return !!i && i.complete && i.naturalWidth > 0; })()" % page)


class NarrowWindow(ConsoleBrowserFixture):
    """The console in an 800x600 window, on the switch log of an earlier run,
    opened before the terminal is up (as scripts/run's address is opened at
    once): the log opens at its newest line and stays there while the controls
    above it appear; the middle column's controls lie in the window and take
    clicks; a PIN typed in the box as soon as the PIN page appears reaches
    the terminal. The tests build on each other in the order of their
    numbers."""
    ROOT_PREFIX = "console-narrow-test-"
    WINDOW = {"top": 0, "left": 0, "bottom": 600, "right": 800}
    EARLIER_ENTRIES = 30

    @classmethod
    def start_all(cls):
        with open(os.path.join(cls.root, "switch.log"), "w") as f:
            for i in range(1, cls.EARLIER_ENTRIES + 1):
                f.write("2026-01-01 10:00:%02d 0200 purchase stan=%06d tid=12345678 card=6037********7893 "
                        "amount=1000 -> 0210 rc=00 (approve)\n" % (i, i))
        super().start_all()
        cls.browser = None

    @classmethod
    def tearDownClass(cls):
        if cls.browser:
            cls.browser.close()
        super().tearDownClass()

    @classmethod
    def terminal_command(cls, command):
        # The terminal starts once the test has opened the page.
        return ["sh", "-c", 'while [ ! -e start-terminal ]; do sleep 0.1; done; exec "$@"', "sh"] + command

    # Where the middle column's controls lie, whether each takes a click at
    # its middle and shows its label whole; where the log's newest line lies.
    MIDDLE = """(() => {
      const rect = e => { const r = e.getBoundingClientRect();
                          return {top: r.top, bottom: r.bottom, left: r.left, right: r.right}; };
      const controls = [...document.querySelectorAll("#mid button, #mid input")].filter(e => e.offsetParent);
      const log = document.getElementById("log"), text = log.firstChild, range = document.createRange();
      if (text) { range.setStart(text, text.length - 1); range.setEnd(text, text.length); }
      return {
        controls: controls.map(e => { const r = rect(e);
          const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          return [e.id || e.textContent, r, !!hit && (hit === e || e.contains(hit)), e.scrollWidth <= e.clientWidth]; }),
        log: rect(log), log_last_line: text ? rect(range) : null, log_overflows: log.scrollHeight > log.clientHeight,
        page_width: document.documentElement.scrollWidth,
      };
    })()"""

    def log_newest_in_view(self, b):
        seen = b.evaluate(self.MIDDLE)
        r, box = seen["log_last_line"], seen["log"]
        return bool(r) and seen["log_overflows"] and r["top"] >= box["top"] - 0.5 and r["bottom"] <= box["bottom"] + 0.5

    def test_1_log_of_an_earlier_run_opens_at_its_newest_line(self):
        b = self.__class__.browser = browser.Browser(800, 600)
        b.open(self.url)
        newest = "stan=%06d" % self.EARLIER_ENTRIES
        b.until("(() => { const l = document.getElementById('log'); return !!l && l.textContent.includes(%s); })()"
                % json.dumps(newest), REAL_TIME_LIMIT,
                "the page does not show the switch's log")
        self.assertTrue(b.evaluate("document.getElementById('pinpad').hidden"), "the terminal is up already")
        open(os.path.join(self.root, "start-terminal"), "w").close()
        self.until(lambda: SHOP in self.screen(), "idle page not shown")
        b.until("!document.getElementById('pinpad').hidden", REAL_TIME_LIMIT, "the page shows no PIN pad")
        time.sleep(1.5)  # a state update or two after the PIN pad appeared
        self.assertTrue(self.log_newest_in_view(b), "the log does not show its newest line: %r" % b.evaluate(self.MIDDLE))

    def test_2_middle_column_in_the_window_and_a_pin_typed_at_once(self):
        b = self.browser
        self.assertIsNotNone(b, "test_1 opens the page")
        seen = b.evaluate(self.MIDDLE)
        self.assertLessEqual(seen["page_width"], 800)
        names = [c[0] for c in seen["controls"]]
        for must in ("pin", "pinok", "pincancel", "power", "approve", "wrong PIN"):
            self.assertIn(must, names)
        self.assertTrue(any(n.startswith("Swipe rich") for n in names), names)
        for name, r, takes_click, label_whole in seen["controls"]:
            with self.subTest(control=name):
                self.assertInside(r, self.WINDOW, name)
                self.assertGreater(r["right"] - r["left"], 40)
                self.assertTrue(takes_click, "%s is covered" % name)
                self.assertTrue(label_whole, "%s shows its label cut" % name)
        if self.pngs:
            os.makedirs(self.pngs, exist_ok=True)
            b.screenshot(os.path.join(self.pngs, "console-800x600.png"))

        # The PIN typed in the box as the PIN page shows, before the page's
        # next update: clicked, typed, Enter.
        before = len(self.state()["log"])
        self.purchase_up_to_the_pin_page("70000")
        r = dict(seen["controls"][names.index("pin")][1])
        x, y = (r["left"] + r["right"]) / 2, (r["top"] + r["bottom"]) / 2
        for kind in ("mousePressed", "mouseReleased"):
            b.page("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})
        b.page("Input.insertText", {"text": "1234"})
        for kind in ("keyDown", "keyUp"):
            b.page("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                              "windowsVirtualKeyCode": 13, "nativeVirtualKeyCode": 13})
        line = self.until(lambda: next((l for l in self.state()["log"][before:] if " purchase " in l), None),
                          "no purchase reached the switch", limit=30)
        self.assertIn("amount=70000", line)
        self.assertIn("rc=00", line)


PERSIAN_SHOP = "فروشگاه آزمون ۲"  # the name the test switch gives at a terminal change
TOPUP_TERMINAL_ID = "87654321"  # the top-up identity provisioning gives


class NewcomerInBrowser(ConsoleBrowserFixture):
    """The terminal as a newcomer runs it, on a terminal of its own: the
    supervisor menu opened with the password the page shows, the PIN pad
    answered from the keypad and the page's PIN box, a top-up under the
    provisioned identity, a link changed from the menus (the terminal restarts
    by itself) and the shop name after a terminal change, on the screen's
    receipt and on the paper one printed again from the reports menu, opened
    with the terminal PIN the page shows. The tests build on each other in the
    order of their numbers."""
    ROOT_PREFIX = "console-newcomer-test-"

    @classmethod
    def console_args(cls):
        return ["--manager-password", ARGS["manager_password"]]

    def posvane_pid(self):
        """The terminal program the console runs now."""
        with open("/proc/%d/task/%d/children" % (self.console.pid, self.console.pid)) as f:
            children = f.read().split()
        return children[0] if children else None

    def test_1_supervisor_menu_opens_with_the_printed_password(self):
        self.idle(SHOP)
        password = self.manager_password()
        # A wrong password of the right length is told as wrong.
        wrong = password[:4] + str((int(password[4]) + 1) % 10)
        self.to_title("menu", "منو")
        self.to_title("2", "رمز پشتيبان")
        self.type_digits(wrong, lambda i: "*" * i)
        self.key_until("enter", "صحيح نيست")
        self.key_until("enter", SHOP)
        # The printed one opens the supervisor menu; Cancel leaves it.
        self.supervisor_menu(password)
        self.assertIn("ﻝﺎﻨﻴﻣﺮﺗ ﺾﻳﻮﻌﺗ.۱", self.screen())  # "1.terminal change", as drawn
        self.keep_screen("terminal-supervisor-menu.png")
        self.key_until("cancel", SHOP)

    def test_2_pin_page_answered_from_the_keypad_and_the_pin_box(self):
        self.idle(SHOP)
        before = len(self.switch_log())
        # Cancel on the keypad (the terminal's PIN pad) ends the entry at once.
        self.purchase_up_to_the_pin("50000")
        self.post("/api/key", {"key": "cancel"})
        self.idle(SHOP)
        self.assertEqual(len(self.switch_log()), before, "a cancelled PIN entry reached the switch")

        # Enter typed in the page's PIN box gives the PIN.
        b = browser.Browser(1280, 800)
        try:
            b.open(self.url)
            self.purchase_up_to_the_pin("50000")
            b.until("(() => { const p = document.getElementById('pin'); return !!p && !p.disabled; })()",
                    REAL_TIME_LIMIT, "the PIN box is not enabled")
            b.evaluate("(() => { const p = document.getElementById('pin'); p.value = '1234'; p.focus(); })()")
            for kind in ("keyDown", "keyUp"):
                b.page("Input.dispatchKeyEvent", {"type": kind, "key": "Enter", "code": "Enter",
                                                  "windowsVirtualKeyCode": 13, "nativeVirtualKeyCode": 13})
            self.until(lambda: any(" purchase " in l and "rc=00" in l for l in self.switch_log()[before:]),
                       "the PIN typed in the box with Enter gave no purchase")
        finally:
            b.close()
        self.idle(SHOP)

    def test_3_top_up_goes_out_under_the_provisioned_identity(self):
        self.idle(SHOP)
        before = len(self.switch_log())
        self.post("/api/swipe", {"card": RICH})
        self.until(lambda: "۱.خريد" in self.screen(), "customer menu not shown")
        self.to_title("4", "شارژ")
        self.to_title("1", "شماره موبايل")
        self.type_digits("121234567", lambda i: "۰۹" + "121234567"[:i].translate(PERSIAN_DIGITS))
        self.key_until("enter", "آيا مورد تاييد است؟")
        self.to_title("enter", "اپراتور")
        self.to_title("1", "نوع شارژ")
        self.to_title("1", "مبلغ شارژ")
        self.to_title("1", "رمز کارت")
        self.until(lambda: self.state()["pin_entry"] == "waiting", "the PIN pad does not wait")
        # The PIN typed on the keypad, as on the terminal.
        for k in "1234":
            self.post("/api/key", {"key": k})
        self.post("/api/key", {"key": "enter"})
        topup = self.until(lambda: next((l for l in self.switch_log()[before:] if " topup " in l), None),
                           "no top-up reached the switch")
        self.assertIn("tid=" + TOPUP_TERMINAL_ID, topup)
        self.assertIn("rc=00", topup)
        self.idle(SHOP)

    def change_transaction_link(self, password, row):
        """Opens the transaction link's medium list, walks down it once
        round and on to `row`, and chooses it; the rows of the list, the
        current one first."""
        self.supervisor_menu(password)
        self.to_title("2", "نوع اتصال")
        self.to_title("1", "ارتباط تراکنش")

        def current():
            return self.screen().rstrip("\n").split("\n")[-1].strip()
        rows = [current()]
        while True:
            self.press_until("down", lambda: current() != rows[-1], "the list did not move")
            if current() == rows[0]:
                break
            rows.append(current())
            self.assertLessEqual(len(rows), 5, rows)
        while current() != row:
            shown = current()
            self.press_until("down", lambda: current() != shown, "the list did not move")
        self.assertIn(row, rows)
        return rows

    def test_4_link_changed_from_the_menus_and_the_terminal_back_by_itself(self):
        self.idle(SHOP)
        password = self.manager_password()
        for medium, rows_before in (("تلفن", "شبکه"), ("شبکه", "تلفن")):
            with self.subTest(medium=medium):
                pid = self.posvane_pid()
                seen = self.change_transaction_link(password, medium)
                self.assertEqual(seen[0], rows_before, "the list does not start on the current link")
                if medium == "تلفن":
                    # Every link type the terminal has is offered.
                    self.assertEqual(set(seen), {"GPRS", "شبکه", "WIFI", "تلفن"})
                    self.key_until("enter", "شماره تلفن")
                    self.type_digits("1234567", lambda i: "1234567"[:i].translate(PERSIAN_DIGITS))
                    self.key_until("enter", "پيش شماره")
                self.key_until("enter", "ذخيره شود؟")
                self.key_until("enter", "انجام شد")
                self.until(lambda: self.posvane_pid() not in (None, pid), "the terminal did not restart")
                self.idle(SHOP)

    def test_5_shop_name_after_a_terminal_change(self):
        self.idle(SHOP)
        pid = self.posvane_pid()
        self.to_title("6", "رمز پشتيبان")
        self.type_digits("4812", lambda i: "*" * i)
        # "Terminal change done", the settings printed, "restart the terminal".
        self.key_until("enter", "انجام شد")
        self.key_until("enter", "ترمينال را مجددا")
        self.post("/api/key", {"key": "enter"})
        self.until(lambda: self.posvane_pid() not in (None, pid), "the terminal did not restart")
        self.idle(PERSIAN_SHOP)
        self.keep_screen("terminal-idle-after-change.png")
        changes = [l for l in self.switch_log() if " changeterminal " in l]
        self.assertTrue(changes and "rc=00" in changes[-1], changes)

        # The receipt a purchase shows on the screen carries the name, and so
        # does the paper one printed again from the reports menu, which the
        # terminal PIN the page shows opens.
        self.purchase_up_to_the_pin("50000")
        self.post("/api/pin", {"pin": "1234"})
        self.until(lambda: PERSIAN_SHOP in self.screen() and "۵۰,۰۰۰" in self.screen(),
                   "the receipt on the screen does not name the shop")
        self.keep_screen("terminal-receipt-after-change.png")
        self.idle(PERSIAN_SHOP)
        printed = set(self.state()["pages"])
        self.to_title("menu", "منو")
        self.to_title("1", "رمز ترمينال")
        self.type_digits(self.terminal_pin(), lambda i: "*" * i)
        self.to_title("enter", "پذيرنده")
        self.to_title("1", "گزارشات")
        self.to_title("1", "چاپ مجدد")
        self.press_until("1", lambda: "ﺪﻳﺮﺧ.۱" in self.screen(), "no reprint kinds")
        self.post("/api/key", {"key": "1"})

        def receipt():
            for p in self.state()["pages"]:
                if p not in printed:
                    with open(os.path.join(self.root, "sim", "print", p + ".txt"), encoding="utf-8") as f:
                        if "خريد" in f.read():
                            return p
            return None
        page = self.until(receipt, "no receipt printed again")
        with open(os.path.join(self.root, "sim", "print", page + ".txt"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith(PERSIAN_SHOP), "the receipt does not begin with the shop name")
        status, png = self.request("GET", "/page/%s.png" % page)
        self.assertEqual(status, 200)
        self.keep("receipt-after-change.png", png)
        self.idle(PERSIAN_SHOP)



class TlsLinkInBrowser(ConsoleBrowserFixture):
    """SSL switched on in the transaction link's settings from the supervisor
    menu: a purchase goes to the switch over TLS, to the same port as plain
    TCP, trusting the test CA that preparing the root made, and the page's
    switch log says so; switched off again, the next purchase goes over
    plain TCP."""
    ROOT_PREFIX = "console-tls-test-"

    @classmethod
    def console_args(cls):
        return ["--manager-password", ARGS["manager_password"]]

    def is_idle(self):
        lines = [l.strip() for l in self.screen().split("\n") if l.strip()]
        return len(lines) == 2 and lines[1] == SHOP

    def last_line(self):
        return self.screen().rstrip("\n").split("\n")[-1].strip()

    def set_ssl(self, password, row):
        """Goes through the transaction link's settings to SSL, leaving the
        address and the port as they are, chooses `row` there and saves;
        returns the port the port page showed."""
        self.supervisor_menu(password)
        self.to_title("3", "تنظيمات ارتباط")
        self.to_title("1", "ارتباط تراکنش")
        self.key_until("enter", "آدرس شبکه سرور")
        self.key_until("enter", "شماره درگاه سرور")
        port = self.last_line()
        self.key_until("enter", "SSL")
        while self.last_line() != row:
            shown = self.last_line()
            self.assertIn(shown, ("فعال", "غيرفعال"))
            self.press_until("down", lambda: self.last_line() != shown, "the SSL list did not move")
        self.key_until("enter", "ذخيره شود؟")
        self.key_until("enter", "انجام شد")
        self.press_until("cancel", self.is_idle, "the idle page is not back")
        return port

    def test_purchase_over_tls_and_plain_again(self):
        self.idle(SHOP)
        password = self.manager_password()
        b = browser.Browser(1280, 800)
        try:
            b.open(self.url)
            ports = []
            for row, amount in (("فعال", "60000"), ("غيرفعال", "70000")):
                with self.subTest(ssl=row):
                    ports.append(self.set_ssl(password, row))
                    before = len(self.switch_log())
                    self.purchase_up_to_the_pin(amount)
                    self.post("/api/pin", {"pin": "1234"})
                    line = self.until(lambda: next((l for l in self.switch_log()[before:]
                                                    if " purchase " in l and "amount=" + amount in l), None),
                                      "no purchase reached the switch")
                    self.assertIn("rc=00", line)
                    self.assertEqual(" over TLS" in line, row == "فعال", line)
                    self.until(lambda: "تراکنش موفق" in self.screen(), "the purchase is not shown approved")
                    # The page's switch log shows the entry as the switch wrote it.
                    entry = line.split(" ", 2)[2]  # without the date and time
                    b.until("document.getElementById('log').textContent.includes(%s)" % json.dumps(entry),
                            REAL_TIME_LIMIT, "the page's log does not show the purchase")
                    self.press_until("cancel", self.is_idle, "the idle page is not back")
            # Both went to the one port the switch listens on.
            self.assertEqual(ports[0], ports[1])
        finally:
            b.close()

if __name__ == "__main__":
    for a in ("console", "posvane", "switch", "provision", "cards", "res", "prefix", "manager_password"):
        ARGS[a] = os.environ.get("CONSOLE_TEST_" + a.upper(), "")
    unittest.main()
