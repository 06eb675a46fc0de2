#!/usr/bin/python3
"""bench_category_tap: how soon the real kiosk answers a category tap.

The kiosk runs on the demo content under an Xvfb of its own (1920x1080).
Each round taps 报纸, 文章, 影音 and 图片 in turn with a real X pointer
press (XTest) and watches the screen: the time from the press to the first
changed frame of the content tree and of the view, and until the view
settles (nothing changes for 0.6 s; for 影音, until the video plays: the
first of frames changing one after another, not the switch's own repaint). The floor is measured in the same run: a bare
Qt window (bench_tap_floor) repainting a label on a tap.

Goals: first visible change <= 100 ms median and <= 200 ms worst for every
category; settled <= 400 ms for 文章 and 图片, <= 300 ms for 报纸.

Usage: bench/shell/category_tap_bench.py BUILD_DIR [--taps 20] [--display :83]
       [--trace] (the kiosk's own trace of each tap, FOLIVAR_TAP_TRACE=1)
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "common"))
import kiosk_driver  # noqa: E402

CATEGORIES = ("报纸", "文章", "影音", "图片")
QUIET = 0.6  # seconds without a change that count as settled
LIMIT = 5.0  # seconds a tap is watched at most


class Screen:
    """The X server's picture, read fast through Xlib, and pointer input
    through XTest."""

    class _Image(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                    ("bits_per_pixel", ctypes.c_int)]

    class _ShmInfo(ctypes.Structure):
        _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                    ("readOnly", ctypes.c_int)]

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.POINTER(Screen._Image)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)
        self.xext = ctypes.CDLL(ctypes.util.find_library("Xext"))
        self.xext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
        self.xext.XShmCreateImage.restype = ctypes.POINTER(Screen._Image)
        self.xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                              ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
        self.xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Screen._Image),
                                           ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        self.x.XDefaultVisual.restype = ctypes.c_void_p
        self.x.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.libc.shmat.restype = ctypes.c_void_p
        self.libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        self.libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        self.libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        self._shm = {}
        self._infos = []

    def grab(self, rect):
        """The region's pixels. Through a shared-memory image (MIT-SHM) kept
        per region: a plain XGetImage of the view's region costs the server
        a copy over the socket of about a tenth of a second on a loaded
        machine, which would hide any answer faster than that."""
        shm = self._shm.get(rect)
        if shm is None:
            shm = self._shm[rect] = self._attach(rect)
        if shm is None:
            return self._grab_plain(rect)
        image, size = shm
        if not self.xext.XShmGetImage(self.dpy, self.root, image, rect[0], rect[1], 0xFFFFFFFF):
            return b""
        return ctypes.string_at(image.contents.data, size)

    def _attach(self, rect):
        """A shared image of the region's size, or None where the server
        has no MIT-SHM."""
        if not self.xext.XShmQueryExtension(self.dpy):
            return None
        x, y, w, h = rect
        info = Screen._ShmInfo()
        screen = self.x.XDefaultScreen(self.dpy)
        image = self.xext.XShmCreateImage(self.dpy, self.x.XDefaultVisual(self.dpy, screen),
                                          self.x.XDefaultDepth(self.dpy, screen), 2, None,
                                          ctypes.byref(info), w, h)
        if not image:
            return None
        size = image.contents.bytes_per_line * h
        info.shmid = self.libc.shmget(0, size, 0o1600)  # IPC_PRIVATE, IPC_CREAT | 0600
        if info.shmid < 0:
            return None
        info.shmaddr = self.libc.shmat(info.shmid, None, 0)
        image.contents.data = info.shmaddr
        info.readOnly = 0
        self.xext.XShmAttach(self.dpy, ctypes.byref(info))
        self.x.XSync(self.dpy, 0)
        self.libc.shmctl(info.shmid, 0, None)  # IPC_RMID: gone once both sides detach
        self._infos.append(info)  # the server refers to it while attached
        return image, size

    def _grab_plain(self, rect):
        x, y, w, h = rect
        image = self.x.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)
        if not image:
            return b""
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * h)
        self.x.XDestroyImage(image)
        return data

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x.XSync(self.dpy, 0)

    def press_release(self):
        """A press and its release; the time of the press."""
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.x.XFlush(self.dpy)
        at = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XSync(self.dpy, 0)
        return at


def watch(screen, regions, tap_at, playing=False):
    """Seconds from `tap_at` to the first change of each region (None when
    none came), and to the view's settling: the last change before QUIET
    seconds without one, or with `playing` the start of the first 0.4 s in
    which the last region changed at least four times over at least 0.15 s
    (frames coming one after another, not one repaint)."""
    before = [screen.grab(r) for r in regions]
    first = [None] * len(regions)
    last_change = None
    view_changes = []
    settled = None
    while time.monotonic() - tap_at < LIMIT:
        now_images = [screen.grab(r) for r in regions]
        now = time.monotonic() - tap_at
        changed = [a != b for a, b in zip(now_images, before)]
        for i, c in enumerate(changed):
            if c and first[i] is None:
                first[i] = now
        if any(changed):
            last_change = now
        if playing:
            if changed[-1]:
                view_changes.append(now)
            recent = [t for t in view_changes if t > now - 0.4]
            if len(recent) >= 4 and recent[-1] - recent[0] >= 0.15:
                # The switch's own repaint is not yet the film.
                settled = recent[1] if recent[0] == view_changes[0] else recent[0]
                break
        elif last_change is not None and now - last_change >= QUIET and all(f is not None for f in first):
            settled = last_change
            break
        before = now_images
    return first, settled


def floor(screen, bin_dir, display, taps):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
    process = subprocess.Popen([os.path.join(bin_dir, "bench_tap_floor")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        region = (760, 440, 400, 200)
        time.sleep(2)
        screen.move(960, 540)
        times = []
        for _ in range(taps):
            at = screen.press_release()
            first, _ = watch(screen, [region], at)
            if first[0] is not None:
                times.append(first[0])
            time.sleep(0.2)
        return times
    finally:
        kiosk_driver.stop_process(process)


def ms(v):
    return "%6.0f" % (v * 1000) if v is not None else "     -"


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return "     -  (     -)"
    return "%s  (%s)" % (ms(statistics.median(values)), ms(max(values)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--taps", type=int, default=20)
    parser.add_argument("--display", default=":83")
    parser.add_argument("--trace", action="store_true")
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")

    xvfb = kiosk_driver.start_xvfb(args.display)
    folder = tempfile.mkdtemp(prefix="folivar-tap-")
    kiosk = None
    try:
        kiosk_driver.copy_program(folder, bin_dir)
        made = subprocess.run([os.path.join(bin_dir, "folivar-demo"), folder],
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                              capture_output=True, text=True, timeout=900)
        if made.returncode != 0:
            raise SystemExit("the demo content could not be made:\n" + made.stderr[-2000:])
        kiosk_driver.write_pin(folder)
        screen = Screen(args.display)
        floor_times = floor(screen, bin_dir, args.display, args.taps)

        os.environ["DISPLAY"] = args.display
        env = {"FOLIVAR_TAP_TRACE": "1"} if args.trace else None
        kiosk = kiosk_driver.Kiosk(folder, env=env)
        buttons = {}
        for name in CATEGORIES:
            acc = kiosk.find(name, "push button")
            if acc is None:
                raise SystemExit("no button " + name)
            buttons[name] = kiosk.centre(acc)[:2]
        tree = kiosk.extents(kiosk.find("内容目录"))
        # The view: the area right of the tree, above the overlay buttons'
        # strip, where every viewer shows.
        view = (tree[0] + tree[2] + 20, 130, 1900 - (tree[0] + tree[2] + 20), 700)
        time.sleep(5)  # the start-up's own work done

        results = {name: {"tree": [], "view": [], "settled": []} for name in CATEGORIES}
        for _ in range(args.taps):
            for name in CATEGORIES:
                screen.move(*buttons[name])
                time.sleep(0.3)  # the hover image is drawn before the tap
                wall_clock = time.time()
                at = screen.press_release()
                (t_tree, t_view), settled = watch(screen, [tree, view], at, playing=name == "影音")
                if args.trace:
                    print("  tap %s at %d ms since the epoch: tree %s view %s" % (
                        name, wall_clock * 1000, ms(t_tree), ms(t_view)))
                results[name]["tree"].append(t_tree)
                results[name]["view"].append(t_view)
                results[name]["settled"].append(settled)
                time.sleep(0.5)

        print("category tap, %d taps each; ms from the press, median (worst)" % args.taps)
        print("  floor (bare Qt label)   first change %s" % summary(floor_times))
        for name in CATEGORIES:
            r = results[name]
            firsts = [min(a, b) if a is not None and b is not None else (a or b)
                      for a, b in zip(r["tree"], r["view"])]
            print("  %s  tree %s  view %s  first %s  %s %s" % (
                name, summary(r["tree"]), summary(r["view"]), summary(firsts),
                "playing" if name == "影音" else "settled", summary(r["settled"])))
        print("goals: first change <= 100 median, <= 200 worst; settled <= 400 文章 图片, <= 300 报纸")
        if args.trace:
            print("kiosk log with the traces: " + kiosk.log.name)
    finally:
        if kiosk:
            kiosk.stop()
        kiosk_driver.stop_process(xvfb)
        if not args.trace:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
