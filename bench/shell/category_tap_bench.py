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
from screen_watch import Screen, watch  # noqa: E402

CATEGORIES = ("报纸", "文章", "影音", "图片")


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
            before = [screen.grab(region)]
            at = screen.press_release()
            first, _ = watch(screen, [region], at, before=before)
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
                # Read before the tap: a change that comes before the first
                # reading after it still counts, at that reading's time.
                before = [screen.grab(tree), screen.grab(view)]
                wall_clock = time.time()
                at = screen.press_release()
                (t_tree, t_view), settled = watch(screen, [tree, view], at, playing=name == "影音", before=before)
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
