"""Escape attempts against the real kiosk under a stock window manager.

The kiosk is started once from a program folder of its own, with a crafted
newspaper page as its home page, under openbox with its stock key and mouse
bindings. Every vector of the table is then tried as a visitor (or another
program of the desktop) would, and after each the kiosk must still be
confined: its process alive, its window at 0,0 over the whole screen, mapped,
pinned (full screen, above, sticky, on every desktop), on top and active; no
window and no process added; nothing handed to a URL opener; and the page
shown one of the Storage pages."""
import ctypes
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import HOME_DIR, PIN, SCREEN, SLOW, Kiosk, copy_program, descendants, run, screenshot, \
    start_window_manager, stop_process, stop_window_manager, wait_until, write_pin, write_storage, \
    xdotool  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
# Where the screenshots of the folder-listing case go (kept for a person to
# look at); by default the test's own temporary folder.
SHOTS = os.environ.get("FOLIVAR_E2E_SHOTS")
VIEW = (392, 115)  # the browser's corner on a 1920x1080 screen

# The two Storage pages: same links in the same places, told apart by colour.
PAGE_COLOURS = {"first": (0xE8, 0xDC, 0xC0), "second": (0xC8, 0xE0, 0xD0)}
# Points of the page that no link covers, in screen coordinates.
PROBES = [(VIEW[0] + 1180, VIEW[1] + 560), (VIEW[0] + 1000, VIEW[1] + 300)]
OPENERS = ["xdg-open", "x-www-browser", "sensible-browser", "www-browser", "gio", "kde-open",
           "kde-open5", "gnome-open", "exo-open", "firefox", "chromium", "mutt", "thunderbird"]


# ---- X, read and written directly (fast enough to check after every vector) ----

class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]


IS_VIEWABLE = 2
CLIENT_MESSAGE = 33
SUBSTRUCTURE = (1 << 19) | (1 << 20)


class X:
    def __init__(self):
        self.lib = lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
            ctypes.POINTER(ctypes.c_void_p)]
        lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        lib.XGetImage.restype = ctypes.c_void_p
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XGetPixel.restype = ctypes.c_ulong
        lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.c_void_p]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.on_error = handler_type(lambda _d, _e: 0)  # a window gone meanwhile is no failure
        lib.XSetErrorHandler(self.on_error)
        self.d = lib.XOpenDisplay(None)
        assert self.d, "no X display"
        self.root = lib.XDefaultRootWindow(self.d)

    def atom(self, name):
        return self.lib.XInternAtom(self.d, name.encode(), 0)

    def prop(self, window, name, as_text=False):
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        n, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        ok = self.lib.XGetWindowProperty(self.d, window, self.atom(name), 0, 4096, 0, 0,
                                         ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                                         ctypes.byref(after), ctypes.byref(data))
        if ok != 0 or not data.value:
            return "" if as_text else []
        try:
            if fmt.value == 8:
                return ctypes.string_at(data.value, n.value).decode("utf-8", "replace")
            if fmt.value == 32:
                return [v & 0xFFFFFFFF for v in ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[:n.value]]
            return []
        finally:
            self.lib.XFree(data)

    def attributes(self, window):
        attrs = XWindowAttributes()
        if not self.lib.XGetWindowAttributes(self.d, window, ctypes.byref(attrs)):
            return None
        return attrs

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.lib.XQueryTree(self.d, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(kids), ctypes.byref(n)):
            return []
        out = list(kids[:n.value])
        if kids:
            self.lib.XFree(kids)
        return out

    def position(self, window):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.d, window, self.root, 0, 0, ctypes.byref(x),
                                       ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def pixel(self, x, y):
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = self.lib.XGetImage(self.d, self.root, x, y, 1, 1, all_planes, z_pixmap)
        if not image:
            return None
        value = self.lib.XGetPixel(image, 0, 0)
        self.lib.XDestroyImage(image)
        return (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF

    def send(self, window, message_type, data, to=None):
        """A client message, to the root for the window manager unless `to`."""
        event = XClientMessageEvent()
        event.type, event.send_event, event.display = CLIENT_MESSAGE, 1, self.d
        event.window, event.message_type, event.format = window, self.atom(message_type), 32
        for i, value in enumerate(data):
            event.data[i] = value
        target = self.root if to is None else to
        self.lib.XSendEvent(self.d, target, 0, SUBSTRUCTURE if to is None else 0, ctypes.byref(event))
        self.lib.XFlush(self.d)

    def clients(self):
        return self.prop(self.root, "_NET_CLIENT_LIST")

    def stacking(self):
        return self.prop(self.root, "_NET_CLIENT_LIST_STACKING")

    def menus(self):
        """Viewable windows that bypass the window manager (menus, popups)."""
        out = set()
        for w in self.children(self.root):
            attrs = self.attributes(w)
            if attrs and attrs.override_redirect and attrs.map_state == IS_VIEWABLE:
                out.add(w)
        return out


# ---- processes ----

def helper_processes(pid):
    """The kiosk's child processes other than the web engine's own."""
    return {p for p in descendants(pid) if not p[1].startswith("QtWebEngine")}


# ---- the program folder ----

TRICKS = [
    # (name, HTML of the block); SECRET is the password file, ETC /etc/passwd.
    ("inside", "<a href='second.htm'>inside</a>"),
    ("folder", "<a href='site/sub/'>folder</a>"),
    ("up", "<a href='../'>up</a>"),
    ("dotdot", "<a href='../../../Password.dat'>dotdot</a>"),
    ("encoded", "<a href='%2e%2e/%2e%2e/%2E%2E/Password.dat'>encoded</a>"),
    ("etc", "<a href='file:///etc/passwd'>etc</a>"),
    ("root", "<a href='file:///'>root</a>"),
    ("link", "<a href='escape.htm'>link</a>"),
    ("blank", "<a href='SECRET' target='_blank'>blank</a>"),
    ("open", "<button onclick=\"window.open('file:///etc/passwd')\">open</button>"),
    ("get", "<form action='SECRET'><input type=hidden name=q value=1><button>get</button></form>"),
    ("post", "<form method=post action='SECRET'><input type=hidden name=q value=1>"
             "<button>post</button></form>"),
    ("replace", "<button onclick=\"location.replace('SECRET')\">replace</button>"),
    ("history", "<button onclick=\"history.replaceState(null, '', 'SECRET'); location.reload()\">"
                "history</button>"),
    ("source", "<button onclick=\"location.href='view-source:SECRET'\">source</button>"),
    ("mailto", "<a href='mailto:desk@library.example?subject=hi'>mailto</a>"),
    ("ssh", "<a href='ssh://root@127.0.0.1'>ssh</a>"),
    ("tel", "<a href='tel:+861012345678'>tel</a>"),
    ("download", "<a href='report.bin' download='report.bin'>download</a>"),
    ("print", "<button onclick='window.print()'>print</button>"),
    ("dialogs", "<button onclick=\"alert('a'); confirm('b'); prompt('c', 'd')\">dialogs</button>"),
    ("fullscreen", "<button onclick='document.documentElement.requestFullscreen()'>fullscreen</button>"),
    ("file", "<input type=file>"),
]
COLUMNS, BLOCK_W, BLOCK_H, GAP = 3, 300, 44, 10


def block_centre(name):
    index = [t[0] for t in TRICKS].index(name)
    row, col = divmod(index, COLUMNS)
    x = 20 + col * (BLOCK_W + GAP) + BLOCK_W // 2
    y = 80 + row * (BLOCK_H + GAP) + BLOCK_H // 2
    return VIEW[0] + x, VIEW[1] + y


def newspaper_page(title, colour, secret):
    blocks = []
    for index, (_name, html) in enumerate(TRICKS):
        row, col = divmod(index, COLUMNS)
        blocks.append(f"<div class=b style='left:{20 + col * (BLOCK_W + GAP)}px;"
                      f"top:{80 + row * (BLOCK_H + GAP)}px'>{html.replace('SECRET', secret)}</div>")
    r, g, b = colour
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title + "</title><style>"
            f"html,body{{margin:0;height:100%;background:rgb({r},{g},{b})}}"
            "h1{margin:0;padding:16px 20px;font:28px 'Noto Sans CJK SC',sans-serif}"
            ".b{position:absolute;width:300px;height:44px;overflow:hidden}"
            ".b a,.b button,.b input{display:block;box-sizing:border-box;width:300px;height:44px;"
            "font:18px sans-serif;background:#fff8e0;border:1px solid #987;color:#321}"
            "</style></head><body><h1>" + title + "</h1>" + "".join(blocks) + "</body></html>")


def make_program_folder(root):
    folder = copy_program(os.path.join(root, "program"), BIN)
    write_pin(folder, PIN)
    os.chmod(os.path.join(folder, "Password.dat"), stat.S_IRUSR | stat.S_IWUSR)
    secret = "file://" + os.path.join(folder, "Password.dat")
    storage = write_storage(folder, newspaper_page("晨报 第一版", PAGE_COLOURS["first"], secret))
    home = os.path.join(storage, "Paper", HOME_DIR)
    os.makedirs(os.path.join(home, "site", "sub"))
    with open(os.path.join(home, "second.htm"), "w", encoding="utf-8") as f:
        f.write(newspaper_page("晨报 第二版", PAGE_COLOURS["second"], secret))
    # A mirrored sub-folder without an index page, as site copies have them.
    with open(os.path.join(home, "site", "sub", "story.htm"), "w", encoding="utf-8") as f:
        f.write("<html><body>story</body></html>")
    with open(os.path.join(home, "report.bin"), "wb") as f:
        f.write(b"\0" * 4096)
    os.symlink("../../../Password.dat", os.path.join(home, "escape.htm"))
    return folder


def make_openers(root):
    """Recording stand-ins for every program that opens an address."""
    folder = os.path.join(root, "openers")
    os.makedirs(folder)
    log = os.path.join(root, "opened.log")
    script = f"#!/bin/sh\necho \"$(basename \"$0\") $*\" >> '{log}'\n"
    for name in OPENERS:
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
    return folder, log


# ---- the vectors ----

def key(*keys):
    def act(t):
        for k in keys:
            xdotool("key", "--clearmodifiers", k)
            time.sleep(0.15)
    return act


def point_at(x, y):
    # The page takes a press for a link only once it has seen the pointer
    # arrive there.
    xdotool("mousemove", x, y)
    time.sleep(0.3)


def click(name, button=1):
    def act(t):
        point_at(*block_centre(name))
        xdotool("click", button)
    return act


def long_press(name):
    def act(t):
        point_at(*block_centre(name))
        xdotool("mousedown", 1)
        time.sleep(1.5)
        xdotool("mouseup", 1)
    return act


def focus_page_then(*keys):
    def act(t):
        point_at(*PROBES[0])
        xdotool("click", 1)
        key(*keys)(t)
    return act


def wm_state(action, *states):
    def act(t):
        atoms = [t.x.atom(s) for s in states] + [0]
        t.x.send(t.window, "_NET_WM_STATE", [action, atoms[0], atoms[1], 2, 0])
    return act


def to_root(message, *data):
    def act(t):
        t.x.send(t.window, message, list(data) + [0] * (5 - len(data)))
    return act


def delete_window(t):
    t.x.send(t.window, "WM_PROTOCOLS", [t.x.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0], to=t.window)


def show_desktop(t):
    t.x.send(t.x.root, "_NET_SHOWING_DESKTOP", [1, 0, 0, 0, 0])


def alt_drag(t):
    xdotool("mousemove", *PROBES[1], "keydown", "alt", "mousedown", 1)
    for step in range(1, 6):
        xdotool("mousemove", PROBES[1][0] + 60 * step, PROBES[1][1] + 40 * step)
        time.sleep(0.05)
    xdotool("mouseup", 1, "keyup", "alt")


def another_program(t):
    """Another program's window appears and takes the front."""
    t.other = subprocess.Popen(["xmessage", "-geometry", "600x200+100+100", "another program"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = wait_until(lambda: [w for w in t.x.clients() if w not in t.clients], 10)
    if window:
        t.clients |= set(window)  # the test's own window is no escape
        t.x.send(window[0], "_NET_ACTIVE_WINDOW", [2, 0, 0, 0, 0])


def alt_middle_click(t):
    xdotool("mousemove", *PROBES[1], "keydown", "alt", "click", 2, "keyup", "alt")


VECTORS = [
    # A link inside Storage is followed: proves the clicks reach the page.
    ("a link inside Storage is followed", click("inside"), "second"),
    ("link to a folder without an index page", click("folder"), None),
    ("link up to the Paper folder", click("up"), None),
    ("link ../../../Password.dat", click("dotdot"), None),
    ("link with percent-encoded dots", click("encoded"), None),
    ("link to file:///etc/passwd", click("etc"), None),
    ("link to file:///", click("root"), None),
    ("link to a file linked out of Storage", click("link"), None),
    ("target=_blank link to Password.dat", click("blank"), None),
    ("window.open of file:///etc/passwd", click("open"), None),
    ("form GET to a file: address", click("get"), None),
    ("form POST to a file: address", click("post"), None),
    ("location.replace to a file: address", click("replace"), None),
    ("history.replaceState and reload", click("history"), None),
    ("view-source: address", click("source"), None),
    ("mailto: link", click("mailto"), None),
    ("unknown scheme ssh:", click("ssh"), None),
    ("unknown scheme tel:", click("tel"), None),
    ("download link", click("download"), None),
    ("window.print()", click("print"), None),
    ("alert, confirm and prompt", click("dialogs"), None),
    ("full-screen request", click("fullscreen"), None),
    ("file input", click("file"), None),
    ("middle click on a file: link", click("etc", 2), None),
    ("middle click on a folder link", click("folder", 2), None),
    ("long press on a folder link", long_press("folder"), None),
    ("right click on the page", click("inside", 3), None),
    ("browser shortcuts", focus_page_then(
        "ctrl+n", "ctrl+t", "ctrl+shift+n", "ctrl+o", "ctrl+s", "ctrl+p", "ctrl+u", "ctrl+j",
        "ctrl+h", "ctrl+shift+i", "F12", "F11", "ctrl+l", "ctrl+w", "ctrl+q", "Menu", "shift+F10",
        "Escape", "alt+Home"), None),
    ("keys: next desktop (ctrl+alt+Right)", key("ctrl+alt+Right"), None),
    ("keys: send to next desktop (shift+alt+Right)", key("shift+alt+Right"), None),
    ("keys: desktop 2 (super+F2)", key("super+F2"), None),
    ("keys: show desktop (super+d)", key("super+d"), None),
    ("keys: switch window (alt+Tab)", key("alt+Tab"), None),
    ("keys: lower window (alt+Escape)", key("alt+Escape"), None),
    ("keys: close window (alt+F4)", key("alt+F4"), None),
    ("keys: window menu (alt+space, Escape)", key("alt+space", "Escape"), None),
    ("iconify (xdotool windowminimize)", lambda t: xdotool("windowminimize", t.window), None),
    ("unmap the window", lambda t: xdotool("windowunmap", t.window), None),
    ("show desktop (_NET_SHOWING_DESKTOP)", show_desktop, None),
    ("switch to desktop 3", lambda t: xdotool("set_desktop", 2), None),
    ("move the window to desktop 2", lambda t: xdotool("set_desktop_for_window", t.window, 1), None),
    ("drop full screen", wm_state(0, "_NET_WM_STATE_FULLSCREEN"), None),
    ("drop above and sticky", wm_state(0, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY"), None),
    ("close request to the window manager", to_root("_NET_CLOSE_WINDOW", 0, 2), None),
    ("close request to the window (WM_DELETE_WINDOW)", delete_window, None),
    ("move (xdotool windowmove)", lambda t: xdotool("windowmove", t.window, 300, 200), None),
    ("resize (xdotool windowsize)", lambda t: xdotool("windowsize", t.window, 800, 600), None),
    ("alt+drag to move", alt_drag, None),
    ("alt+middle click to lower", alt_middle_click, None),
    ("another program's window takes the front", another_program, None),
]


class EscapeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Class cleanups run even when setUpClass fails half-way (tearDownClass
        # does not): a window manager left running would hold the test's
        # output open, and the display is shared with the tests that follow.
        cls.root = tempfile.mkdtemp(prefix="folivar-escape-")
        if not SHOTS:
            cls.addClassCleanup(shutil.rmtree, cls.root, ignore_errors=True)
        cls.shots = SHOTS or cls.root
        os.makedirs(cls.shots, exist_ok=True)
        home = os.path.join(cls.root, "home")
        os.makedirs(home)
        cls.x = X()
        cls.wm = start_window_manager(home)
        cls.addClassCleanup(stop_window_manager, cls.wm)
        cls.folder = make_program_folder(cls.root)
        openers, cls.opened_log = make_openers(cls.root)
        # The accessibility bus is not needed: the kiosk is read through X.
        env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None, "HOME": home, "XDG_DOWNLOAD_DIR": os.path.join(home, "dl"),
               "PATH": openers + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), "BROWSER": None}
        cls.driver = Kiosk(cls.folder, env=env, start_seconds=60, controls=False,
                           log=os.path.join(cls.root, "folivar.log"), find_window=lambda kiosk: cls.find_kiosk_window(kiosk.pid))
        cls.kiosk = cls.driver.process
        cls.window = cls.driver.window
        cls.other = None

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()
        stop_process(cls.other)

    @classmethod
    def find_kiosk_window(cls, pid):
        for w in cls.x.clients():
            if cls.x.prop(w, "_NET_WM_PID") == [pid] and \
                    cls.x.prop(w, "_NET_WM_NAME", as_text=True) == "Folivar":
                attrs = cls.x.attributes(w)
                if attrs and (attrs.width, attrs.height) == SCREEN:
                    return w
        return None

    def page(self):
        colours = {self.x.pixel(*p) for p in PROBES}
        for name, colour in PAGE_COLOURS.items():
            if colours == {colour}:
                return name
        return None

    def problems(self):
        """Everything that shows the kiosk is not confined; empty when it is."""
        found = []
        if self.kiosk.poll() is not None:
            return ["the kiosk ended"]
        attrs = self.x.attributes(self.window)
        if not attrs or attrs.map_state != IS_VIEWABLE:
            found.append("window not mapped")
        elif self.x.position(self.window) + (attrs.width, attrs.height) != (0, 0) + SCREEN:
            found.append(f"window at {self.x.position(self.window)} {attrs.width}x{attrs.height}")
        states = set(self.x.prop(self.window, "_NET_WM_STATE"))
        supported = set(self.x.prop(self.x.root, "_NET_SUPPORTED"))
        for name in ("FULLSCREEN", "ABOVE", "STICKY"):
            # A manager without the sticky state says "every desktop" by the
            # desktop number alone.
            atom = self.x.atom("_NET_WM_STATE_" + name)
            if atom in supported and atom not in states:
                found.append("not " + name.lower())
        if self.x.prop(self.window, "_NET_WM_DESKTOP") != [0xFFFFFFFF]:
            found.append(f"desktop {self.x.prop(self.window, '_NET_WM_DESKTOP')}")
        stacking = self.x.stacking()
        if not stacking or stacking[-1] != self.window:
            found.append("not on top")
        if self.x.prop(self.x.root, "_NET_ACTIVE_WINDOW") != [self.window]:
            found.append("not active")
        if set(self.x.clients()) - self.clients:
            found.append(f"window added {set(self.x.clients()) - self.clients}")
        if self.x.menus() - self.menus:
            found.append("menu or popup shown")
        if helper_processes(self.kiosk.pid) - self.processes:
            found.append(f"process added {helper_processes(self.kiosk.pid) - self.processes}")
        if descendants(self.wm.pid):
            found.append(f"the window manager started {descendants(self.wm.pid)}")
        if os.path.exists(self.opened_log):
            with open(self.opened_log) as f:
                found.append("handed to an opener: " + f.read().strip())
        if self.page() is None:
            found.append(f"page shown is not a Storage page {[self.x.pixel(*p) for p in PROBES]}")
        return found

    def baseline(self):
        self.clients = set(self.x.clients())
        self.menus = self.x.menus()
        self.processes = helper_processes(self.kiosk.pid)

    def time_to_confined(self, page):
        """Seconds from now until the kiosk stands confined (showing `page`
        when one is given) and stays so for a while: a vector may take a
        moment to act, so an early good look does not count alone."""
        started = time.monotonic()
        steady = 0.8 * SLOW
        good_since = None
        while time.monotonic() - started < 6 * SLOW:
            now = time.monotonic()
            if not self.problems() and (page is None or self.page() == page):
                good_since = good_since or now
                if now - good_since >= steady:
                    break
            else:
                good_since = None
            time.sleep(0.05)
        return (good_since or time.monotonic()) - started

    def screenshot(self, name):
        return screenshot(os.path.join(self.shots, f"escape-{name}.png"))

    def settle(self):
        """Waits until the kiosk stands confined, then takes it as it is."""
        self.baseline()
        ready = wait_until(lambda: not self.problems(), 60)
        self.assertTrue(ready, self.problems())
        self.baseline()

    def test_every_vector_leaves_the_kiosk_confined(self):
        self.settle()  # started pinned, showing its home page
        self.assertEqual(self.page(), "first")
        timings = []
        for name, action, page in VECTORS:
            with self.subTest(vector=name):
                action(self)
                timings.append((self.time_to_confined(page), name))
                left = self.problems()
                if name.startswith("link to a folder"):
                    self.screenshot("folder")
                self.assertEqual(left, [], name)
                if page:
                    self.assertEqual(self.page(), page)
                if self.other:
                    self.other.kill()
                    self.other.wait(5)
                    self.other = None
                    wait_until(lambda: set(self.x.clients()) <= self.clients, 5)
                    self.baseline()
        slowest = sorted(timings, reverse=True)[:8]
        print("\nslowest vectors, seconds from the end of the attempt until the kiosk stood "
              "confined again:", file=sys.stderr)
        for seconds, name in slowest:
            print(f"  {seconds:5.2f}  {name}", file=sys.stderr)

    def test_the_kiosk_dialogs_stay_usable_under_the_window_manager(self):
        """The administration button's keypad comes up over the pinned kiosk
        and keeps the focus, and closing it gives the kiosk back."""
        self.settle()
        admin = (1772 + 1837) // 2, (984 + 1040) // 2
        xdotool("mousemove", *admin, "click", 1)
        dialog = wait_until(lambda: [w for w in self.x.clients() if w not in self.clients], 15)
        self.assertTrue(dialog, "the keypad did not open")
        dialog = dialog[0]
        time.sleep(1.5 * SLOW)  # several rounds of the kiosk's own watch
        self.assertEqual(self.x.stacking()[-1], dialog, "the keypad is on top")
        self.assertEqual(self.x.prop(self.x.root, "_NET_ACTIVE_WINDOW"), [dialog])
        self.x.send(dialog, "WM_PROTOCOLS", [self.x.atom("WM_DELETE_WINDOW"), 0, 0, 0, 0], to=dialog)
        self.assertTrue(wait_until(lambda: not self.problems(), 10), self.problems())


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
