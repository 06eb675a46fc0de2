#!/usr/bin/python3
"""Wall memory benchmark: what a 301-picture wall adds to the kiosk.

    DISPLAY=:NN dbus-run-session -- /usr/bin/python3 bench/wall/wall_memory_bench.py BIN_DIR [pictures=301]

BIN_DIR holds the built folivar, libkinemo.so, libhookwell.so and ruffle.
Makes a program folder whose picture category holds one album of 4000 x 3000
JPEGs, starts the real kiosk on it (software OpenGL), reads the resident
memory of its whole process tree from /proc, taps 图片 (the album opens as
the category's first entry), waits until the wall is built and the memory
has settled, and prints what the wall added. The tap goes through the
accessibility bus and xdotool, as a visitor's finger would."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("FOLIVAR_BIN_DIR", "build/bin")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 301


def xdotool(*args):
    return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=30).stdout.strip()


def wait_until(check, seconds, step=0.2):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(step)
    return None


def tree_rss_kb(pid):
    """Resident memory of a process and all its descendants, in kB."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        todo.extend(children.get(p, []))
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def settle(pid, seconds=5.0, limit=600):
    """The tree's memory once it changed by less than 2 MB over `seconds`."""
    end = time.monotonic() + limit
    last = tree_rss_kb(pid)
    while time.monotonic() < end:
        time.sleep(seconds)
        now = tree_rss_kb(pid)
        if abs(now - last) < 2048:
            return now
        last = now
    return last


def make_pictures(folder, count):
    from random import Random
    os.makedirs(folder)
    distinct = min(count, 12)
    for i in range(distinct):
        # ImageMagick makes a photo-like picture: a gradient with noise.
        subprocess.run(["convert", "-size", "4000x3000", f"plasma:fractal", "-seed", str(i),
                        "-quality", "88", os.path.join(folder, f"p{i:03d}.jpg")], check=True)
    for i in range(distinct, count):
        shutil.copyfile(os.path.join(folder, f"p{i % distinct:03d}.jpg"), os.path.join(folder, f"p{i:03d}.jpg"))


def find(name, role):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "Folivar":
            continue
        hit = pyatspi.findDescendant(app, lambda a: a.name == name and a.getRoleName() == role
                                     and a.getState().contains(pyatspi.STATE_SHOWING))
        if hit:
            return hit
    return None


def main():
    folder = tempfile.mkdtemp(prefix="folivar-membench-")
    home = tempfile.mkdtemp(prefix="folivar-membench-home-")
    process = None
    try:
        for name in ("folivar", "libkinemo.so.1", "libhookwell.so"):
            shutil.copy2(os.path.join(BIN, name), folder)
        if os.path.exists(os.path.join(BIN, "ruffle")):
            os.symlink(os.path.join(BIN, "ruffle"), os.path.join(folder, "ruffle"))
        t0 = time.monotonic()
        make_pictures(os.path.join(folder, "Storage", "Picture", "Album"), COUNT)
        print(f"album: {COUNT} pictures of 4000x3000 made in {time.monotonic() - t0:.1f} s")
        with open("/proc/loadavg") as f:
            print("load average before:", f.read().strip())
        # A home of its own: the wall cache starts empty.
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QTWEBENGINE_DISABLE_SANDBOX="1", LIBGL_ALWAYS_SOFTWARE="1", HOME=home,
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        log = open(os.path.join(folder, "folivar.log"), "w")
        process = subprocess.Popen([os.path.join(folder, "folivar"), "--allow-root"], cwd="/", env=env,
                                   stdout=log, stderr=subprocess.STDOUT)
        button = wait_until(lambda: find("图片", "push button"), 60)
        if not button:
            print("the kiosk's 图片 button did not appear")
            return 1
        before = settle(process.pid)
        print(f"kiosk before the tap: {before / 1024:.0f} MB resident (whole process tree)")
        ext = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        t0 = time.monotonic()
        xdotool("mousemove", ext.x + ext.width // 2, ext.y + ext.height // 2, "click", 1)
        cache = os.path.join(home, ".cache", "folivar", "wall")
        done = wait_until(lambda: os.path.isdir(cache) and
                          len([n for n in os.listdir(cache) if n.endswith(".wimg")]) >= COUNT, 900, 0.5)
        built = time.monotonic() - t0
        after = settle(process.pid)
        peak_note = ""
        print(f"wall built (cache complete: {bool(done)}) after {built:.1f} s")
        print(f"kiosk with the wall: {after / 1024:.0f} MB resident; the wall added {(after - before) / 1024:.0f} MB"
              f" for {COUNT} pictures (goal <= 300 MB){peak_note}")
        with open("/proc/loadavg") as f:
            print("load average after:", f.read().strip())
        return 0
    finally:
        if process and process.poll() is None:
            process.kill()
            process.wait(10)
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
