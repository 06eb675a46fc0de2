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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "common"))
from kiosk_driver import Kiosk, copy_program, tree_rss_kb, wait_until  # noqa: E402

BIN = sys.argv[1] if len(sys.argv) > 1 else os.environ.get("FOLIVAR_BIN_DIR", "build/bin")
COUNT = int(sys.argv[2]) if len(sys.argv) > 2 else 301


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


def main():
    folder = tempfile.mkdtemp(prefix="folivar-membench-")
    home = tempfile.mkdtemp(prefix="folivar-membench-home-")
    kiosk = None
    try:
        copy_program(folder, BIN)
        t0 = time.monotonic()
        make_pictures(os.path.join(folder, "Storage", "Picture", "Album"), COUNT)
        print(f"album: {COUNT} pictures of 4000x3000 made in {time.monotonic() - t0:.1f} s")
        with open("/proc/loadavg") as f:
            print("load average before:", f.read().strip())
        # A home of its own: the wall cache starts empty.
        env = {"HOME": home, "XDG_CACHE_HOME": os.path.join(home, ".cache")}
        try:
            kiosk = Kiosk(folder, env=env, start_seconds=60, controls=False)
        except AssertionError as e:
            print(e)
            return 1
        button = wait_until(lambda: kiosk.find("图片", "push button"), 60, slow=1)
        if not button:
            print("the kiosk's 图片 button did not appear")
            return 1
        before = settle(kiosk.pid)
        print(f"kiosk before the tap: {before / 1024:.0f} MB resident (whole process tree)")
        t0 = time.monotonic()
        kiosk.tap(button)
        cache = os.path.join(home, ".cache", "folivar", "wall")
        done = wait_until(lambda: os.path.isdir(cache) and
                          len([n for n in os.listdir(cache) if n.endswith(".wimg")]) >= COUNT, 900, 0.5, slow=1)
        built = time.monotonic() - t0
        after = settle(kiosk.pid)
        peak_note = ""
        print(f"wall built (cache complete: {bool(done)}) after {built:.1f} s")
        print(f"kiosk with the wall: {after / 1024:.0f} MB resident; the wall added {(after - before) / 1024:.0f} MB"
              f" for {COUNT} pictures (goal <= 300 MB){peak_note}")
        with open("/proc/loadavg") as f:
            print("load average after:", f.read().strip())
        return 0
    finally:
        if kiosk:
            kiosk.stop()
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
