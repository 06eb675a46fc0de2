"""Driving the real kiosk program from end-to-end tests and benchmarks.

One place for what every driver needs: a program folder of its own, an X
server, a window manager and an accessibility bus where a run wants them,
the kiosk started with --allow-root and its window waited for with a
deadline, taps and drags as X pointer input, screenshots, and the memory
and processes of the kiosk's tree read from /proc.

Import it from a script anywhere in the source tree with

    sys.path.insert(0, os.path.join(<source root>, "tests", "common"))
    import kiosk_driver

pyatspi is imported only when the accessibility bus is read, so drivers
that read X directly do not need it."""
import contextlib
import os
import shutil
import subprocess
import time

# Slower builds (sanitizers) and busy machines stretch every wait by this factor.
SLOW = float(os.environ.get("FOLIVAR_E2E_SLOW", "1"))
SCREEN = (1920, 1080)
PIN = "2468"
HOME_DIR = "Wendmark办公指南"
HOME_PAGE = "<html><body><h1>欢迎</h1></body></html>"
# The title of the console's folder picker.
PICKER_TITLE = "选择一个目录，点击确定完成选择"
# What a program folder needs from the build's bin folder besides the
# Flash runtime, which is linked.
PROGRAM_FILES = ("folivar", "libkinemo.so.1", "libhookwell.so")
KIOSK_ENV = {"QT_QPA_PLATFORM": "xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
             "QTWEBENGINE_DISABLE_SANDBOX": "1", "LIBGL_ALWAYS_SOFTWARE": "1"}


# ---- commands and waiting ----

def run(*args, timeout=30, check=False, **kw):
    """Runs a program (never through a shell); with `check`, a failure is
    an AssertionError that shows its output."""
    args = [str(a) for a in args]
    result = subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kw)
    if check and result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s\n%s" % (" ".join(args), result.returncode,
                                                         result.stdout[-3000:], result.stderr[-3000:]))
    return result


def display_env(display=None):
    return dict(os.environ, DISPLAY=display) if display else None


def xdotool(*args, display=None):
    return run("xdotool", *args, env=display_env(display)).stdout.strip()


def wait_until(check, seconds=20.0, step=0.1, slow=None):
    """What `check` returns once it is true, checked every `step` seconds
    for `seconds` (stretched by SLOW, or by `slow` when given); None when
    it never came true."""
    end = time.monotonic() + seconds * (SLOW if slow is None else slow)
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


# ---- the program folder ----

def write_text(path, text, encoding="utf-8"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding=encoding) as f:
        f.write(text)


def copy_program(folder, bin_dir):
    """The kiosk and its libraries copied into `folder`, the Flash runtime
    linked (where the build has one)."""
    os.makedirs(folder, exist_ok=True)
    for name in PROGRAM_FILES:
        shutil.copy2(os.path.join(bin_dir, name), folder)
    ruffle = os.path.join(bin_dir, "ruffle")
    if os.path.exists(ruffle):
        os.symlink(ruffle, os.path.join(folder, "ruffle"))
    return folder


def write_storage(folder, home_page=HOME_PAGE, papers="Daily=http://daily.example/\n", offline=True):
    """A small Storage tree: the home page, a newspaper list and the
    settings (offline unless told otherwise)."""
    storage = os.path.join(folder, "Storage")
    write_text(os.path.join(storage, "Paper", HOME_DIR, "index.htm"), home_page)
    write_text(os.path.join(storage, "Paper", "paper.ini"), "[NewsPapers]\n" + papers)
    write_text(os.path.join(storage, "set.ini"), "[UNNET]\nUNNET=%d\n" % (1 if offline else 0))
    return storage


def write_pin(folder, pin=PIN):
    write_text(os.path.join(folder, "Password.dat"), pin + "\n")


def make_program_folder(bin_dir, folder):
    """A program folder of its own: the executable, its libraries, the
    Flash runtime, a small Storage tree and the password."""
    copy_program(folder, bin_dir)
    write_storage(folder)
    write_pin(folder)
    return folder


# ---- X, window manager, accessibility bus ----

def start_xvfb(display, seconds=10, noreset=False):
    """An X server of 1920x1080 on `display`, answering clients when this
    returns. `noreset` keeps the server as it is when its last client
    leaves, as a server under xinit is (xinit holds a connection)."""
    process = subprocess.Popen(["Xvfb", display, "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp"]
                               + (["-noreset"] if noreset else []),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The socket file may be a dead server's; only an answer counts.
    def answers():
        if process.poll() is not None:
            return False
        return run("xdpyinfo", env=display_env(display)).returncode == 0
    if not wait_until(answers, seconds):
        stop_process(process)
        raise AssertionError("Xvfb did not start on " + display)
    return process


def window_manager_running(display=None):
    out = run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", env=display_env(display)).stdout
    return "window id" in out


def start_window_manager(home, config="/etc/xdg/openbox/rc.xml", seconds=20):
    """openbox with the given configuration, its home `home`; running and
    managing the root window when this returns."""
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home)
    process = subprocess.Popen(["openbox", "--config-file", config], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not wait_until(window_manager_running, seconds):
        stop_process(process)
        raise AssertionError("the window manager did not start")
    return process


def stop_window_manager(process):
    """Ends the window manager and takes away what it left on the root
    window: a display shared with later tests must look as if none ran."""
    stop_process(process, terminate=True)
    for line in run("xprop", "-root").stdout.splitlines():
        name = line.split("(")[0].split(":")[0].strip()
        if name.startswith(("_NET_", "_OB_")):
            run("xprop", "-root", "-remove", name)


@contextlib.contextmanager
def accessibility_bus(seconds=10):
    """The accessibility bus of this (dbus-run-session) session, up and
    answering while the block runs."""
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                           "org.a11y.Bus.GetAddress").returncode == 0, seconds, slow=1)
    try:
        yield
    finally:
        launcher.terminate()
        launcher.wait(10)


def screenshot(path, display=None):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    args = ["import"] + (["-display", display] if display else []) + ["-window", "root", path]
    run(*args, check=True)
    return path


def tap(x, y, button=1, display=None):
    xdotool("mousemove", x, y, "click", button, display=display)


def drag(points, step_seconds=0.03, display=None):
    """A finger put down on the first point, moved through the others and
    lifted on the last."""
    (x, y), rest = points[0], points[1:]
    xdotool("mousemove", x, y, "mousedown", 1, display=display)
    for px, py in rest:
        xdotool("mousemove", px, py, display=display)
        time.sleep(step_seconds)
    xdotool("mouseup", 1, display=display)


# ---- processes ----

def stop_process(process, terminate=False, seconds=10):
    """Ends a process this driver started (politely first when `terminate`)."""
    if process is None:
        return
    if process.poll() is None:
        if terminate:
            process.terminate()
            try:
                process.wait(seconds)
                return
            except subprocess.TimeoutExpired:
                pass
        process.kill()
    process.wait(seconds)


def descendants(pid):
    """(pid, name) of every process below `pid`, read in one pass over /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                text = f.read()
            name = text[text.index("(") + 1:text.rindex(")")]
            ppid = int(text[text.rindex(")") + 2:].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(ppid, []).append((int(entry), name))
    found, todo = set(), [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in found:
                found.add(child)
                todo.append(child[0])
    return found


def status(pid):
    """The fields of /proc/<pid>/status; empty once the process is gone."""
    values = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                values[key] = rest.strip()
    except OSError:
        pass
    return values


def rss_kb(pid):
    return int(status(pid).get("VmRSS", "0 kB").split()[0])


def tree_rss_kb(pid):
    """Resident memory of a process and all its descendants, in kB."""
    return rss_kb(pid) + sum(rss_kb(child) for child, _name in descendants(pid))


# ---- the kiosk ----

def kiosk_window(pid, display=None, only_visible=False):
    """The kiosk's own full-screen window (its dialogs and Qt's helper
    windows carry the program's name too)."""
    search = ["search"] + (["--onlyvisible"] if only_visible else []) + ["--pid", pid, "--name", "^Folivar$"]
    for window in xdotool(*search, display=display).split():
        if "Geometry: %dx%d" % SCREEN in xdotool("getwindowgeometry", window, display=display):
            return window
    return None


class Kiosk:
    """The real kiosk started with --allow-root from `folder`, its output in
    `log` (folder/folivar.log by default). Returns once its window is there
    and, with `controls`, its buttons are on the accessibility bus; raises
    AssertionError (the kiosk stopped) when either takes too long.
    `find_window(kiosk)` may name the window another way than by its
    process and size; in `env`, None takes a variable away."""

    def __init__(self, folder, env=None, start_seconds=90, controls=True, log=None, find_window=None, slow=None):
        self.folder = folder
        full_env = dict(os.environ, **KIOSK_ENV)
        for name, value in (env or {}).items():  # None takes a variable away
            if value is None:
                full_env.pop(name, None)
            else:
                full_env[name] = value
        self.log = open(log or os.path.join(folder, "folivar.log"), "w")
        self.process = subprocess.Popen([os.path.join(folder, "folivar"), "--allow-root"], cwd="/", env=full_env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        finder = find_window or (lambda kiosk: kiosk.main_window())
        # A cold first start of the web engine on a busy machine is slow.
        self.window = wait_until(lambda: finder(self), start_seconds, slow=slow)
        if not self.window:
            self.stop()
            raise AssertionError("the kiosk window did not appear (see %s)" % self.log.name)
        if controls and not wait_until(lambda: self.find("管理"), 30, slow=slow):
            self.stop()
            raise AssertionError("the kiosk's controls are not on the accessibility bus")

    def main_window(self):
        return kiosk_window(self.process.pid)

    @property
    def pid(self):
        return self.process.pid

    def alive(self):
        return self.process.poll() is None

    def geometry(self):
        out = xdotool("getwindowgeometry", self.window)
        pos = out.split("Position: ")[1].split(" ")[0]
        size = out.split("Geometry: ")[1].strip()
        return tuple(map(int, pos.split(","))) + tuple(map(int, size.split("x")))

    def app(self):
        import pyatspi
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "Folivar":
                return app
        return None

    # Whether find passes over web documents: a page's own accessibility
    # tree is large, but the browser's document node also holds some of
    # the kiosk's buttons (全屏).
    skip_documents = False

    def find(self, name, role=None):
        """The showing control of that name."""
        import pyatspi
        app = self.app()
        if app is None:
            return None
        todo = [app]
        while todo:
            node = todo.pop()
            try:
                if node.name == name and (role is None or node.getRoleName() == role) \
                        and node.getState().contains(pyatspi.STATE_SHOWING):
                    return node
                if self.skip_documents and "document" in node.getRoleName():
                    continue
                todo.extend(reversed([c for c in node if c is not None]))
            except Exception:  # a control that went away while being read
                continue
        return None

    @staticmethod
    def extents(acc):
        """(x, y, width, height) of a control in desktop coordinates."""
        import pyatspi
        ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return ext.x, ext.y, ext.width, ext.height

    @classmethod
    def centre(cls, acc):
        x, y, w, h = cls.extents(acc)
        return x + w // 2, y + h // 2, w, h

    def tap(self, acc):
        x, y, _, _ = self.centre(acc)
        tap(x, y)

    def click(self, name, role="push button", seconds=15):
        """A tap on the middle of the named control, once it shows."""
        acc = wait_until(lambda: self.find(name, role), seconds)
        assert acc, "no control named " + name
        self.tap(acc)
        # The kiosk sees the press and release before the next step looks.
        time.sleep(0.3)

    def choose_folder(self, button, path, seconds=15):
        """A folder chosen in the console's picker that `button` opens."""
        self.click(button)
        assert wait_until(lambda: self.find(PICKER_TITLE), seconds), "the folder picker did not open"
        xdotool("type", path)
        xdotool("key", "Return")
        assert wait_until(lambda: self.find(PICKER_TITLE) is None, seconds), "the folder picker stays open"

    def enter_console(self, pin=PIN):
        """The keypad opened with 管理, the password typed and confirmed."""
        self.click("管理")
        for digit in pin:
            self.click("数字" + digit)
        self.click("确定")

    def stop(self):
        stop_process(self.process)
        self.log.close()
