#!/usr/bin/env python3
"""Browser console of the simulated terminal.

Serves one page on 127.0.0.1 with the live screen, the keypad, card swipes,
the paper roll, the test switch's log and its response script, and a
power-cut button. It talks to the simulator's control socket
($POSVANE_SIM_ROOT/sim/ctl.sock) and to the test switch's control port.

    console.py --root DIR [--port N] [--switch-control N] [--cards FILE]
               [-- PROGRAM ARGS...]

Port 0 (the default) lets the system choose; the address is printed as
"console http://127.0.0.1:N/". With a program after "--" the console starts
it in DIR and the power-cut button kills it hard and starts it again.

Only requests whose Host is this address, and whose Origin (when sent) is this
page, are served; actions are POSTs with a JSON body.
"""

import argparse
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CARDS = os.path.join(HERE, "..", "switch", "cards.txt")

# Keys of the terminal, as the control socket names them.
KEYS = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "enter", "cancel", "clear",
        "f1", "f2", "menu", "up", "down", "alpha", "home"]
# Switch answers offered on the page: the rule sent for every kind.
RULES = {"approve": "approve", "decline": "decline51", "wrong PIN": "decline55",
         "doubtful": "doubtful", "switch down": "down", "no reply": "noreply"}
PAGE_NAME = re.compile(r"^page-(\d{4,6})$")


def read_cards(path):
    """The test switch's card table: name, card number, PIN, balance, track 2."""
    cards = []
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if len(words) == 5:
                cards.append({"name": words[0], "pan": words[1], "track2": words[4]})
    return cards


def masked(pan):
    """As the terminal's logs: at most the first six and last four digits,
    never more than half of them; ten digits or fewer hidden whole."""
    n = len(pan)
    if n <= 10:
        return "*" * n
    tail = min(4, n // 2)
    head = min(6, n // 2 - tail)
    return pan[:head] + "*" * (n - head - tail) + pan[n - tail:]


class Line:
    """One command line, one answer ending with "ok" or "error ..." line."""

    @staticmethod
    def exchange(sock_family, address, line, timeout=10.0):
        if "\n" in line or "\r" in line:
            raise ValueError("one line only")
        s = socket.socket(sock_family, socket.SOCK_STREAM)
        s.settimeout(timeout)
        try:
            s.connect(address)
            s.sendall(line.encode("utf-8") + b"\n")
            data = b""
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                data += chunk
                lines = data.decode("utf-8", "replace").split("\n")
                done = [l for l in lines[:-1] if l == "ok" or l.startswith("error")]
                if done:
                    break
            text = data.decode("utf-8", "replace")
        finally:
            s.close()
        body = text.rstrip("\n").split("\n")
        last = body[-1] if body else ""
        return last == "ok", "\n".join(body[:-1]) if last == "ok" else last


class Terminal:
    """The simulated terminal: its control socket, its files, its process."""

    def __init__(self, root, command):
        self.root = os.path.abspath(root)
        # The program runs in the root: a relative path to it is taken from here.
        if command and "/" in command[0]:
            command = [os.path.abspath(command[0])] + command[1:]
        self.command = command
        self.proc = None
        self.lock = threading.Lock()

    def ctl(self, line):
        path = os.path.join(self.root, "sim", "ctl.sock")
        with self.lock:
            return Line.exchange(socket.AF_UNIX, path, line)

    def start(self):
        if self.command:
            env = dict(os.environ, POSVANE_SIM_ROOT=self.root)
            # Its output goes to standard error: standard output carries the address.
            self.proc = subprocess.Popen(self.command, cwd=self.root, env=env, stdout=sys.stderr)

    def power_cut(self):
        """Kills the program at once (no clean-up runs) and starts it again."""
        if not self.proc:
            return False
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        self.start()
        return True

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()

    def screen_png(self):
        with self.lock:
            ok, reply = Line.exchange(socket.AF_UNIX, os.path.join(self.root, "sim", "ctl.sock"),
                                      "snap console-screen.png")
            if not ok:
                return None
            with open(os.path.join(self.root, "sim", "snap", "console-screen.png"), "rb") as f:
                return f.read()

    def pages(self):
        """Printed pages, newest first."""
        folder = os.path.join(self.root, "sim", "print")
        try:
            names = os.listdir(folder)
        except OSError:
            return []
        pages = []
        for n in names:
            base, ext = os.path.splitext(n)
            if ext == ".png" and PAGE_NAME.match(base):
                pages.append(base)
        return sorted(pages, reverse=True)

    def page_png(self, name):
        if not PAGE_NAME.match(name):
            return None
        try:
            with open(os.path.join(self.root, "sim", "print", name + ".png"), "rb") as f:
                return f.read()
        except OSError:
            return None


class Switch:
    def __init__(self, port):
        self.port = port

    def control(self, line):
        if not self.port:
            return False, "error no test switch"
        try:
            return Line.exchange(socket.AF_INET, ("127.0.0.1", self.port), line)
        except OSError as e:
            return False, "error " + str(e)


PAGE = r"""<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'; img-src 'self' blob:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>Terminal console</title>
<style>
body{font-family:sans-serif;margin:12px;background:#eee}
#wrap{display:flex;gap:24px;align-items:flex-start}
#screen{image-rendering:pixelated;border:8px solid #222;border-radius:6px;background:#000;cursor:crosshair}
#pad{display:grid;grid-template-columns:repeat(3,64px);gap:6px;margin-top:10px}
#pad button{height:40px}
.col{display:flex;flex-direction:column;gap:8px;min-width:260px}
#roll img{display:block;border:1px solid #999;margin-bottom:8px;max-width:384px;background:#fff}
#log{font-family:monospace;font-size:12px;white-space:pre;background:#fff;padding:6px;max-height:260px;overflow:auto}
#status{color:#a00;min-height:1.2em}
#rulenow{white-space:pre;font-family:monospace}
</style></head><body>
<div id="wrap">
 <div><img id="screen" alt="terminal screen"><div id="pad"></div><div id="fkeys"></div></div>
 <div class="col"><h3>Card</h3><div id="cards"></div><div id="cardacts"></div>
  <div id="pinpad" hidden><input id="pin" type="password" inputmode="numeric" maxlength="12" size="8" placeholder="PIN" autocomplete="off">
   <button id="pinok">Type PIN</button><button id="pincancel">Cancel PIN</button></div>
  <h3>Switch answers</h3><div id="rules"></div><div id="rulenow"></div>
  <h3>Power</h3><button id="power">Power cut and restart</button>
  <div id="status"></div>
  <h3>Switch log</h3><div id="log"></div></div>
 <div class="col"><h3>Paper roll</h3><div id="roll"></div></div>
</div>
<script>
"use strict";
const post=(path,body)=>fetch(path,{method:"POST",headers:{"Content-Type":"application/json"},body:JSON.stringify(body)})
  .then(r=>r.json()).then(j=>{document.getElementById("status").textContent=j.ok?"":j.error;return j;});
const button=(parent,label,action)=>{const b=document.createElement("button");b.textContent=label;b.onclick=action;parent.appendChild(b);return b;};
const pad=document.getElementById("pad");
[["1","1"],["2","2"],["3","3"],["4","4"],["5","5"],["6","6"],["7","7"],["8","8"],["9","9"],
 ["Cancel","cancel"],["0","0"],["Enter","enter"]].forEach(([l,k])=>button(pad,l,()=>post("/api/key",{key:k})));
const fk=document.getElementById("fkeys");
[["Clear","clear"],["F1","f1"],["F2","f2"],["Menu","menu"],["Up","up"],["Down","down"]].forEach(([l,k])=>button(fk,l,()=>post("/api/key",{key:k})));
const keymap={"Enter":"enter","Escape":"cancel","Backspace":"clear","F1":"f1","F2":"f2","ArrowUp":"up","ArrowDown":"down","m":"menu"};
document.addEventListener("keydown",e=>{let k=/^[0-9]$/.test(e.key)?e.key:keymap[e.key];if(k){e.preventDefault();post("/api/key",{key:k});}});
const screen=document.getElementById("screen");
screen.onload=()=>{screen.width=screen.naturalWidth*2;screen.height=screen.naturalHeight*2;};
screen.onclick=e=>{const r=screen.getBoundingClientRect();post("/api/touch",{x:Math.floor((e.clientX-r.left-8)/2),y:Math.floor((e.clientY-r.top-8)/2)});};
let url=null;
function frame(){fetch("/screen.png",{cache:"no-store"}).then(r=>r.ok?r.blob():null).then(b=>{if(b){if(url)URL.revokeObjectURL(url);url=URL.createObjectURL(b);screen.src=url;}})
  .catch(()=>{}).finally(()=>setTimeout(frame,250));}
frame();
document.getElementById("power").onclick=()=>post("/api/powercut",{});
const pinbox=document.getElementById("pin");
pinbox.addEventListener("keydown",e=>e.stopPropagation());
document.getElementById("pinok").onclick=()=>{post("/api/pin",{pin:pinbox.value});pinbox.value="";};
document.getElementById("pincancel").onclick=()=>post("/api/pin",{pin:"cancel"});
let shownPages="";
function state(){fetch("/api/state",{cache:"no-store"}).then(r=>r.json()).then(s=>{
  const cards=document.getElementById("cards");
  if(!cards.childElementCount){s.cards.forEach(c=>button(cards,"Swipe "+c.name+" "+c.pan,()=>post("/api/swipe",{card:c.name})));
    const rl=document.getElementById("rules");s.rules.forEach(r=>button(rl,r,()=>post("/api/rule",{rule:r})));}
  document.getElementById("pinpad").hidden=!s.pin_pad;
  const ca=document.getElementById("cardacts");
  if(ca.dataset.shown!==s.card_actions.join(",")){ca.dataset.shown=s.card_actions.join(",");ca.replaceChildren();
    s.card_actions.forEach(a=>button(ca,a,()=>post("/api/card",{action:a})));}
  document.getElementById("rulenow").textContent=s.switch_rules;
  document.getElementById("log").textContent=s.log.join("\n");
  const key=s.pages.join(",");
  if(key!==shownPages){shownPages=key;const roll=document.getElementById("roll");roll.replaceChildren();
    s.pages.forEach(p=>{const a=document.createElement("a");a.href="/page/"+encodeURIComponent(p)+".png?download=1";a.download=p+".png";
      const i=document.createElement("img");i.src="/page/"+encodeURIComponent(p)+".png";i.alt=p;a.appendChild(i);roll.appendChild(a);});}
}).catch(()=>{}).finally(()=>setTimeout(state,1000));}
state();
</script></body></html>
"""


class Handler(BaseHTTPRequestHandler):
    server_version = "console"
    terminal = None
    switch = None
    cards = []
    origins = set()
    hosts = set()

    def log_message(self, fmt, *args):  # quiet: the switch log is the log that matters
        pass

    def _send(self, code, body, ctype="application/json", extra=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
        elif isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.send_header("X-Frame-Options", "DENY")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def _allowed(self):
        """This address only: the Host names it and an Origin, when sent, is it."""
        host = self.headers.get("Host", "")
        origin = self.headers.get("Origin")
        if host not in self.hosts or (origin is not None and origin not in self.origins):
            self._send(403, {"ok": False, "error": "foreign host or origin"})
            return False
        return True

    def do_GET(self):
        if not self._allowed():
            return
        path, _, query = self.path.partition("?")
        if path == "/":
            self._send(200, PAGE, "text/html; charset=utf-8")
        elif path == "/screen.png":
            png = None
            try:
                png = self.terminal.screen_png()
            except OSError:
                pass
            if png is None:
                self._send(503, {"ok": False, "error": "no screen"})
            else:
                self._send(200, png, "image/png")
        elif path == "/api/state":
            ok, log = self.switch.control("log 40")
            _, rules = self.switch.control("rules")
            self._send(200, {
                "cards": [{"name": c["name"], "pan": masked(c["pan"])} for c in self.cards],
                "card_actions": self._card_actions(),
                "pin_pad": "pin" in self._features(),
                "rules": list(RULES),
                "switch_rules": rules if ok else "",
                "log": log.split("\n") if ok and log else [],
                "pages": self.terminal.pages(),
            })
        elif path == "/api/screen":
            try:
                ok, text = self.terminal.ctl("screen")
            except OSError as e:
                ok, text = False, str(e)
            self._send(200 if ok else 503, {"ok": ok, "text": text} if ok else {"ok": False, "error": text})
        elif path.startswith("/page/") and path.endswith(".png"):
            name = path[len("/page/"):-len(".png")]
            png = self.terminal.page_png(name)
            if png is None:
                self._send(404, {"ok": False, "error": "no such page"})
            else:
                extra = {"Content-Disposition": 'attachment; filename="%s.png"' % name} if "download=1" in query else None
                self._send(200, png, "image/png", extra)
        else:
            self._send(404, {"ok": False, "error": "not found"})

    def do_POST(self):
        if not self._allowed():
            return
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/json":
            self._send(415, {"ok": False, "error": "JSON expected"})
            return
        try:
            length = int(self.headers.get("Content-Length", "0"))
            if not 0 <= length <= 4096:
                raise ValueError
            body = json.loads(self.rfile.read(length) or b"{}")
            if not isinstance(body, dict):
                raise ValueError
        except ValueError:
            self._send(400, {"ok": False, "error": "bad request body"})
            return
        try:
            ok, reply = self._action(self.path, body)
        except OSError as e:
            ok, reply = False, "terminal not reachable: %s" % e
        if ok is None:
            self._send(404, {"ok": False, "error": reply})
        elif ok:
            self._send(200, {"ok": True, "reply": reply})
        else:
            self._send(400, {"ok": False, "error": reply})

    def _features(self):
        """Control commands the simulator offers now (some appear on first use)."""
        try:
            ok, help_text = self.terminal.ctl("help")
        except OSError:
            return set()
        return {l.split(" ", 1)[0] for l in help_text.split("\n")} if ok else set()

    def _card_actions(self):
        """Chip and contactless actions, where the simulator offers them."""
        return [a for a in ("insert", "tap", "remove") if a in self._features()]

    def _action(self, path, body):
        if path == "/api/key":
            key = body.get("key")
            if key not in KEYS:
                return False, "unknown key"
            return self.terminal.ctl("key " + key)
        if path == "/api/touch":
            x, y = body.get("x"), body.get("y")
            if not (isinstance(x, int) and isinstance(y, int) and 0 <= x < 4096 and 0 <= y < 4096):
                return False, "x and y expected"
            return self.terminal.ctl("touch %d %d" % (x, y))
        if path == "/api/swipe":
            card = next((c for c in self.cards if c["name"] == body.get("card")), None)
            if not card:
                return False, "unknown card"
            return self.terminal.ctl("swipe |%s|" % card["track2"])
        if path == "/api/card":
            action = body.get("action")
            if action not in self._card_actions():
                return False, "not offered by this platform"
            return self.terminal.ctl(action)
        if path == "/api/pin":
            # Digits for the simulated PIN pad's next entry, or cancel.
            pin = body.get("pin")
            if "pin" not in self._features():
                return False, "not offered by this platform"
            if not (isinstance(pin, str) and (pin == "cancel" or re.fullmatch(r"[0-9]{1,12}", pin))):
                return False, "1 to 12 digits or cancel expected"
            return self.terminal.ctl("pin " + pin)
        if path == "/api/rule":
            rule = RULES.get(body.get("rule"))
            if not rule:
                return False, "unknown rule"
            return self.switch.control("rule * " + rule)
        if path == "/api/powercut":
            if not self.terminal.power_cut():
                return False, "the terminal was not started by the console"
            return True, "restarted"
        return None, "not found"


def main(argv):
    command = []
    if "--" in argv:
        i = argv.index("--")
        argv, command = argv[:i], argv[i + 1:]
    p = argparse.ArgumentParser(description="Browser console of the simulated terminal")
    p.add_argument("--root", default=os.environ.get("POSVANE_SIM_ROOT", "."))
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--switch-control", type=int, default=0)
    p.add_argument("--cards", default=DEFAULT_CARDS)
    args = p.parse_args(argv)

    terminal = Terminal(args.root, command)
    terminal.start()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    Handler.terminal = terminal
    Handler.switch = Switch(args.switch_control)
    Handler.cards = read_cards(args.cards)
    Handler.hosts = {"127.0.0.1:%d" % port, "localhost:%d" % port}
    Handler.origins = {"http://" + h for h in Handler.hosts}
    print("console http://127.0.0.1:%d/" % port, flush=True)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        terminal.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
