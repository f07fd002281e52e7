#!/usr/bin/env python3
"""Browser console of the simulated terminal.

Serves one page on 127.0.0.1 with the live screen, the keypad, card swipes,
the paper roll, the test switch's log and its response script, and a
power-cut button. It talks to the simulator's control socket
($POSVANE_SIM_ROOT/sim/ctl.sock) and to the test switch's control port.

    console.py --root DIR [--port N] [--switch-control N] [--cards FILE]
               [--socket-time-limit S] [--request-time-limit S]
               [--manager-password TOOL] [-- PROGRAM ARGS...]

Port 0 (the default) lets the system choose; the address is printed as
"console http://127.0.0.1:N/". With a program after "--" the console starts
it in DIR, starts it again when it ends for a restart the terminal asked for,
and the power-cut button kills it hard and starts it again. With
--manager-password, the page shows the test terminal's codes: the fixed
supervisor password from its settings, today's manager password, which
TOOL (tools/managerpass) prints when given the root, and the terminal PIN
(the one the terminal holds, or the default of its settings before it has
stored one).

Only requests whose Host is this address, and whose Origin (when sent) is this
page, are served; actions are POSTs with a JSON body. A connection gets a
bounded time for its request, and only so many are served at once.
"""

import argparse
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_CARDS = os.path.join(HERE, "..", "switch", "cards.txt")

# Keys of the terminal, as the control socket names them.
KEYS = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "enter", "cancel", "clear",
        "f1", "f2", "menu", "up", "down", "alpha", "home"]
# A connection's request must arrive whole within this time (seconds), and
# each read or write of it within the shorter one.
REQUEST_TIME_LIMIT = 20.0
SOCKET_TIME_LIMIT = 5.0
# Connections served at once; more are closed at once.
CONNECTIONS_MAX = 32
# Exit status of a simulated terminal that restarts (POSVANE_SIM_RESTART=exit).
RESTART_EXIT = 85
# Seconds the list of the simulator's control commands is kept.
FEATURES_KEPT = 5.0
# Switch answers offered on the page: the rule sent for every kind.
RULES = {"approve": "approve", "decline": "decline51", "wrong PIN": "decline55",
         "doubtful": "doubtful", "switch down": "down", "no reply": "noreply"}
PAGE_NAME = re.compile(r"^page-(\d{4,6})$")
# Seconds the test terminal's codes are kept: the manager password changes
# with the terminal's date.
CODES_KEPT = 30.0
# Seconds a PIN typed just before the PIN pad asks for it waits for the ask,
# and how often the pad is asked meanwhile: the page hears of the PIN entry
# at its next update, after the person may have typed.
PIN_WAIT = 2.0
PIN_WAIT_STEP = 0.05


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
        self.proc_lock = threading.Lock()
        self.stopping = False
        self.lock = threading.Lock()

    def ctl(self, line):
        path = os.path.join(self.root, "sim", "ctl.sock")
        with self.lock:
            return Line.exchange(socket.AF_UNIX, path, line)

    def start(self):
        if self.command:
            # A restart the terminal asks for ends the program with
            # RESTART_EXIT; the watcher starts it again, as the terminal would.
            env = dict(os.environ, POSVANE_SIM_ROOT=self.root, POSVANE_SIM_RESTART="exit")
            with self.proc_lock:
                # Its output goes to standard error: standard output carries the address.
                self.proc = subprocess.Popen(self.command, cwd=self.root, env=env, stdout=sys.stderr)
                proc = self.proc
            threading.Thread(target=self._watch, args=(proc,), daemon=True).start()

    def _watch(self, proc):
        if proc.wait() != RESTART_EXIT:
            return
        with self.proc_lock:
            if self.proc is not proc or self.stopping:
                return
        self.start()

    def power_cut(self):
        """Kills the program at once (no clean-up runs) and starts it again."""
        with self.proc_lock:
            proc = self.proc
        if not proc:
            return False
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        self.start()
        return True

    def stop(self):
        with self.proc_lock:
            self.stopping = True
            proc = self.proc
        if proc and proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(5)
            except subprocess.TimeoutExpired:
                proc.kill()

    def screen_changes(self):
        """The simulator's screen change count, or None where it keeps none."""
        ok, reply = self.ctl("changes")
        return int(reply) if ok and reply.isdigit() else None

    def screen_png(self, since=None):
        """(change count, PNG): the PNG is None when the count is still
        `since`. The count is read before the frame, so a change that comes
        in between is fetched at the next ask."""
        changes = self.screen_changes()
        if changes is not None and changes == since:
            return changes, None
        with self.lock:
            ok, reply = Line.exchange(socket.AF_UNIX, os.path.join(self.root, "sim", "ctl.sock"),
                                      "snap console-screen.png")
            if not ok:
                raise OSError(reply)
            with open(os.path.join(self.root, "sim", "snap", "console-screen.png"), "rb") as f:
                return changes, f.read()

    def pages(self):
        """Printed pages in print order, oldest first. A page is whole once
        its transcript is there: the simulator writes it last."""
        folder = os.path.join(self.root, "sim", "print")
        try:
            names = os.listdir(folder)
        except OSError:
            return []
        pages = []
        for n in names:
            base, ext = os.path.splitext(n)
            if ext == ".txt" and PAGE_NAME.match(base):
                pages.append(base)
        return sorted(pages, key=lambda p: int(p[len("page-"):]))

    def page_png(self, name):
        """A printed page as PNG, made from its grey map now: the terminal
        only writes the map. Pages printed before that have their PNG."""
        if not PAGE_NAME.match(name):
            return None
        base = os.path.join(self.root, "sim", "print", name)
        if not os.path.exists(base + ".txt"):
            return None
        try:
            with open(base + ".pgm", "rb") as f:
                return png_of_pgm(f.read())
        except FileNotFoundError:
            pass
        except (OSError, ValueError):
            return None
        try:
            with open(base + ".png", "rb") as f:
                return f.read()
        except OSError:
            return None


def png_of_pgm(data):
    """An 8-bit binary grey map (P5, maxval 255) as a grey PNG; ValueError
    when the map is not one."""
    fields = []
    at = 0
    while len(fields) < 4:
        while at < len(data) and (data[at:at + 1].isspace() or data[at:at + 1] == b"#"):
            if data[at:at + 1] == b"#":
                end = data.find(b"\n", at)
                at = len(data) if end < 0 else end
            else:
                at += 1
        start = at
        while at < len(data) and not data[at:at + 1].isspace():
            at += 1
        if start == at:
            raise ValueError("short header")
        fields.append(data[start:at])
    if fields[0] != b"P5" or not all(f.isdigit() for f in fields[1:]):
        raise ValueError("not a binary grey map")
    width, height, maxval = (int(f) for f in fields[1:])
    at += 1  # the one blank that ends the header
    if not (0 < width <= 65535 and 0 < height <= 1000000) or maxval != 255 or len(data) - at != width * height:
        raise ValueError("bad size")
    dots = memoryview(data)[at:]
    # Each row is preceded by its filter type, 0 (none).
    raw = b"".join(b"\0" + dots[y * width:(y + 1) * width] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def ini_value(path, section, key):
    """A value of the terminal's settings file, or "" (read as the
    terminal's settings reader reads it: "key = value" under "[section]")."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
    except OSError:
        return ""
    current = ""
    for line in lines:
        line = line.strip()
        if line.startswith("["):
            current = line[1:line.find("]")].strip().lower() if "]" in line else ""
        elif current == section and "=" in line:
            k, v = line.split("=", 1)
            if k.strip().lower() == key:
                return v.split(";", 1)[0].strip().strip('"')
    return ""


def terminal_pin(root):
    """The terminal PIN the test terminal asks for: the one its PIN record
    holds (4 digits, then a NUL), or, before it has stored one, the default
    of its settings that it stores first. "" when neither is 4 digits."""
    try:
        with open(os.path.join(root, "data", "TERMPIN.TXT"), "rb") as f:
            record = f.read(5)
        pin = record[:4].decode("ascii", "replace") if record[4:5] == b"\0" else ""
    except FileNotFoundError:
        pin = ini_value(os.path.join(root, "data", "settings.ini"), "access", "default_terminal_pin")
    except OSError:
        pin = ""
    return pin if re.fullmatch(r"[0-9]{4}", pin) else ""


class Codes:
    """The test terminal's access codes for the page: the supervisor password
    of its settings, today's manager password, worked out by `tool`, and the
    terminal PIN."""

    def __init__(self, root, tool):
        self.root = os.path.abspath(root)
        self.tool = tool
        self.lock = threading.Lock()
        self.seen = None  # (when, codes)

    def get(self):
        if not self.tool:
            return {}
        with self.lock:
            now = time.monotonic()
            if self.seen and now - self.seen[0] < CODES_KEPT:
                return self.seen[1]
            codes = {"supervisor": ini_value(os.path.join(self.root, "data", "settings.ini"), "access",
                                             "supervisor_password")}
            try:
                r = subprocess.run([self.tool, self.root], capture_output=True, text=True, timeout=10)
                manager = r.stdout.strip() if r.returncode == 0 else ""
            except (OSError, subprocess.TimeoutExpired):
                manager = ""
            codes["manager"] = manager if re.fullmatch(r"[0-9]{5}", manager) else ""
            codes["terminal"] = terminal_pin(self.root)
            self.seen = (now, codes)
            return codes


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
*{box-sizing:border-box}
html,body{height:100%}
body{font-family:sans-serif;margin:0;padding:12px;background:#eee;overflow:hidden}
h3{margin:4px 0}
/* Three columns that share the window: the middle one gives way. */
#wrap{display:grid;grid-template-columns:auto minmax(0,1fr) minmax(0,410px);gap:16px;height:100%}
.col{display:flex;flex-direction:column;gap:6px;min-width:0;min-height:0;overflow-y:auto}
/* The screen is as wide as a third of the window allows, and no taller than
   the window leaves above the keypad's six rows of keys (their gaps and the
   page's padding take 76px), so every key stays in view; --ratio is the
   picture's height over its width. On a window lower still, the column
   scrolls. */
#screen{display:block;width:auto;flex:none;image-rendering:pixelated;
  height:max(160px,min(calc((clamp(320px,36vw,640px) - 12px) * var(--ratio,0.875) + 12px),calc(100vh - 6 * 38px - 76px)));
  border:6px solid #222;border-radius:6px;background:#000;cursor:crosshair}
#pad{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:6px;margin-top:8px}
#fkeys{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:6px;margin-top:6px}
#pad button,#fkeys button{height:38px}
.fa{font-size:12px;color:#444}
#cards button,#rules button,#cardacts button{margin:0 4px 4px 0}
/* Both hints take their place at once, one of them hidden: the controls
   below keep theirs whichever shows. */
#pinstate{display:grid;font-size:13px;color:#333}
#pinstate>span{grid-area:1/1;visibility:hidden}
#pinstate[data-state=waiting]>.waiting,#pinstate[data-state=idle]>.idle{visibility:visible}
/* The log takes what the column leaves below the controls. */
#log{font-family:monospace;font-size:12px;white-space:pre-wrap;overflow-wrap:anywhere;background:#fff;
  padding:6px;flex:1 1 0;min-height:80px;overflow:auto}
#status{color:#a00;min-height:1.2em}
#rulenow{white-space:pre-wrap;overflow-wrap:anywhere;font-family:monospace}
#roll{flex:1;min-height:0;overflow-y:auto;background:#d8d8d8;padding:8px}
#roll img{display:block;width:100%;max-width:384px;height:auto;background:#fff;margin:0 auto 2px auto}
#roll a{display:block}
/* Too narrow for three columns with a usable middle one: the screen and the
   controls side by side, each as high as the window, and the roll below
   them; the page scrolls. */
@media (max-width:1219px){
  html,body{height:auto}
  body{overflow:auto}
  #wrap{grid-template-columns:auto minmax(0,1fr);grid-auto-rows:minmax(calc(100vh - 24px),auto);height:auto}
  #wrap>.col:last-child{grid-column:1/-1}
}
/* Too narrow for two: one column, the log and the roll at heights of their own. */
@media (max-width:719px){
  #wrap{grid-template-columns:minmax(0,1fr);grid-auto-rows:auto}
  #screen{align-self:center}
  #log{flex:none;height:240px}
  #roll{flex:none;height:calc(100vh - 60px)}
}
</style></head><body>
<div id="wrap">
 <div class="col"><img id="screen" alt="terminal screen"><div id="pad"></div><div id="fkeys"></div></div>
 <div class="col" id="mid"><h3>Card</h3><div id="cards"></div><div id="cardacts"></div>
  <div id="pinpad" hidden><div id="pinstate"><span class="waiting">The terminal waits for a PIN.</span>
   <span class="idle">No PIN entry waits: type the PIN when the terminal asks for it.</span></div>
   <input id="pin" type="password" inputmode="numeric" maxlength="12" size="8" placeholder="PIN" autocomplete="off">
   <button id="pinok">Type PIN</button><button id="pincancel">Cancel PIN</button></div>
  <h3>Switch answers</h3><div id="rules"></div><div id="rulenow"></div>
  <h3>Power</h3><div><button id="power">Power cut and restart</button></div>
  <div id="codes" hidden><h3>Test codes</h3><div>Supervisor menu (Menu, 2), manager password of today:
   <b id="managerpass"></b></div><div>Terminal change (6 on the idle page): <b id="supervisorpass"></b></div>
   <div>Merchant menu and its reports, which print receipts (Menu, 1), terminal PIN: <b id="terminalpin"></b></div>
  </div>
  <div id="status"></div>
  <h3>Switch log</h3><div id="log"></div></div>
 <div class="col"><h3>Paper roll</h3><div id="roll"></div></div>
</div>
<script>
"use strict";
const post=(path,body)=>fetch(path,{method:"POST",headers:{"Content-Type":"application/json"},body:JSON.stringify(body)})
  .then(r=>r.json()).then(j=>{document.getElementById("status").textContent=j.ok?"":j.error;return j;});
// A key button: the English name and the name on the terminal's own key.
const button=(parent,label,action,fa)=>{const b=document.createElement("button");b.textContent=label;
  if(fa){const s=document.createElement("span");s.className="fa";s.textContent=" "+fa;s.lang="fa";b.appendChild(s);}
  b.onclick=action;parent.appendChild(b);return b;};
const pad=document.getElementById("pad");
[["1","1"],["2","2"],["3","3"],["4","4"],["5","5"],["6","6"],["7","7"],["8","8"],["9","9"],
 ["Cancel","cancel","ابطال"],["0","0"],["Enter","enter","تایید"]]
 .forEach(([l,k,fa])=>button(pad,l,()=>post("/api/key",{key:k}),fa));
const fk=document.getElementById("fkeys");
[["Clear","clear","تصحیح"],["Menu","menu","منو"],["F1","f1"],
 ["Up","up","بالا"],["Down","down","پایین"],["F2","f2"]]
 .forEach(([l,k,fa])=>button(fk,l,()=>post("/api/key",{key:k}),fa));
const keymap={"Enter":"enter","Escape":"cancel","Backspace":"clear","F1":"f1","F2":"f2","ArrowUp":"up","ArrowDown":"down","m":"menu"};
document.addEventListener("keydown",e=>{let k=/^[0-9]$/.test(e.key)?e.key:keymap[e.key];if(k){e.preventDefault();post("/api/key",{key:k});}});
const screen=document.getElementById("screen");
screen.onload=()=>{if(screen.naturalWidth)screen.style.setProperty("--ratio",screen.naturalHeight/screen.naturalWidth);};
screen.onclick=e=>{const r=screen.getBoundingClientRect(),b=6,w=r.width-2*b,h=r.height-2*b;
  if(!screen.naturalWidth||w<=0||h<=0)return;
  post("/api/touch",{x:Math.floor((e.clientX-r.left-b)*screen.naturalWidth/w),y:Math.floor((e.clientY-r.top-b)*screen.naturalHeight/h)});};
// The screen is fetched again only when the terminal says it changed.
let url=null,seen="";
function frame(){fetch("/screen.png?since="+encodeURIComponent(seen),{cache:"no-store"})
  .then(r=>{if(r.status===200){seen=r.headers.get("X-Screen-Changes")||"";return r.blob();}
    if(r.status===204)seen=r.headers.get("X-Screen-Changes")||seen;return null;})
  .then(b=>{if(b){if(url)URL.revokeObjectURL(url);url=URL.createObjectURL(b);screen.src=url;soon();}})
  .catch(()=>{}).finally(()=>setTimeout(frame,250));}
frame();
document.getElementById("power").onclick=()=>post("/api/powercut",{});
const pinbox=document.getElementById("pin");
// Keys typed in the box are the PIN's, not the terminal's; Enter gives the PIN.
pinbox.addEventListener("keydown",e=>{e.stopPropagation();
  if(e.key==="Enter"){e.preventDefault();document.getElementById("pinok").click();}});
document.getElementById("pinok").onclick=()=>{post("/api/pin",{pin:pinbox.value});pinbox.value="";};
document.getElementById("pincancel").onclick=()=>post("/api/pin",{pin:"cancel"});
// The roll reads as paper: oldest page at the top, new pages added below,
// scrolled to the newest.
const roll=document.getElementById("roll");
let shown=[];
function addPages(pages){
  const fresh=pages.slice(shown.length);
  if(shown.length>pages.length||pages.slice(0,shown.length).join()!==shown.join()){roll.replaceChildren();fresh.length=0;pages.forEach(p=>fresh.push(p));}
  shown=pages.slice();
  let waiting=fresh.length;
  const down=()=>{roll.scrollTop=roll.scrollHeight;};
  fresh.forEach(p=>{const a=document.createElement("a");a.href="/page/"+encodeURIComponent(p)+".png?download=1";a.download=p+".png";
    const i=document.createElement("img");i.alt=p;i.dataset.page=p;i.onload=i.onerror=()=>{if(--waiting===0)down();};
    i.src="/page/"+encodeURIComponent(p)+".png";a.appendChild(i);roll.appendChild(a);});
}
// The log follows new exchanges, as the roll does, unless it was scrolled
// back to read an older one; it stays at its newest line when its box
// changes size (the controls above it appear, the window changes).
const log=document.getElementById("log");
// A scroll to where the page itself put the log is not the reader's: its
// event may come after the box changed size.
let follow=true,ours=-1;
const logDown=()=>{if(follow){log.scrollTop=log.scrollHeight;ours=log.scrollTop;}};
log.addEventListener("scroll",()=>{if(log.scrollTop!==ours)follow=log.scrollTop+log.clientHeight>=log.scrollHeight-4;});
new ResizeObserver(logDown).observe(log);
// The state once a second, and at once (one update at a time) after the
// screen changed: the PIN pad's hint follows the page that asks for a PIN.
let stateTimer=0,stateBusy=false,stateAgain=false;
function soon(){if(stateBusy)stateAgain=true;else{clearTimeout(stateTimer);state();}}
function state(){stateBusy=true;fetch("/api/state",{cache:"no-store"}).then(r=>r.json()).then(s=>{
  const cards=document.getElementById("cards");
  if(!cards.childElementCount){s.cards.forEach(c=>button(cards,"Swipe "+c.name+" "+c.pan,()=>post("/api/swipe",{card:c.name})));
    const rl=document.getElementById("rules");s.rules.forEach(r=>button(rl,r,()=>post("/api/rule",{rule:r})));}
  document.getElementById("pinpad").hidden=!s.pin_pad;
  const waits=s.pin_entry==="waiting";
  document.getElementById("pinstate").dataset.state=s.pin_entry===null?"":waits?"waiting":"idle";
  const ca=document.getElementById("cardacts");
  if(ca.dataset.shown!==s.card_actions.join(",")){ca.dataset.shown=s.card_actions.join(",");ca.replaceChildren();
    s.card_actions.forEach(a=>button(ca,a,()=>post("/api/card",{action:a})));}
  document.getElementById("rulenow").textContent=s.switch_rules;
  document.getElementById("codes").hidden=!s.codes.manager&&!s.codes.supervisor&&!s.codes.terminal;
  document.getElementById("managerpass").textContent=s.codes.manager||"";
  document.getElementById("supervisorpass").textContent=s.codes.supervisor||"";
  document.getElementById("terminalpin").textContent=s.codes.terminal||"";
  const lines=s.log.join("\n");
  if(log.textContent!==lines)log.textContent=lines;
  logDown();
  addPages(s.pages);
}).catch(()=>{}).finally(()=>{stateBusy=false;
  if(stateAgain){stateAgain=false;state();}else stateTimer=setTimeout(state,1000);});}
state();
</script></body></html>
"""


class Handler(BaseHTTPRequestHandler):
    server_version = "console"
    # Each read and write of the connection; a whole request has its own bound.
    timeout = SOCKET_TIME_LIMIT
    request_time_limit = REQUEST_TIME_LIMIT
    terminal = None
    switch = None
    codes = None
    cards = []
    origins = set()
    hosts = set()
    features_seen = None  # (when, the simulator's control commands)

    def log_message(self, fmt, *args):  # quiet: the switch log is the log that matters
        pass

    def setup(self):
        super().setup()
        # A client that sends a byte now and then gets no more than this in
        # all: the connection is shut down and its thread ends.
        self._deadline = threading.Timer(self.request_time_limit, self._cut)
        self._deadline.daemon = True
        self._deadline.start()

    def _cut(self):
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def finish(self):
        self._deadline.cancel()
        try:
            super().finish()
        except OSError:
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
            # "since" is the change count of the picture the page shows.
            since = dict(p.partition("=")[::2] for p in query.split("&")).get("since", "")
            try:
                changes, png = self.terminal.screen_png(int(since) if since.isdigit() else None)
            except OSError:
                self._send(503, {"ok": False, "error": "no screen"})
                return
            extra = {"X-Screen-Changes": str(changes)} if changes is not None else None
            if png is None:
                self._send(204, b"", "image/png", extra)
            else:
                self._send(200, png, "image/png", extra)
        elif path == "/api/state":
            features = self._features()
            ok, log = self.switch.control("log 40")
            _, rules = self.switch.control("rules")
            self._send(200, {
                "cards": [{"name": c["name"], "pan": masked(c["pan"])} for c in self.cards],
                "card_actions": self._card_actions(features),
                "pin_pad": "pin" in features,
                "pin_entry": self._pin_entry(features),
                "rules": list(RULES),
                "switch_rules": rules if ok else "",
                "log": log.split("\n") if ok and log else [],
                "pages": self.terminal.pages(),
                "codes": self.codes.get() if self.codes else {},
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
            data = self.rfile.read(length)
            if len(data) != length:
                raise ValueError
            body = json.loads(data or b"{}")
            if not isinstance(body, dict):
                raise ValueError
        except TimeoutError:
            # The body announced is longer than what came in time.
            self.close_connection = True
            try:
                self._send(408, {"ok": False, "error": "request body incomplete"})
            except OSError:
                pass
            return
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
        """Control commands the simulator offers now (some appear on first
        use), asked again after a few seconds: each ask costs the terminal."""
        now = time.monotonic()
        cached = Handler.features_seen
        if cached and now - cached[0] < FEATURES_KEPT:
            return cached[1]
        try:
            ok, help_text = self.terminal.ctl("help")
        except OSError:
            return set()
        features = {l.split(" ", 1)[0] for l in help_text.split("\n")} if ok else set()
        if features:
            Handler.features_seen = (now, features)
        return features

    def _card_actions(self, features=None):
        """Chip and contactless actions, where the simulator offers them."""
        features = self._features() if features is None else features
        return [a for a in ("insert", "tap", "remove") if a in features]

    def _pin_entry(self, features):
        """"waiting" while the PIN pad waits for a PIN, "idle" otherwise;
        None where the simulator does not tell."""
        if "pinpad" not in features:
            return None
        try:
            ok, reply = self.terminal.ctl("pinpad")
        except OSError:
            return None
        return reply.split("\n", 1)[0] if ok else None

    def _pin_entry_within(self, seconds):
        """Whether a PIN entry waits now or does within `seconds`; true
        where the simulator does not tell."""
        deadline = time.monotonic() + seconds
        while True:
            entry = self._pin_entry(self._features())
            if entry != "idle":
                return True
            if time.monotonic() >= deadline:
                return False
            time.sleep(PIN_WAIT_STEP)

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
            # A PIN typed while no entry waits would be kept for the next
            # transaction, unseen: it is refused instead, unless the PIN pad
            # asks for one within a moment (typed as its page appeared).
            if not self._pin_entry_within(PIN_WAIT):
                return False, "no PIN entry waits: type the PIN when the terminal asks for it"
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


class Server(ThreadingHTTPServer):
    """One thread a connection, at most CONNECTIONS_MAX at once: a further
    connection is closed without an answer."""
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, *args, **kwargs):
        self.slots = threading.BoundedSemaphore(CONNECTIONS_MAX)
        super().__init__(*args, **kwargs)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self.slots.release()
            raise

    def handle_error(self, request, client_address):
        # A client that went, or was cut off mid-request, is not the console's fault.
        if isinstance(sys.exc_info()[1], OSError):
            return
        super().handle_error(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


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
    p.add_argument("--socket-time-limit", type=float, default=SOCKET_TIME_LIMIT,
                   help="seconds a read or write of a connection may take")
    p.add_argument("--request-time-limit", type=float, default=REQUEST_TIME_LIMIT,
                   help="seconds a connection may take for its whole request")
    p.add_argument("--manager-password", default="",
                   help="program printing the test terminal's manager password of the day, given the root")
    args = p.parse_args(argv)

    terminal = Terminal(args.root, command)
    terminal.start()
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    Handler.timeout = args.socket_time_limit
    Handler.request_time_limit = args.request_time_limit
    Handler.terminal = terminal
    Handler.switch = Switch(args.switch_control)
    Handler.cards = read_cards(args.cards)
    Handler.codes = Codes(args.root, os.path.abspath(args.manager_password) if args.manager_password else "")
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
