"""The Debian package on a real machine: builds it, checks what it holds,
installs it here, runs the installed kiosk as its own user under a virtual
display with the package's window-manager session, restarts it the way its
service does, and purges it again.

It installs into /opt, /etc and /var/lib of this machine and creates the
system user "folivar": run it on throwaway machines (CI) only, as root."""
import glob
import os
import pwd
import grp
import re
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import kiosk_driver  # noqa: E402
from kiosk_driver import (SLOW, descendants, kiosk_window, start_xvfb, stop_process, wait_until,  # noqa: E402
                          window_manager_running)  # noqa: E402

BUILD = os.environ["FOLIVAR_BUILD_DIR"]
HERE = os.path.dirname(os.path.abspath(__file__))
DISPLAY = os.environ.get("FOLIVAR_PACKAGE_DISPLAY", ":96")

OPT = "/opt/folivar"
KIOSK = OPT + "/folivar"
HELPER = OPT + "/libexec/folivar-usb-storage"
FLEET = OPT + "/libexec/folivar-fleet"
# Every unit of the package lies where Debian 12's own packages put theirs.
UNIT_DIR = "/lib/systemd/system"
UNIT = UNIT_DIR + "/folivar-kiosk.service"
SYNC_UNITS = (UNIT_DIR + "/folivar-sync.service", UNIT_DIR + "/folivar-sync.timer")
SUDOERS = "/etc/sudoers.d/folivar"
USB_CONF = "/etc/modprobe.d/folivar-usb-storage.conf"
WEB_HELPER = "QtWebEngineProcess"
HOME_COLOUR = "#1f7a4d"
HOME_PAGE = ("<html><body style='margin:0;background:%s'><h1 style='color:#fff;font-size:64px'>"
             "阅览室 欢迎</h1></body></html>" % HOME_COLOUR)


def run(*args, timeout=120, check=False, **kw):
    return kiosk_driver.run(*args, timeout=timeout, check=check, **kw)


def apt(*args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    return run("apt-get", "-y", "-q", *args, timeout=600, env=env)


def installed():
    return "install ok installed" in run("dpkg-query", "-W", "-f=${Status}", "folivar").stdout


def processes():
    """(pid, uid, exe, cmdline) of every process that can be read."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % entry)
            with open("/proc/%s/status" % entry) as f:
                uid = int(re.search(r"^Uid:\s+(\d+)", f.read(), re.M).group(1))
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode(errors="replace")
        except (OSError, AttributeError):
            continue
        found.append((int(entry), uid, exe, cmdline))
    return found


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        match = re.search(r"^%s:\s+(\S+)" % name, f.read(), re.M)
    return match.group(1) if match else None


def unit_settings(path):
    settings = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if "=" in line and not line.startswith(("#", ";", "[")):
                key, value = line.split("=", 1)
                settings[key] = value
    return settings


class ServiceLoop:
    """Does what the service's Restart=always does, since there is no
    systemd here to do it: starts the service's session as its user, and
    whenever it ends starts it again after RestartSec. X comes from the test's
    Xvfb instead of the service's own X server."""

    def __init__(self, unit, env, log_path):
        self.settings = unit_settings(unit)
        exec_start = self.settings["ExecStart"].split()
        # xinit <client> -- <server ...>: the client is the session.
        self.session = exec_start[1]
        self.user = self.settings["User"]
        self.restart_sec = float(self.settings["RestartSec"])
        self.env = env
        self.log = open(log_path, "a")
        self.stopping = threading.Event()
        self.current = None
        self.starts = 0
        self.thread = threading.Thread(target=self._loop, daemon=True)

    def start(self):
        self.thread.start()

    def _loop(self):
        while not self.stopping.is_set():
            env_args = ["%s=%s" % kv for kv in self.env.items()]
            self.current = subprocess.Popen(
                ["runuser", "-u", self.user, "--", "env", "-i"] + env_args + [self.session],
                cwd=self.settings["WorkingDirectory"], stdout=self.log, stderr=subprocess.STDOUT,
                start_new_session=True)
            self.starts += 1
            self.current.wait()
            if self.stopping.wait(self.restart_sec):
                break

    def stop(self):
        self.stopping.set()
        if self.current and self.current.poll() is None:
            try:
                os.killpg(self.current.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                self.current.wait(15)
            except subprocess.TimeoutExpired:
                os.killpg(self.current.pid, signal.SIGKILL)
                self.current.wait(5)
        self.thread.join(30)
        self.log.close()


@unittest.skipUnless(os.geteuid() == 0, "installs a package: root only")
class PackageTest(unittest.TestCase):
    deb = None

    @classmethod
    def setUpClass(cls):
        for old in glob.glob(os.path.join(BUILD, "folivar_*.deb")):
            os.remove(old)
        run("cpack", "-G", "DEB", cwd=BUILD, timeout=900, check=True)
        debs = glob.glob(os.path.join(BUILD, "folivar_*_amd64.deb"))
        assert len(debs) == 1, debs
        cls.deb = debs[0]
        if installed():
            apt("purge", "folivar")

    def test_1_package_holds_the_program_folder_and_boot_files(self):
        self.assertRegex(os.path.basename(self.deb), r"^folivar_\d+\.\d+(\.\d+)?_amd64\.deb$")
        listing = run("dpkg-deb", "-c", self.deb, check=True).stdout
        entries = {}
        for line in listing.splitlines():
            fields = line.split(None, 5)
            path = fields[5].split(" -> ")[0].lstrip(".")
            entries[path.rstrip("/")] = (fields[0], fields[1], fields[5])
        expected = {
            KIOSK: "-rwxr-xr-x", OPT + "/libkinemo.so": None, OPT + "/libhookwell.so": None,
            OPT + "/folivar-demo": "-rwxr-xr-x", OPT + "/ruffle/ruffle.js": None,
            HELPER: "-rwxr-xr-x", OPT + "/libexec/folivar-session": "-rwxr-xr-x",
            FLEET: "-rwxr-xr-x",
            OPT + "/share/openbox/rc.xml": None, "/usr/share/xsessions/folivar.desktop": None,
            UNIT: None, SYNC_UNITS[0]: None, SYNC_UNITS[1]: None, SUDOERS: "-r--r-----",
            "/usr/share/doc/folivar/copyright": None,
        }
        for path, mode in expected.items():
            self.assertIn(path, entries, "the package holds " + path)
            self.assertEqual(entries[path][1], "root/root", path)
            if mode:
                self.assertEqual(entries[path][0], mode, path)
        units = [p for p in entries if "/systemd/" in p and p.endswith((".service", ".timer"))]
        self.assertEqual(sorted(units), sorted((UNIT,) + SYNC_UNITS), "one folder for every unit")
        self.assertTrue([p for p in entries if p.startswith(OPT + "/ruffle/") and p.endswith(".wasm")])
        self.assertTrue([p for p in entries if p.startswith(OPT + "/ruffle/") and p.endswith(".html")])
        self.assertTrue(entries[OPT + "/Storage"][2].endswith("-> /var/lib/folivar/Storage"))
        self.assertTrue(entries[OPT + "/Password.dat"][2].endswith("-> /etc/folivar/Password.dat"))
        control = run("dpkg-deb", "-f", self.deb, "Depends", check=True).stdout
        # Computed from the libraries, and the programs the session runs.
        for dependency in ("libqt6webenginecore6", "libgstreamer1.0-0", "libirrlicht1.8", "sudo", "openbox",
                           "xinit"):
            self.assertIn(dependency, control)

    def test_2_lintian_finds_no_error_or_warning(self):
        # With the informational tags (-I): the hardening tags are among them.
        result = run("lintian", "-I", "--tag-display-limit", "0", self.deb, timeout=600)
        print(result.stdout, result.stderr, file=sys.stderr)
        findings = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(findings, [])
        # Built with the distribution's hardening: fortified calls, immediate binding.
        for tag in ("hardening-no-fortify-functions", "hardening-no-bindnow", "hardening-no-relro",
                    "hardening-no-pie"):
            self.assertNotIn(tag, result.stdout)
        self.assertIn(result.returncode, (0, 1))
        self.assertNotIn("E:", result.stderr)

    def test_3_install_run_restart_and_purge(self):
        result = apt("install", os.path.abspath(self.deb))
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        self.addCleanup(lambda: installed() and apt("purge", "folivar"))
        self.check_installed_files(result.stdout + result.stderr)
        self.check_fleet_program()
        self.check_unit()
        self.check_sudo_rule()
        self.run_the_kiosk()
        self.purge_and_check_what_is_left()

    # ---- installed files ----

    def check_fleet_program(self):
        """The fleet page's program needs nothing beyond the C and C++
        libraries, so it runs on a server without the kiosk's."""
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "-d", FLEET).stdout)
        self.assertTrue(needed)
        self.assertLessEqual(set(needed), {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"})
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "status"))
            with open(os.path.join(folder, "status", "k1.json"), "w") as f:
                f.write('{"host": "k1", "last_success": "2026-01-01T00:00:00Z"}')
            result = run(FLEET, os.path.join(folder, "status"), os.path.join(folder, "www"))
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(folder, "www", "index.html"), encoding="utf-8") as f:
                self.assertIn("k1", f.read())

    def check_installed_files(self, install_output):
        user = pwd.getpwnam("folivar")
        self.assertEqual(user.pw_dir, "/var/lib/folivar")
        self.assertEqual(user.pw_shell, "/usr/sbin/nologin")
        self.assertLess(user.pw_uid, 1000, "a system user")
        shadow = run("getent", "shadow", "folivar", check=True).stdout.split(":")
        self.assertIn(shadow[1][:1], ("*", "!"), "no password")
        folivar_gid = grp.getgrnam("folivar").gr_gid

        pin_file = os.stat("/etc/folivar/Password.dat")
        self.assertEqual((pin_file.st_uid, pin_file.st_gid), (0, folivar_gid))
        self.assertEqual(stat.S_IMODE(pin_file.st_mode), 0o640)
        with open("/etc/folivar/Password.dat") as f:
            self.pin = f.readline().strip()
        self.assertRegex(self.pin, r"^\d{6}$", "an unattended install makes a random PIN")
        with open(OPT + "/Password.dat") as f:
            self.assertEqual(f.readline().strip(), self.pin, "the program folder's link leads to it")
        # Where the PIN is, is told; the digits are not in the installer's
        # output (kept in apt's logs) nor in the README.
        self.assertIn("/etc/folivar/Password.dat", install_output)
        self.assertNotIn(self.pin, install_output)
        with open("/etc/folivar/README") as f:
            readme = f.read()
        self.assertNotIn(self.pin, readme)
        self.assertIn("/var/lib/folivar", readme)

        self.assertEqual(os.path.realpath(OPT + "/Storage"), "/var/lib/folivar/Storage")
        storage = os.stat("/var/lib/folivar/Storage")
        self.assertEqual(storage.st_uid, user.pw_uid, "uploads can write the content")
        helper = os.stat(HELPER)
        self.assertEqual((helper.st_uid, stat.S_IMODE(helper.st_mode) & 0o022), (0, 0), "root's own helper")

    def check_unit(self):
        settings = unit_settings(UNIT)
        self.assertEqual(settings["Restart"], "always")
        self.assertLessEqual(float(settings["RestartSec"]), 3, "back within a few seconds")
        self.assertEqual(settings["User"], "folivar")
        self.assertEqual(settings["PAMName"], "login")
        self.assertTrue(settings["TTYPath"].startswith("/dev/tty"))
        self.assertTrue(settings["ExecStart"].startswith("/usr/bin/xinit " + OPT + "/libexec/folivar-session"))
        self.assertNotIn("NoNewPrivileges", settings, "sudo must stay usable for the USB lock")
        analyze = shutil.which("systemd-analyze")
        if analyze is None:
            print("systemd-analyze is not installed: the unit is not verified", file=sys.stderr)
            return
        result = run(analyze, "verify", UNIT, timeout=120)
        ours = [line for line in (result.stdout + result.stderr).splitlines() if "folivar" in line]
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(ours, [])

    def check_sudo_rule(self):
        """The kiosk's user may run the helper with "on" or "off" and nothing
        else; the helper writes its one file."""
        as_kiosk = ["runuser", "-u", "folivar", "--", "sudo", "-n"]
        refused = [[HELPER, "ON"], [HELPER, "off", "/etc/passwd"], [HELPER], ["/bin/true"],
                   ["/usr/bin/env", HELPER, "off"]]
        for command in refused:
            result = run(*(as_kiosk + command))
            self.assertNotEqual(result.returncode, 0, command)
            self.assertFalse(os.path.exists(USB_CONF), command)
        run(*(as_kiosk + [HELPER, "off"]), check=True)
        with open(USB_CONF) as f:
            self.assertIn("install usb-storage /bin/false", f.read())
        run(*(as_kiosk + [HELPER, "on"]), check=True)
        self.assertFalse(os.path.exists(USB_CONF))

    # ---- the kiosk ----

    def run_the_kiosk(self):
        user = pwd.getpwnam("folivar")
        home = os.path.join("/var/lib/folivar/Storage/Paper/Wendmark办公指南")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, "index.htm"), "w", encoding="utf-8") as f:
            f.write(HOME_PAGE)
        with open("/var/lib/folivar/Storage/set.ini", "w") as f:
            f.write("[UNNET]\nUNNET=1\n")
        run("chown", "-R", "folivar:folivar", "/var/lib/folivar/Storage", check=True)

        self.scratch = tempfile.mkdtemp(prefix="folivar-package-")
        os.chmod(self.scratch, 0o755)
        self.addCleanup(shutil.rmtree, self.scratch, True)
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, user.pw_uid, user.pw_gid)

        xvfb = start_xvfb(DISPLAY, noreset=True)
        self.addCleanup(stop_process, xvfb, True)

        # The user's session bus, as a log-in session has it.
        bus = subprocess.Popen(["runuser", "-u", "folivar", "--", "dbus-daemon", "--session", "--nofork",
                                "--print-address"], stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(self.end_group, bus)
        self.bus_address = bus.stdout.readline().strip()
        self.assertTrue(self.bus_address)
        self.session_env = {
            "HOME": user.pw_dir, "USER": "folivar", "LOGNAME": "folivar", "PATH": "/usr/bin:/bin",
            "DISPLAY": DISPLAY, "XDG_RUNTIME_DIR": runtime, "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "LANG": "C.UTF-8",
        }
        self.start_accessibility_bus()
        kiosk_env = dict(self.session_env, LIBGL_ALWAYS_SOFTWARE="1", KINEMO_LOG="1",
                         QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.log_path = os.path.join(self.scratch, "session.log")
        service = ServiceLoop(UNIT, kiosk_env, self.log_path)
        service.start()
        try:
            self.check_kiosk_runs_unprivileged(user.pw_uid)
            self.check_usb_box()
            self.check_window_manager_keys()
            self.check_restart_after_kill(service)
        finally:
            service.stop()
            self.end_user_processes(user.pw_uid)
            with open(self.log_path, errors="replace") as f:
                log = f.read()
            print(log[-6000:], file=sys.stderr)
        self.check_log(log)
        self.check_usb_log(log)

    def end_group(self, process):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait(10)

    def end_user_processes(self, uid):
        """Whatever this test started as the kiosk's user and is still there."""
        for pid, owner, _exe, _cmd in processes():
            if owner == uid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.assertTrue(wait_until(lambda: not [p for p in processes() if p[1] == uid], 20))

    def window_managers(self, uid):
        return [p for p in processes() if p[2].endswith("/openbox") and p[1] == uid]

    def kiosk_pids(self):
        return [p[0] for p in processes() if p[2] == KIOSK]

    def kiosk_window(self, pid):
        return kiosk_window(pid, DISPLAY, only_visible=True)

    def screenshot(self, name):
        return kiosk_driver.screenshot(os.path.join(BUILD, "screens", name), DISPLAY)

    def home_page_share(self, name):
        """The share of the screen in the home page's own colour."""
        shot = self.screenshot(name)
        result = run("convert", shot, "-fill", "black", "+opaque", HOME_COLOUR, "-fill", "white", "-opaque",
                     HOME_COLOUR, "-format", "%[fx:mean]", "info:", check=True)
        return float(result.stdout.strip())

    def check_kiosk_runs_unprivileged(self, uid):
        pids = wait_until(self.kiosk_pids, 30)
        self.assertTrue(pids, "the kiosk started")
        self.kiosk_pid = pids[0]
        self.assertTrue(wait_until(lambda: self.kiosk_window(self.kiosk_pid), 60), "the kiosk's window")
        self.assertGreater(wait_until(lambda: self.home_page_share("package-home.png") > 0.3 or None, 60) or 0, 0,
                           "the home page fills the browser")
        def kiosk_tree():
            below = {pid for pid, _name in descendants(self.kiosk_pid)}
            return [p for p in processes() if p[0] == self.kiosk_pid or p[0] in below]
        renderers = wait_until(lambda: [p for p in kiosk_tree()
                                        if os.path.basename(p[2]) == WEB_HELPER and "--type=renderer" in p[3]], 30)
        self.assertTrue(renderers, "the web engine's page process runs")
        for _pid, owner, exe, cmdline in kiosk_tree():
            self.assertEqual(owner, uid, "%s runs as folivar" % exe)
            self.assertNotIn("--no-sandbox", cmdline)
        for pid, _owner, _exe, _cmd in renderers:
            self.assertTrue(status_field(pid, "NoNewPrivs") == "1" or status_field(pid, "Seccomp") == "2",
                            "the page process is sandboxed")
        wm = wait_until(lambda: self.window_managers(uid), 20)
        self.assertEqual(len(wm or []), 1, "one window manager runs")
        self.assertIn(OPT + "/share/openbox/rc.xml", wm[0][3])

    # ---- the console's USB box, tapped in the installed kiosk ----

    def start_accessibility_bus(self):
        """The accessibility bus of the kiosk user's session, through which
        the test finds the controls to tap, as a screen reader would."""
        self.probe = os.path.join(self.scratch, "a11y_probe.py")
        shutil.copy(os.path.join(HERE, "a11y_probe.py"), self.probe)
        os.chmod(self.probe, 0o644)
        at_spi = subprocess.Popen(["runuser", "-u", "folivar", "--", "env", "-i"]
                                  + ["%s=%s" % kv for kv in self.session_env.items()]
                                  + ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.addCleanup(self.end_group, at_spi)

    def probe_as_kiosk_user(self, command, name, role=None, seconds=15):
        args = (["runuser", "-u", "folivar", "--", "env", "-i"]
                + ["%s=%s" % kv for kv in self.session_env.items()]
                + ["/usr/bin/python3", self.probe, command, name] + ([role] if role else []))
        return wait_until(lambda: run(*args, timeout=60).returncode == 0, seconds, 0.5)

    def tap(self, name, role="push button"):
        """One finger on the control's middle: a real X press and release."""
        if not self.probe_as_kiosk_user("tap", name, role):
            self.fail("no control named %s (screen: %s)" % (name, self.screenshot("package-failure.png")))

    def shown(self, name, role=None, seconds=15):
        return self.probe_as_kiosk_user("find", name, role, seconds)

    def check_usb_box(self):
        """管理, the PIN on the keypad, then the console's USB box: ticking it
        makes the root helper write the lock, clearing it lifts the lock,
        and a refused helper shows the console's failure message."""
        self.tap("管理")
        self.assertTrue(self.shown("请输入密码", "dialog"), "the keypad opens")
        for digit in self.pin:
            self.tap("数字" + digit)
        self.tap("确定")
        box = ("禁止使用usb存储器", "check box")
        if not self.shown(*box, seconds=30):
            self.fail("the console is not open (screen: %s)" % self.screenshot("package-failure.png"))
        self.screenshot("package-console.png")
        self.assertFalse(os.path.exists(USB_CONF))

        self.tap(*box)
        self.assertTrue(wait_until(lambda: os.path.exists(USB_CONF), 20), "ticked: the helper writes the lock")
        self.assertEqual(os.stat(USB_CONF).st_uid, 0, "written by the root helper")
        with open(USB_CONF) as f:
            self.assertIn("install usb-storage /bin/false", f.read())
        self.screenshot("package-console-usb-locked.png")
        self.tap(*box)
        self.assertTrue(wait_until(lambda: not os.path.exists(USB_CONF), 20), "cleared: the helper lifts the lock")
        self.assertFalse(self.shown("禁用USB失败", seconds=1))
        self.assertFalse(self.shown("启用USB失败", seconds=1))

        # Without the sudoers rule the helper is refused, and the console
        # says so instead of pretending the lock is on.
        moved = os.path.join(self.scratch, "sudoers-folivar")
        shutil.move(SUDOERS, moved)
        try:
            self.tap(*box)
            self.assertTrue(self.shown("禁用USB失败", seconds=30), "the failure is shown")
            self.screenshot("package-usb-refused.png")
            self.assertFalse(os.path.exists(USB_CONF))
            self.tap("确定")
            self.assertTrue(wait_until(lambda: not self.shown("禁用USB失败", seconds=1), 15), "the message closes")
        finally:
            shutil.move(moved, SUDOERS)
        self.assertEqual(stat.S_IMODE(os.stat(SUDOERS).st_mode), 0o440)
        self.tap(*box)  # cleared again, through the helper
        self.assertFalse(os.path.exists(USB_CONF))
        self.assertFalse(self.shown("启用USB失败", seconds=3))
        self.tap("关闭")
        self.assertTrue(wait_until(lambda: not self.shown(*box, seconds=1), 15), "the console closes")

    def check_usb_log(self, log):
        self.assertIn("<6>folivar.admin: administrator log-in succeeded", log)
        self.assertRegex(log, r"<4>folivar\.admin: USB storage: helper refused")

    def check_window_manager_keys(self):
        """Keys a desktop would act on (show desktop, switch desktop, window
        menu, cycle windows) leave the kiosk as it was."""
        env = dict(os.environ, DISPLAY=DISPLAY)
        # A window manager that dies is started again, with the same keys.
        uid = pwd.getpwnam("folivar").pw_uid
        before = [p[0] for p in self.window_managers(uid)]
        os.kill(before[0], signal.SIGKILL)
        again = wait_until(lambda: [p for p in self.window_managers(uid) if p[0] not in before], 10)
        self.assertTrue(again, "the session started the window manager again")
        self.assertTrue(wait_until(lambda: window_manager_running(DISPLAY), 10))
        for keys in ("super+d", "ctrl+alt+Right", "ctrl+alt+Left", "alt+space", "alt+Tab", "super+e",
                     "ctrl+alt+d", "alt+F4"):
            run("xdotool", "key", keys, env=env)
            time.sleep(0.3)
            run("xdotool", "key", "Escape", env=env)
        time.sleep(1)
        self.assertEqual(self.kiosk_pids(), [self.kiosk_pid])
        self.assertTrue(self.kiosk_window(self.kiosk_pid), "still mapped and full screen")
        self.assertEqual(run("xdotool", "get_desktop", env=env).stdout.strip(), "0")
        self.assertGreater(self.home_page_share("package-after-keys.png"), 0.3)

    def check_restart_after_kill(self, service):
        starts = service.starts
        os.kill(self.kiosk_pid, signal.SIGKILL)
        killed_at = time.monotonic()
        new = wait_until(lambda: [p for p in self.kiosk_pids() if p != self.kiosk_pid], 15, 0.1)
        self.assertTrue(new, "the service started the kiosk again")
        back_after = time.monotonic() - killed_at
        print("kiosk process back %.1f s after kill -9" % back_after, file=sys.stderr)
        self.assertLess(back_after, 5 * SLOW)
        self.assertEqual(service.starts, starts + 1)
        self.assertTrue(wait_until(lambda: self.kiosk_window(new[0]), 60), "its window is back")
        self.assertTrue(wait_until(lambda: self.home_page_share("package-restarted.png") > 0.3, 60))

    def check_log(self, log):
        self.assertIn("<6>folivar.start: ", log)
        self.assertRegex(log, r"<6>folivar\.start: .*sandbox on")
        self.assertNotIn("Sandboxing disabled", log)
        self.assertIsNone(re.search(r"(?<!\d)%s(?!\d)" % self.pin, log), "the PIN is never logged")

    # ---- removal ----

    def purge_and_check_what_is_left(self):
        run("runuser", "-u", "folivar", "--", "sudo", "-n", HELPER, "off", check=True)
        self.assertTrue(os.path.exists(USB_CONF))
        result = apt("purge", "folivar")
        self.assertEqual(result.returncode, 0, result.stdout[-3000:] + result.stderr[-3000:])
        self.assertFalse(installed())
        for gone in (OPT, "/etc/folivar", SUDOERS, USB_CONF, UNIT, *SYNC_UNITS, "/usr/share/xsessions/folivar.desktop",
                     "/usr/share/doc/folivar", "/var/lib/folivar/.cache", "/var/lib/folivar/.config",
                     "/var/lib/folivar/.local"):
            self.assertFalse(os.path.lexists(gone), gone + " is removed")
        # The content stays, and the user who owns it.
        self.assertTrue(os.path.isfile("/var/lib/folivar/Storage/Paper/Wendmark办公指南/index.htm"))
        self.assertEqual(pwd.getpwnam("folivar").pw_dir, "/var/lib/folivar")
        debconf = run("debconf-show", "folivar").stdout
        self.assertNotIn("folivar/pin", debconf)


if __name__ == "__main__":
    unittest.main(verbosity=2)
