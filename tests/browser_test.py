#!/usr/bin/env python3
"""The web page of the game in a real headless Chromium (python3's standard
library only; Chromium is driven through its DevTools protocol on a pipe).

    tests/browser_test.py SITE_FOLDER [--chromium PATH] [--screenshots DIR] [--desktop-program PATH]

It serves SITE_FOLDER on 127.0.0.1, opens the page at 540 x 960 as a phone
would (touch), reads the page's console (the game's log lines) and checks:
  - the title comes ("Scene loaded: Title") and looks like the title (the
    start button's lantern orange, the name's warm white, as the desktop
    window test checks), and like the desktop program's own headless title
    with --desktop-program;
  - the title says a tap starts the sound, until a tap;
  - the menu's privacy link opens in a new tab, and its share reaches the
    phone's share sheet (navigator.share, stubbed) with the text, the store
    link and the screenshot;
  - a tap on the start button opens the novel screen ("Scene loaded: Novel"),
    which looks like it (the text box's ink on the stage); a downward flick
    opens the backlog;
  - taps read on through the first chapter into the next one;
  - after a reload the title offers to continue, and a tap on it opens the
    chapter the reader had reached: the stored game survived in the
    browser's storage;
  - turned sideways, the upright picture stands between black bands;
  - while a line waits for a tap the whole browser spends no more of a core
    than on a static page (the page asks for no frames while nothing is
    due), both measured from /proc; while nothing sounds (the first
    chapter's title card) the game suspends the sound, and the music wakes
    it;
  - after that one visit, a reload with the server gone reaches the title and
    a line of the first chapter (the service worker's cache);
  - without IndexedDB, and with the storage refused, the title still comes
    and the page says once that progress will not be kept; in what looks
    like a private window (a quota far below a disk's) it says once that
    progress ends with the window;
  - a chapter whose files are late waits with the page's note, then opens;
  - a second tab says the game is open elsewhere; continuing there takes
    the store over, and the chapter the first tab reached is kept;
  - cold, served gzipped as a host does, at 10 Mbit/s and 60 ms: the time
    to the title and the bytes that came before it; locally, the title
    against a page that only fetches and compiles the first download (the
    summary line says which goals these meet: 3 MB, 2.5 s, 1.5 x).
Screenshots, the page's console and Chromium's own log land in --screenshots
(default: a folder of its own under /tmp).
Exit status 0 when everything held, 1 with a message naming what did not.
"""
import argparse
import base64
import contextlib
import functools
import http.server
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WIDTH, HEIGHT = 540, 960          # the page's size, half the 1080 x 1920 canvas
SCALE = WIDTH / 1080


class TestFailure(Exception):
    pass


# --- serving ----------------------------------------------------------------

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "web"))
from serve import GzipHandler, Handler  # noqa: E402  (the page's own server, ./web --serve)

# A page that only fetches and compiles what the title needs (the program
# and the first download): what the title's time is measured against.
REFERENCE_PAGE = """<!doctype html><meta charset="utf-8"><script>
Promise.all([WebAssembly.compileStreaming(fetch('oboro.wasm')), fetch('oboro.js').then(function (r) { return r.text(); }),
             fetch('%s').then(function (r) { return r.arrayBuffer(); })])
  .then(function () { console.log('Reference page ready'); });
</script>"""
STATIC_PAGE = "<!doctype html><meta charset='utf-8'><p>static</p>"


def extra_pages(handler_class, first_pack):
    class Extra(handler_class):
        def log_message(self, *args):
            pass

        def do_GET(self):
            pages = {"/reference.html": REFERENCE_PAGE % first_pack, "/static.html": STATIC_PAGE}
            if self.path in pages:
                body = pages[self.path].encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            super().do_GET()
    return Extra


def first_pack_of(folder):
    with open(os.path.join(folder, "index.html"), encoding="utf-8") as file:
        match = re.search(r"var oboroSite = (\{.*?\});\n", file.read())
    if not match:
        raise TestFailure("index.html lists no downloads (oboroSite)")
    return json.loads(match.group(1))["packages"][0]["url"]


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass   # a page gone mid-download (a reload, the next check) breaks its connections


def serve(folder, compressed=False):
    handler = extra_pages(GzipHandler if compressed else Handler, first_pack_of(folder))
    server = QuietServer(("127.0.0.1", 0), functools.partial(handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def stop_serving(server):
    server.shutdown()
    server.server_close()


@contextlib.contextmanager
def browser_on_site(chromium, site, compressed=False, keep_logs_in=None):
    """A fresh browser (its own profile: a cold cache, no service worker)
    beside a server of the site: (server, the page's address, browser,
    page). With `keep_logs_in` the page's console and Chromium's log land
    there."""
    server = serve(site, compressed)
    url = f"http://127.0.0.1:{server.server_address[1]}/index.html"
    profile = tempfile.mkdtemp(prefix="oboro-chromium-")
    browser = Browser(chromium, profile)
    try:
        yield server, url, browser, Page(browser)
    finally:
        browser.close()
        stop_serving(server)
        if keep_logs_in:
            with open(os.path.join(keep_logs_in, "console.log"), "w") as log:
                for seconds, line in browser.console:
                    log.write(f"{seconds:8.2f} {line}\n")
            if os.path.exists(os.path.join(profile, "chromium.log")):
                shutil.copy(os.path.join(profile, "chromium.log"), os.path.join(keep_logs_in, "chromium.log"))
        shutil.rmtree(profile, ignore_errors=True)


# --- the browser ------------------------------------------------------------

class Browser:
    """Chromium with --remote-debugging-pipe: JSON messages ending in NUL on
    file descriptors 3 (to the browser) and 4 (from it)."""

    def __init__(self, chromium, profile):
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        # Move the child's ends out of the way of 3 and 4 before placing them.
        child_read = fcntl_dup_high(to_browser_read)
        child_write = fcntl_dup_high(from_browser_write)
        os.close(to_browser_read)
        os.close(from_browser_write)

        def place_pipes():
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)

        arguments = [
            chromium, "--headless", "--remote-debugging-pipe", f"--user-data-dir={profile}",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--disable-default-apps", "--disable-extensions",
            "--disable-quic", "--mute-audio",
            # WebGL on the processor (SwiftShader): machines without a GPU have it too.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader", f"--window-size={WIDTH},{HEIGHT}",
            # As on phones: a page's sound waits for its first tap.
            "--autoplay-policy=document-user-activation-required",
            "about:blank",
        ]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")   # Chromium refuses to start as root without it
        self.log = open(os.path.join(profile, "chromium.log"), "wb")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        preexec_fn=place_pipes, pass_fds=(3, 4, child_read, child_write))
        os.close(child_read)
        os.close(child_write)
        self.output = os.fdopen(to_browser_write, "wb", buffering=0)
        self.input = os.fdopen(from_browser_read, "rb", buffering=0)
        self.next_id = 0
        self.lock = threading.Condition()
        self.replies = {}
        self.events = []
        self.console = []           # (seconds since start, text)
        self.errors = []
        self.transfers = []         # (monotonic time, bytes as transferred)
        self.started = time.monotonic()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buffer = b""
        while True:
            chunk = self.input.read(65536)
            if not chunk:
                with self.lock:
                    self.closed = True
                    self.lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                self._dispatch(json.loads(message))

    def _dispatch(self, message):
        with self.lock:
            if "id" in message:
                self.replies[message["id"]] = message
            else:
                method = message.get("method")
                params = message.get("params", {})
                if method == "Runtime.consoleAPICalled":
                    text = " ".join(str(arg.get("value", arg.get("description", ""))) for arg in params.get("args", []))
                    for line in text.splitlines():
                        self.console.append((time.monotonic() - self.started, line))
                elif method == "Network.loadingFinished":
                    self.transfers.append((time.monotonic(), params.get("encodedDataLength", 0)))
                elif method == "Runtime.exceptionThrown":
                    details = params.get("exceptionDetails", {})
                    text = details.get("exception", {}).get("description") or details.get("text", "")
                    self.errors.append(text)
                    self.console.append((time.monotonic() - self.started, "exception: " + text))
                self.events.append(message)
            self.lock.notify_all()

    def send(self, method, params=None, session=None, timeout=30):
        with self.lock:
            self.next_id += 1
            message_id = self.next_id
        message = {"id": message_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.output.write(json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self.lock:
            while message_id not in self.replies:
                if getattr(self, "closed", False):
                    raise TestFailure(f"Chromium closed its pipe during {method} (see chromium.log)")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TestFailure(f"Chromium did not answer {method} within {timeout} s")
                self.lock.wait(left)
            reply = self.replies.pop(message_id)
        if "error" in reply:
            raise TestFailure(f"{method} failed: {reply['error'].get('message')}")
        return reply.get("result", {})

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except (TestFailure, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def fcntl_dup_high(fd):
    import fcntl
    return fcntl.fcntl(fd, fcntl.F_DUPFD, 10)


class Page:
    def __init__(self, browser, target=None):
        self.browser = browser
        if target is None:
            targets = browser.send("Target.getTargets")["targetInfos"]
            page = next((t for t in targets if t["type"] == "page"), None)
            if page is None:
                page = {"targetId": browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]}
        else:
            page = {"targetId": target}
        self.target = page["targetId"]
        self.session = browser.send("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True})["sessionId"]
        for domain in ("Runtime.enable", "Page.enable"):
            self.send(domain)
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": True})
        self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def evaluate(self, expression, timeout=30):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True},
                           timeout)
        if "exceptionDetails" in result:
            raise TestFailure(f"the page failed to evaluate {expression!r}: {result['exceptionDetails'].get('text')}")
        return result.get("result", {}).get("value")

    def tap(self, canvas_x, canvas_y):
        """A finger tap at a point of the 1080 x 1920 canvas."""
        point = {"x": canvas_x * SCALE, "y": canvas_y * SCALE}
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        time.sleep(0.05)
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def flick(self, start, end, steps=6):
        """A finger flick between two canvas points."""
        points = [(start[0] + (end[0] - start[0]) * i / steps, start[1] + (end[1] - start[1]) * i / steps)
                  for i in range(steps + 1)]
        self.send("Input.dispatchTouchEvent",
                  {"type": "touchStart", "touchPoints": [{"x": points[0][0] * SCALE, "y": points[0][1] * SCALE}]})
        for x, y in points[1:]:
            time.sleep(0.016)
            self.send("Input.dispatchTouchEvent", {"type": "touchMove", "touchPoints": [{"x": x * SCALE, "y": y * SCALE}]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def key(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent",
                      {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code})

    def tabs(self):
        """Every page the browser has opened: target id -> address."""
        found = {}
        with self.browser.lock:
            for event in self.browser.events:
                if event.get("method") in ("Target.targetCreated", "Target.targetInfoChanged"):
                    info = event["params"]["targetInfo"]
                    if info["type"] == "page":
                        found[info["targetId"]] = info["url"]
        return found

    def screenshot(self, path):
        data = base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])
        with open(path, "wb") as file:
            file.write(data)
        return decode_png(data)

    def last_match_before(self, index, pattern):
        regex = re.compile(pattern)
        with self.browser.lock:
            for seconds, line in reversed(self.browser.console[:index]):
                match = regex.search(line)
                if match:
                    return match
        raise TestFailure(f"no console line \"{pattern}\" before \"{self.browser.console[index][1]}\"")

    def picture_until(self, path, problem, timeout=15):
        """Screenshots until `problem(picture)` finds nothing wrong (the
        screen may still be fading in on a slow machine); raises with the
        last problem found."""
        deadline = time.monotonic() + timeout
        while True:
            picture = self.screenshot(path)
            found = problem(picture)
            if found is None:
                return picture
            if time.monotonic() > deadline:
                raise TestFailure(f"{found} ({os.path.basename(path)})")
            time.sleep(0.5)

    def console_since(self, mark):
        with self.browser.lock:
            return self.browser.console[mark:]

    def console_mark(self):
        with self.browser.lock:
            return len(self.browser.console)

    def wait_for_line(self, pattern, mark, timeout, what):
        """Waits for a console line matching `pattern` after `mark`; returns
        (its index, the match)."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.browser.lock:
            while True:
                for index in range(mark, len(self.browser.console)):
                    match = regex.search(self.browser.console[index][1])
                    if match:
                        return index, match
                if self.browser.errors:
                    raise TestFailure(f"the page threw while waiting for {what}: {self.browser.errors[0]}")
                left = deadline - time.monotonic()
                if left <= 0:
                    tail = "\n  ".join(line for _, line in self.browser.console[-15:])
                    raise TestFailure(f"no {what} (\"{pattern}\") within {timeout} s; the console's last lines:\n  {tail}")
                self.browser.lock.wait(min(left, 0.5))


# --- pictures ---------------------------------------------------------------

def decode_png(data):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise TestFailure("the screenshot is not a PNG")
    position = 8
    chunks = b""
    width = height = color_type = None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, color_type = struct.unpack(">IIBB", body[:10])
            if depth != 8 or color_type not in (2, 6):
                raise TestFailure(f"unexpected screenshot format (depth {depth}, colour type {color_type})")
        elif kind == b"IDAT":
            chunks += body
    channels = 3 if color_type == 2 else 4
    raw = zlib.decompress(chunks)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def count(picture, rect, predicate):
    """Pixels in a rectangle of canvas coordinates that satisfy `predicate`."""
    width, height, rows = picture
    x0, y0, w, h = rect
    total = 0
    for y in range(int(y0 * SCALE), min(height, int((y0 + h) * SCALE))):
        row = rows[y]
        for x in range(int(x0 * SCALE), min(width, int((x0 + w) * SCALE))):
            total += 1 if predicate(row[x]) else 0
    return total


def is_lantern_button(c):
    return abs(c[0] - 219) < 12 and abs(c[1] - 115) < 12 and abs(c[2] - 46) < 12


def is_name_ink(c):
    return c[0] > 235 and c[1] > 215 and 170 < c[2] < 215


def is_lit(c):
    return max(c) > 60


def is_light_ink(c):
    return min(c) > 200


# --- the test ---------------------------------------------------------------

START_BUTTON = (540, 1310)       # canvas point of the title's はじめから, alone on a fresh store
CONTINUE_BUTTON = (540, 1135)    # つづきから, above はじめから once there is progress
SOUND_HINT = (40, 1398, 1000, 40)  # "タップすると音が出ます" under it
QUIET_TITLE_SPOT = (540, 560)    # the moon: nothing there takes a tap
# The stage, where a tap reads on; also where every choice layout (one to
# five buttons of 130 high) has a button, so a choice gets an answer.
READING_TAP = (540, 800)


MENU_BUTTON = (426, 1632)        # the title's small buttons
MENU_PRIVACY = (320, 1214)       # the menu's privacy-policy link
MENU_SHARE = (320, 854)          # ... share
MENU_CLOSE = (540, 1512)         # ... close
PRIVACY_PAGE = "https://oboro-studio.example/privacy"

# A phone's share sheet, as the page sees it: what was handed over is kept.
SHARE_SHEET = """
navigator.share = function (data) {
  window.oboroShared = {text: data.text || '', url: data.url || '',
                        files: (data.files || []).map(function (f) { return [f.name, f.type, f.size]; })};
  return Promise.resolve();
};
navigator.canShare = function () { return true; };
"""


def check_menu_links_and_share(page, shots):
    """The menu's privacy link opens in a new tab; its share goes to the
    phone's share sheet with the text, the store link and the screenshot."""
    mark = page.console_mark()
    page.tap(*MENU_BUTTON)
    page.wait_for_line(r"Scene loaded: Menu", mark, 15, "menu")
    time.sleep(1)
    before = page.tabs()
    page.tap(*MENU_PRIVACY)
    deadline = time.monotonic() + 10
    opened = {}
    while time.monotonic() < deadline:
        opened = {target: url for target, url in page.tabs().items() if target not in before}
        if any(url == PRIVACY_PAGE for url in opened.values()):
            break
        time.sleep(0.2)
    else:
        raise TestFailure(f"the privacy link did not open {PRIVACY_PAGE} in a new tab (new tabs: {opened})")
    for target in opened:
        page.browser.send("Target.closeTarget", {"targetId": target})
    page.send("Page.bringToFront")
    time.sleep(0.5)

    page.tap(*MENU_SHARE)
    deadline = time.monotonic() + 10
    shared = None
    while time.monotonic() < deadline and not shared:
        shared = page.evaluate("window.oboroShared || null")
        time.sleep(0.2)
    if not shared:
        raise TestFailure("the menu's share did not reach the share sheet (navigator.share)")
    if "朧灯綺譚" not in shared["text"] or not shared["url"].startswith("https://"):
        raise TestFailure(f"the share sheet got {shared['text']!r} and {shared['url']!r}")
    if not shared["files"] or shared["files"][0][1] != "image/png" or shared["files"][0][2] < 10000:
        raise TestFailure(f"the share sheet got no screenshot: {shared['files']}")
    page.screenshot(os.path.join(shots, "menu.png"))
    page.tap(*MENU_CLOSE)
    page.wait_for_line(r"Scene unloaded: Menu", mark, 15, "menu closed")
    time.sleep(1)


def compare_with_desktop(picture, program, shots):
    """The page draws the title the desktop program draws: the same frame
    made headless by the desktop build, compared above the banner strip
    (which comes up in real time). WebGL blends and rounds a little
    differently from the software renderer, and the lanterns flicker, so
    nearly every pixel, not every one, must match."""
    data = os.path.join(shots, "desktop-data")
    reference = os.path.join(shots, "title-desktop.png")
    environment = dict(os.environ, SDL_VIDEODRIVER="offscreen", SDL_AUDIODRIVER="dummy")
    result = subprocess.run([program, "--data-dir", data, "--headless", "--frames", "30", "--screenshot", reference],
                            env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if result.returncode != 0 or not os.path.exists(reference):
        raise TestFailure(f"the desktop program made no reference picture:\n{result.stdout.decode(errors='replace')}")
    with open(reference, "rb") as file:
        width, height, rows = decode_png(file.read())
    if (width, height) != (WIDTH, HEIGHT):
        raise TestFailure(f"the desktop reference is {width} x {height}")
    above_banner = HEIGHT * (1920 - 168) // 1920
    differing = sum(1 for y in range(above_banner) for x in range(WIDTH)
                    if max(abs(a - b) for a, b in zip(rows[y][x], picture[2][y][x])) > 8)
    share = differing / (WIDTH * above_banner)
    if share > 0.07:
        raise TestFailure(f"{share:.1%} of the title's pixels differ from the desktop's (title-sound-on.png, "
                          "title-desktop.png)")
    return share


def check_landscape_letterbox(page, shots):
    """A phone turned sideways: the upright picture stands in the middle of
    the screen with black bands on both sides."""
    page.send("Emulation.setDeviceMetricsOverride", {"width": 960, "height": 540, "deviceScaleFactor": 1, "mobile": True})
    time.sleep(1.5)
    width, height, rows = page.screenshot(os.path.join(shots, "landscape.png"))
    page.send("Emulation.setDeviceMetricsOverride",
              {"width": WIDTH, "height": HEIGHT, "deviceScaleFactor": 1, "mobile": True})
    if (width, height) != (960, 540):
        raise TestFailure(f"the landscape screenshot is {width} x {height}")
    picture_width = round(540 * 1080 / 1920)        # 304 pixels of picture
    left = (960 - picture_width) // 2
    dark = lambda c: max(c) < 8
    band = sum(1 for row in rows for c in row[:left - 2] + row[left + picture_width + 2:] if not dark(c))
    inside = sum(1 for row in rows for c in row[left + 2:left + picture_width - 2] if not dark(c))
    if band > 0:
        raise TestFailure(f"{band} pixels of the side bands are not black (landscape.png)")
    if inside < 0.5 * (picture_width - 4) * height:
        raise TestFailure("the picture is not in the middle of the landscape screen (landscape.png)")


def read_on_until(page, mark, pattern, what, taps, interval=0.25):
    """Taps on the stage until a console line matches; returns its match."""
    regex = re.compile(pattern)
    for _ in range(taps):
        for _, line in page.console_since(mark):
            match = regex.search(line)
            if match:
                return match
        page.tap(*READING_TAP)
        time.sleep(interval)
    for _, line in page.console_since(mark):
        match = regex.search(line)
        if match:
            return match
    tail = "\n  ".join(line for _, line in page.console_since(mark)[-15:])
    raise TestFailure(f"{taps} taps did not reach {what}; the console's last lines:\n  {tail}")


# --- the cost of waiting, of loading, of a phone's storage ---------------

def process_tree_cpu_seconds(root):
    """Processor seconds (user and system) of a process and everything under
    it, from /proc."""
    children = {}
    ticks = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
        ticks[int(entry)] = int(fields[11]) + int(fields[12])
    total = 0
    stack = [root]
    while stack:
        pid = stack.pop()
        total += ticks.get(pid, 0)
        stack.extend(children.get(pid, []))
    return total / os.sysconf("SC_CLK_TCK")


def cpu_share(browser, seconds):
    """The share of one core the whole browser used over `seconds`."""
    before = process_tree_cpu_seconds(browser.process.pid)
    started = time.monotonic()
    time.sleep(seconds)
    return (process_tree_cpu_seconds(browser.process.pid) - before) / (time.monotonic() - started)


FORGET_STORE = """new Promise(function (done) {
  var request = indexedDB.deleteDatabase('/data');
  request.onsuccess = request.onerror = request.onblocked = function () { done(true); };
})"""
FORGET_ALL = """Promise.all([
  navigator.serviceWorker.getRegistrations().then(function (all) {
    return Promise.all(all.map(function (registration) { return registration.unregister(); }));
  }),
  caches.keys().then(function (names) { return Promise.all(names.map(function (name) { return caches.delete(name); })); }),
  """ + FORGET_STORE + """]).then(function () { return true; })"""


def on_static_page(page, origin, expression):
    """Runs `expression` on the origin's static page (the game's page gone)."""
    mark = page.console_mark()
    page.send("Page.navigate", {"url": origin + "/static.html"})
    deadline = time.monotonic() + 10
    while page.evaluate("document.readyState + ' ' + location.pathname") != "complete /static.html":
        if time.monotonic() > deadline:
            raise TestFailure("the static page did not load")
        time.sleep(0.1)
    page.evaluate(expression)


def clear_origin(page, origin):
    on_static_page(page, origin, FORGET_ALL)


def timed_load(page, url, pattern, what, timeout=90):
    mark = page.console_mark()
    transfers = len(page.browser.transfers)
    opened = time.monotonic()
    page.send("Page.navigate", {"url": url})
    index, _ = page.wait_for_line(pattern, mark, timeout, what)
    seconds = page.browser.console[index][0] + page.browser.started - opened
    arrived = page.browser.started + page.browser.console[index][0]
    with page.browser.lock:
        transferred = sum(size for at, size in page.browser.transfers[transfers:] if at <= arrived)
    return seconds, transferred


def measure_loading(chromium, site, shots):
    """The title's time, cold (no cache, no service worker): locally against
    the reference page, and at a phone's 10 Mbit/s and 60 ms served gzipped;
    with the bytes transferred before it."""
    figures = {}
    with browser_on_site(chromium, site, compressed=True) as (server, url, browser, page):
        origin = url.rsplit("/", 1)[0]
        page.send("Network.enable")
        page.send("Network.setCacheDisabled", {"cacheDisabled": True})
        reference, title = [], []
        for _ in range(3):
            clear_origin(page, origin)
            reference.append(timed_load(page, origin + "/reference.html", r"Reference page ready", "reference page")[0])
            clear_origin(page, origin)
            title.append(timed_load(page, origin + "/index.html", r"Scene loaded: Title", "title (local)")[0])
        figures["reference"] = sorted(reference)[1]
        figures["local"] = sorted(title)[1]
        clear_origin(page, origin)
        page.send("Network.emulateNetworkConditions", {"offline": False, "latency": 60,
                                                       "downloadThroughput": 10e6 / 8, "uploadThroughput": 10e6 / 8})
        figures["throttled"], figures["bytes"] = timed_load(page, origin + "/index.html", r"Scene loaded: Title",
                                                            "title (10 Mbit/s)", 120)
        page.screenshot(os.path.join(shots, "title-throttled.png"))
    # The goals (3 MB before the title, the title in 2.5 s) are figures to
    # read, not to fail on: a build that grows past them still plays, and the
    # summary line says which of them it misses.
    return figures


def goal_verdict(figures):
    """Which of the page's loading goals the measured figures meet."""
    missed = []
    if figures["bytes"] > 3_000_000:
        missed.append(f"GOAL MISSED: {figures['bytes']} bytes before the title, at most 3 MB")
    if figures["throttled"] > 2.5:
        missed.append(f"GOAL MISSED: the title after {figures['throttled']:.2f} s at 10 Mbit/s, at most 2.5 s")
    if figures["local"] > 1.5 * figures["reference"]:
        missed.append("GOAL MISSED: locally more than 1.5 x the program and first download alone")
    return "; ".join(missed) if missed else "every loading goal met"


# Browsers a phone user meets: none with IndexedDB, or with the site's
# storage refused.
WITHOUT_STORAGE = [
    ("no IndexedDB", "Object.defineProperty(window, 'indexedDB', {value: undefined, configurable: true});"),
    ("storage refused", "IDBFactory.prototype.open = function () {"
                        " throw new DOMException('The user denied permission to access the database.', 'SecurityError'); };"),
]


def check_without_storage(chromium, site, shots):
    with browser_on_site(chromium, site) as (server, url, browser, page):
        for name, script in WITHOUT_STORAGE:
            added = page.send("Page.addScriptToEvaluateOnNewDocument", {"source": script})["identifier"]
            mark = page.console_mark()
            page.send("Page.navigate", {"url": url})
            page.wait_for_line(r"Scene loaded: Title", mark, 90, f"title ({name})")
            page.wait_for_line(r"Progress will not be kept", mark, 10, f"word that progress is not kept ({name})")
            deadline = time.monotonic() + 5
            while page.evaluate("getComputedStyle(document.getElementById('store-note')).display") != "block":
                if time.monotonic() > deadline:
                    raise TestFailure(f"the page does not say that progress will not be kept ({name})")
                time.sleep(0.2)
            page.screenshot(os.path.join(shots, "title-" + name.replace(" ", "-") + ".png"))
            # It plays: the start button opens the first chapter.
            mark = page.console_mark()
            page.tap(*START_BUTTON)
            page.wait_for_line(r"Chapter Size : \d+", mark, 30, f"first chapter ({name})")
            if browser.errors:
                raise TestFailure(f"the page threw ({name}): {browser.errors[0]}")
            page.send("Page.removeScriptToEvaluateOnNewDocument", {"identifier": added})


# A private window as the page can tell one: its storage lives in memory,
# with a quota far below a disk's.
PRIVATE_WINDOW = ("StorageManager.prototype.estimate = function () {"
                  " return Promise.resolve({quota: 60 * 1024 * 1024, usage: 0}); };")


def check_private_window(chromium, site, shots):
    """In what looks like a private window the page says once, in the
    game's words, that progress ends with the window; a reload in the same
    window does not say it again."""
    with browser_on_site(chromium, site) as (server, url, browser, page):
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PRIVATE_WINDOW})
        mark = page.console_mark()
        page.send("Page.navigate", {"url": url})
        page.wait_for_line(r"Scene loaded: Title", mark, 90, "title (private window)")
        page.wait_for_line(r"Progress ends with the window: a private window", mark, 10, "the private window's note")
        deadline = time.monotonic() + 10
        while page.evaluate("getComputedStyle(document.getElementById('store-note')).display") != "block":
            if time.monotonic() > deadline:
                raise TestFailure("the page does not show that progress ends with the private window")
            time.sleep(0.2)
        words = page.evaluate("document.getElementById('store-note').textContent")
        if "閉じると進み具合も消えます" not in words:
            raise TestFailure(f"the private window's note says {words!r}")
        page.screenshot(os.path.join(shots, "title-private-window.png"))
        mark = page.console_mark()
        page.send("Page.reload", {})
        page.wait_for_line(r"Scene loaded: Title", mark, 90, "title after a reload (private window)")
        time.sleep(2)
        if any("Progress ends with the window" in line for _, line in page.console_since(mark)):
            raise TestFailure("the page says again after a reload that progress ends with the private window")
        if browser.errors:
            raise TestFailure(f"the page threw (private window): {browser.errors[0]}")


def check_chapter_files_late(chromium, site, shots):
    """The first chapter's download held back (blocked, then let through):
    the start waits with the page's note instead of failing, and the chapter
    opens once its files are in."""
    with browser_on_site(chromium, site) as (server, url, browser, page):
        page.send("Network.enable")
        page.send("Network.setBlockedURLs", {"urls": ["*chapter-Chapter0.*"]})
        mark = page.console_mark()
        page.send("Page.navigate", {"url": url})
        page.wait_for_line(r"Scene loaded: Title", mark, 90, "title (first chapter held back)")
        time.sleep(1.5)
        page.tap(*START_BUTTON)
        page.wait_for_line(r"Waiting for the files of NovelData/Chapter0", mark, 30, "wait for the first chapter's files")
        time.sleep(1)
        if page.evaluate("getComputedStyle(document.getElementById('wait-note')).display") != "block":
            raise TestFailure("the page shows no note while the first chapter's files are on their way")
        page.screenshot(os.path.join(shots, "chapter-files-late.png"))
        if any("Chapter Size" in line for _, line in page.console_since(mark)):
            raise TestFailure("the first chapter opened before its files were there")
        page.send("Network.setBlockedURLs", {"urls": []})
        page.wait_for_line(r"Files of NovelData/Chapter0 arrived", mark, 60, "the first chapter's files arriving")
        page.wait_for_line(r"Chapter Size : \d+", mark, 30, "first chapter once its files are in")
        if page.evaluate("getComputedStyle(document.getElementById('wait-note')).display") != "none":
            raise TestFailure("the note stays after the first chapter's files came")
        if browser.errors:
            raise TestFailure(f"the page threw while the first chapter's files were late: {browser.errors[0]}")


def check_second_tab(page, url, reached_size, shots):
    """A second tab on the page waits and says the game is open elsewhere;
    continuing there takes the store over, the first says so and stops, and
    the second continues at the chapter the first reached."""
    browser = page.browser
    mark = page.console_mark()
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    second = Page(browser, target)
    second.send("Page.navigate", {"url": url})
    second.wait_for_line(r"The game is open in another tab", mark, 60, "second tab's word that the game is open")
    if any("Scene loaded: Title" in line for _, line in page.console_since(mark)):
        raise TestFailure("the second tab started the game while the first owned the store")
    second.screenshot(os.path.join(shots, "second-tab.png"))
    second.evaluate("document.getElementById('elsewhere-button').click()")
    page.wait_for_line(r"The game went on in another tab", mark, 30, "first tab letting go of the store")
    second.wait_for_line(r"Scene loaded: Title", mark, 60, "title in the second tab")
    time.sleep(1.5)
    taken = second.console_mark()
    second.tap(*CONTINUE_BUTTON)
    _, resumed = second.wait_for_line(r"Chapter Size : (\d+)", taken, 30, "chapter in the second tab")
    if resumed.group(1) != reached_size:
        raise TestFailure(f"the second tab continued a chapter of {resumed.group(1)} lines, not the one the first "
                          f"reached ({reached_size} lines)")
    time.sleep(1)
    second.evaluate("Module.oboroStorageIdle()")
    browser.send("Target.closeTarget", {"targetId": target})
    page.send("Page.bringToFront")


def check_offline(page, server, url, first_size, shots):
    """After the visit, with the server gone and the stored game cleared: the
    page opens from the service worker's cache and plays the first chapter."""
    page.evaluate("navigator.serviceWorker.ready.then(function () { return true; })", timeout=30)
    origin = url.rsplit("/", 1)[0]
    on_static_page(page, origin, FORGET_STORE)
    stop_serving(server)
    mark = page.console_mark()
    page.send("Page.navigate", {"url": url})
    page.wait_for_line(r"Scene loaded: Title", mark, 60, "title offline")
    time.sleep(1.5)
    page.tap(*START_BUTTON)
    _, size = page.wait_for_line(r"Chapter Size : (\d+)", mark, 30, "first chapter offline")
    if size.group(1) != first_size:
        raise TestFailure(f"offline the game opened a chapter of {size.group(1)} lines, not the first ({first_size})")
    read_on_until(page, mark, r"Scene unloaded: ChapterDialog", "the first chapter's first line offline", 40)
    page.picture_until(os.path.join(shots, "novel-offline.png"), lambda picture: (
        "offline, the novel screen shows no line of text"
        if count(picture, (0, 1300, 1080, 300), is_light_ink) <= 1500 else None))



def run(site, chromium, shots, desktop):
    with browser_on_site(chromium, site, keep_logs_in=shots) as (server, url, browser, page):
        browser.send("Target.setDiscoverTargets", {"discover": True})
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": SHARE_SHEET})
        mark = page.console_mark()
        opened = time.monotonic()
        page.send("Page.navigate", {"url": url})
        page.wait_for_line(r"Scene loaded: Title", mark, 90, "title")
        to_title = time.monotonic() - opened
        title = page.evaluate("document.title")
        if title != "朧灯綺譚":
            raise TestFailure(f"the page's title is {title!r}, not the game's name")
        if not page.evaluate("!!document.querySelector('link[rel=icon]')"):
            raise TestFailure("the page has no icon")
        # The title's caption and buttons come in with its first frames. The
        # sound waits for a tap, and the title says so under the start
        # button; a tap anywhere starts the sound and the words go.
        def title_problem(picture):
            if picture[0] != WIDTH or picture[1] != HEIGHT:
                return f"the screenshot is {picture[0]} x {picture[1]}, not {WIDTH} x {HEIGHT}"
            if count(picture, (260, 1290, 560, 30), is_lantern_button) <= 3000:
                return "the title screenshot shows no start button"
            if count(picture, (160, 120, 760, 200), is_name_ink) <= 2000:
                return "the title screenshot shows no game name"
            return None

        page.picture_until(os.path.join(shots, "title.png"), lambda picture: title_problem(picture) or (
            "the title does not say that a tap starts the sound"
            if count(picture, SOUND_HINT, is_name_ink) <= 300 else None))
        page.tap(*QUIET_TITLE_SPOT)
        picture = page.picture_until(os.path.join(shots, "title-sound-on.png"), lambda picture: title_problem(picture) or (
            "the title still says a tap starts the sound after a tap"
            if count(picture, SOUND_HINT, is_name_ink) > 50 else None), timeout=5)
        matching = ""
        if desktop:
            share = compare_with_desktop(picture, desktop, shots)
            matching = f"; {1 - share:.1%} of the title as the desktop draws it"

        check_menu_links_and_share(page, shots)

        mark = page.console_mark()
        page.tap(*START_BUTTON)
        page.wait_for_line(r"Scene loaded: Novel", mark, 30, "novel screen after the start tap")
        # Every chapter opens with its title card; the chapter's size is
        # logged just before.
        card, _ = page.wait_for_line(r"Scene loaded: ChapterDialog", mark, 30, "first chapter's title card")
        first_size = page.last_match_before(card, r"Chapter Size : (\d+)").group(1)
        # Nothing sounds while the first chapter's title card waits for a
        # tap (its music starts with the first line): the game suspends the
        # page's audio context (what the browser spends then is reported).
        # The first line's music wakes the sound again.
        deadline = time.monotonic() + 10
        while not page.evaluate("Module.oboroSoundAsleep === true && Module.SDL2.audioContext.state === 'suspended'"):
            if time.monotonic() > deadline:
                raise TestFailure("the page's audio context still runs while nothing sounds on the title card")
            time.sleep(0.2)
        time.sleep(1)
        card_silent = cpu_share(browser, 10)
        read_on_until(page, mark, r"Scene unloaded: ChapterDialog", "the end of the chapter's title card", 40)
        # The stage has faded in and the first line has typed out.
        page.picture_until(os.path.join(shots, "novel.png"), lambda picture: (
            "the novel screenshot shows no stage" if count(picture, (0, 100, 1080, 1000), is_lit) < 0.4 * 540 * 500
            else "the novel screenshot shows no line of text on the text box"
            if count(picture, (0, 1300, 1080, 300), is_light_ink) <= 1500 else None))
        deadline = time.monotonic() + 5
        while page.evaluate("Module.SDL2.audioContext.state") != "running":
            if time.monotonic() > deadline:
                raise TestFailure("the first line's music did not wake the page's audio context")
            time.sleep(0.2)

        # A downward flick on the stage opens the backlog; Esc closes it.
        backlog = page.console_mark()
        page.flick((540, 700), (540, 1150))
        page.wait_for_line(r"Scene loaded: BacklogDialog", backlog, 15, "backlog after a downward flick")
        time.sleep(1)
        page.screenshot(os.path.join(shots, "backlog.png"))
        page.key("Escape", "Escape", 27)
        page.wait_for_line(r"Scene unloaded: BacklogDialog", backlog, 15, "backlog closed by Esc")

        # Read on (answering choices) into the next chapter.
        read_on_until(page, card + 1, r"Scene loaded: ChapterDialog", "the next chapter", 900, 0.15)
        card, _ = page.wait_for_line(r"Scene loaded: ChapterDialog", card + 1, 1, "next chapter's title card")
        second_size = page.last_match_before(card, r"Chapter Size : (\d+)").group(1)
        if second_size == first_size:
            raise TestFailure("the first two chapters have the same number of lines: "
                              "the reload check could not tell them apart")
        read_on_until(page, card, r"Scene unloaded: ChapterDialog", "the next chapter's first line", 40)
        time.sleep(1)
        page.evaluate("Module.oboroStorageIdle()")

        # Reload: the title offers to continue, and continuing opens the
        # chapter that was reached.
        mark = page.console_mark()
        page.send("Page.reload", {"ignoreCache": True})
        page.wait_for_line(r"Scene loaded: Title", mark, 90, "title after the reload")
        time.sleep(2)
        page.screenshot(os.path.join(shots, "title-after-reload.png"))
        mark = page.console_mark()
        page.tap(*CONTINUE_BUTTON)
        page.wait_for_line(r"Scene loaded: Novel", mark, 30, "novel screen after the reload")
        _, resumed = page.wait_for_line(r"Chapter Size : (\d+)", mark, 30, "chapter after the reload")
        if resumed.group(1) != second_size:
            raise TestFailure(f"after the reload the game opened a chapter of {resumed.group(1)} lines, "
                              f"not the one reached ({second_size} lines; the first has {first_size})")
        # The line has typed out and waits for a tap: the page asks for no
        # frames. The music still plays (its mixing runs in the page's
        # audio callback): measured as it is, and with the sound paused,
        # which leaves what the frames cost.
        time.sleep(4)
        waiting = cpu_share(browser, 15)
        page.evaluate("Module.SDL2.audioContext.suspend()")
        time.sleep(1)
        waiting_silent = cpu_share(browser, 15)
        page.evaluate("Module.SDL2.audioContext.resume()")
        check_landscape_letterbox(page, shots)
        if browser.errors:
            raise TestFailure(f"the page threw: {browser.errors[0]}")
        storage = [line for _, line in page.console_since(0) if "browser storage" in line and "kept" not in line]
        if storage:
            raise TestFailure(f"the stored game did not reach the browser storage: {storage[0]}")
        check_second_tab(page, url, second_size, shots)
        page.send("Page.navigate", {"url": url.replace("index.html", "static.html")})
        time.sleep(3)
        static = cpu_share(browser, 15)
        check_offline(page, server, url, first_size, shots)
        if browser.errors:
            raise TestFailure(f"the page threw: {browser.errors[0]}")
        if waiting_silent > static + 0.005:
            raise TestFailure(f"while a line waits (the sound paused) the browser spends {waiting_silent:.1%} of a "
                              f"core, a static page {static:.1%}: the page keeps asking for frames")
        loading = measure_loading(chromium, site, shots)
        check_without_storage(chromium, site, shots)
        check_private_window(chromium, site, shots)
        check_chapter_files_late(chromium, site, shots)
        print(f"browser test: title after {to_title:.1f} s; chapters of {first_size} and {second_size} lines; "
              f"the reload continued the second{matching}; a second tab took the store over; the page played "
              f"offline; without storage it played and said so, and so in a private window; a late chapter waited; CPU while a line waits {waiting:.1%} of a core "
              f"with the music, {waiting_silent:.1%} without, {card_silent:.1%} on the silent title card (a static page {static:.1%}); cold title {loading['local']:.2f} s locally (the program and the "
              f"first download alone {loading['reference']:.2f} s, {loading['local'] / loading['reference']:.2f} x), "
              f"{loading['throttled']:.2f} s at 10 Mbit/s and 60 ms served gzipped after "
              f"{loading['bytes'] / 1e6:.2f} MB ({goal_verdict(loading)}); screenshots in {shots}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site")
    parser.add_argument("--chromium", default=os.environ.get("CHROMIUM") or shutil.which("chromium")
                        or shutil.which("chromium-browser"))
    parser.add_argument("--screenshots")
    parser.add_argument("--desktop-program", help="the desktop build's oboro: its headless title is the reference")
    options = parser.parse_args()
    if not options.chromium:
        sys.exit("browser test: no chromium on PATH (Debian package chromium; tools/install-deps installs it)")
    if not os.path.exists(os.path.join(options.site, "index.html")):
        sys.exit(f"browser test: {options.site}/index.html is missing: run ./web first")
    shots = options.screenshots or tempfile.mkdtemp(prefix="oboro-browser-test-")
    os.makedirs(shots, exist_ok=True)
    try:
        run(options.site, options.chromium, shots, options.desktop_program)
    except TestFailure as failure:
        sys.exit(f"browser test FAILED: {failure}\n(screenshots and the console log in {shots})")


if __name__ == "__main__":
    main()
