"""The X server's picture read fast, and pointer taps sent through XTest:
how soon and in which order parts of the screen change after a tap."""
import ctypes
import ctypes.util
import time

LIMIT = 5.0  # seconds a tap is watched at most
QUIET = 0.6  # seconds without a change that count as settled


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


def watch(screen, regions, tap_at, playing=False, limit=LIMIT, samples=None, before=None):
    """Seconds from `tap_at` to the first change of each region (None when
    none came), and to the view's settling: the last change before QUIET
    seconds without one, or with `playing` the start of the first 0.4 s in
    which the last region changed at least four times over at least 0.15 s
    (frames coming one after another, not one repaint). With a `samples`
    list, each sample adds (seconds from `tap_at` when its reading was
    asked for, [whether each region differs from before the tap]): the
    server answers it with the screen as it stood then or later. `before`:
    the regions' pictures read before the tap, when the caller has them."""
    if before is None:
        before = [screen.grab(r) for r in regions]
    initial = before
    first = [None] * len(regions)
    last_change = None
    view_changes = []
    settled = None
    while time.monotonic() - tap_at < limit:
        asked = time.monotonic() - tap_at
        now_images = [screen.grab(r) for r in regions]
        now = time.monotonic() - tap_at
        changed = [a != b for a, b in zip(now_images, before)]
        if samples is not None:
            samples.append((asked, [a != b for a, b in zip(now_images, initial)]))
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
