"""Soak run of the real kiosk: a scripted visitor drives it through X input
for many rounds while its memory, file descriptors, threads and X windows
are sampled. Prints a figure table, writes soak.csv and soak.png, and exits
non-zero when a goal is missed.

Run through bench/soak/run.sh (or `make soak`), which provides the X
display and the accessibility bus."""
import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "common"))
import kiosk_driver  # noqa: E402
from kiosk_driver import PICKER_TITLE, PIN, copy_program, descendants, drag, rss_kb, run, status, tap, write_pin, \
    xdotool  # noqa: E402

# Slower builds (sanitizers) stretch every wait by this factor.
SLOW = float(os.environ.get("FOLIVAR_SOAK_SLOW", "1"))
ANSWER_SECONDS = 5.0  # a tap not answered within this is a stall
CATEGORIES = [("报纸", "主页"), ("文章", "文章"), ("影音", "影音"), ("图片", "图片")]


def wait_until(check, seconds, step=0.1):
    return kiosk_driver.wait_until(check, seconds, step, slow=SLOW)


# ---------------------------------------------------------------- the kiosk

def make_program_folder(bin_dir):
    """A program folder of its own: the kiosk, its libraries, the Flash
    runtime, a copy of the demo content and the demo password."""
    folder = copy_program(tempfile.mkdtemp(prefix="folivar-soak-"), bin_dir)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([os.path.join(bin_dir, "folivar-demo"), folder], env=env,
                            capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        sys.exit("soak: the demo content could not be made:\n" + result.stdout + result.stderr)
    write_pin(folder)
    return folder


class Kiosk(kiosk_driver.Kiosk):
    """The kiosk with what the visitor reads of it often kept at hand.
    Web pages' own accessibility trees are not searched: they are large
    and hold none of the controls the visitor taps."""

    skip_documents = True

    def __init__(self, folder):
        self.cache = {}
        try:
            super().__init__(folder, start_seconds=60, controls=False, slow=SLOW)
        except AssertionError as e:
            sys.exit("soak: %s" % e)
        if not wait_until(lambda: self.find("管理"), 60):
            sys.exit("soak: the kiosk's controls are not on the accessibility bus")

    def control(self, name, role=None):
        """A showing control, looked up once and then read directly: the
        kiosk's controls live as long as it does, and one read is one
        question to its interface thread."""
        acc = self.cache.get((name, role))
        if acc is not None:
            try:
                if acc.name == name and acc.getState().contains(pyatspi.STATE_SHOWING):
                    return acc
            except Exception:
                pass
        acc = self.find(name, role)
        if acc is not None:
            self.cache[(name, role)] = acc
        return acc

    def tree(self):
        acc = self.cache.get("tree")
        if acc is None:
            acc = self.find("内容目录")
            if acc is not None:
                self.cache["tree"] = acc
        return acc

    @staticmethod
    def descendants(root, role):
        """Descendants with that role; rows that vanish while the tree is
        refilled read as None and are passed over."""
        found, todo = [], [root]
        while todo:
            node = todo.pop()
            try:
                children = [c for c in node if c is not None]
            except Exception:
                continue
            for child in children:
                try:
                    if child.getRoleName() == role:
                        found.append(child)
                    else:
                        todo.append(child)
                except Exception:
                    continue
        return found

    def cells(self):
        """The content tree's rows as they are showing, top to bottom:
        (name, x, y, closed folder, left edge)."""
        tree = self.tree()
        if tree is None:
            return []
        rows = []
        for cell in self.descendants(tree, "table cell"):
            try:
                state = cell.getState()
                if not state.contains(pyatspi.STATE_SHOWING):
                    continue
                ext = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            except Exception:  # a row that went away while being read
                continue
            closed = state.contains(pyatspi.STATE_EXPANDABLE) and not state.contains(pyatspi.STATE_EXPANDED)
            if ext.width > 0 and ext.height > 0:
                rows.append((cell.name, ext.x + min(ext.width // 2, 60), ext.y + ext.height // 2, closed, ext.x))
        return sorted(rows, key=lambda r: r[2])



# ---------------------------------------------------------------- sampling

def fd_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return 0


def x_windows(main_window):
    """Windows of the kiosk's own X connection (every id shares the
    connection's resource base with its main window)."""
    base = int(main_window) >> 21
    out = run("xwininfo", "-root", "-tree").stdout
    count = 0
    for line in out.splitlines():
        word = line.strip().split(" ", 1)[0]
        if word.startswith("0x"):
            try:
                if int(word, 16) >> 21 == base:
                    count += 1
            except ValueError:
                pass
    return count


class Sampler(threading.Thread):
    FIELDS = ["seconds", "round", "kiosk_rss_kb", "helpers_rss_kb", "helpers", "fds", "threads", "x_windows"]

    def __init__(self, kiosk, interval):
        super().__init__(daemon=True)
        self.kiosk, self.interval = kiosk, interval
        self.rows, self.round = [], 0
        self.start_time = time.monotonic()
        self.done = threading.Event()

    def sample(self):
        pid = self.kiosk.process.pid
        helpers = [p for p, _name in descendants(pid) if "QtWebEngine" in status(p).get("Name", "")]
        self.rows.append({
            "seconds": round(time.monotonic() - self.start_time, 1),
            "round": self.round,
            "kiosk_rss_kb": rss_kb(pid),
            "helpers_rss_kb": sum(rss_kb(p) for p in helpers),
            "helpers": len(helpers),
            "fds": fd_count(pid),
            "threads": int(status(pid).get("Threads", "0")),
            "x_windows": x_windows(self.kiosk.window),
        })

    def run(self):
        while not self.done.is_set() and self.kiosk.alive():
            self.sample()
            self.done.wait(self.interval)


# ---------------------------------------------------------------- the visitor

class Visitor:
    def __init__(self, kiosk, log):
        self.kiosk, self.log = kiosk, log
        self.stalls, self.taps = [], 0
        self.turn = 0

    def note(self, text):
        print(text, file=self.log, flush=True)

    def answered(self, what, check):
        """Waits for the kiosk to show the answer to a tap; a stall when it
        takes longer than ANSWER_SECONDS (the accessibility queries are
        answered by the kiosk's interface thread, so a blocked thread shows
        here too)."""
        started = time.monotonic()
        ok = wait_until(check, ANSWER_SECONDS)
        took = time.monotonic() - started
        if not ok or took > ANSWER_SECONDS * SLOW:
            self.stalls.append((what, round(took, 1)))
            self.note(f"STALL {what}: {took:.1f} s")
        return ok

    def tap_at(self, x, y):
        self.taps += 1
        tap(x, y)

    def tap(self, name, role="push button", then=None):
        # Finding the control is not part of the answer: a slow answer to the
        # previous tap has already been counted.
        acc = wait_until(lambda: self.kiosk.control(name, role), 4 * ANSWER_SECONDS)
        if not acc:
            self.stalls.append(("find " + name, 4 * ANSWER_SECONDS))
            self.note(f"STALL no control {name}")
            return False
        x, y, _, _ = self.kiosk.centre(acc)
        self.tap_at(x, y)
        return self.answered(name, then or (lambda: self.kiosk.control("管理")))

    def category(self, button, root):
        return self.tap(button, then=lambda: any(c[0] == root for c in self.kiosk.cells()))

    def open_folders(self, limit=12):
        """Taps every closed folder row until none is left; returns the rows
        then showing."""
        for _ in range(limit):
            closed = [r for r in self.kiosk.cells() if r[3]]
            if not closed:
                break
            name, x, y, _, _ = closed[0]
            self.tap_at(self.expander_x(name, x), y)
            self.answered("open " + name, lambda: not any(r[0] == name and r[3] for r in self.kiosk.cells()))
            time.sleep(0.3)
        return self.kiosk.cells()

    def expander_x(self, name, x):
        """A folder opens from the arrow in the indentation left of its row."""
        for row in self.kiosk.cells():
            if row[0] == name:
                return max(row[4] - 10, 1)
        return x

    def tap_row(self, name, then=None):
        for row, x, y, _, _ in self.kiosk.cells():
            if row == name:
                self.tap_at(x, y)
                return self.answered("row " + name, then or (lambda: self.kiosk.control("管理")))
        return False

    def newspapers(self):
        self.category("报纸", "主页")
        for name, *_ in self.kiosk.cells():
            self.tap_row(name)
            time.sleep(1.0)

    def articles(self):
        self.category("文章", "文章")
        rows = self.open_folders()
        for name in [r[0] for r in rows if r[0].lower().endswith(".pdf")]:
            self.tap_row(name)  # the document loads on a worker thread
            time.sleep(1.0)

    def videos(self):
        self.category("影音", "影音")
        clips = [r[0] for r in self.open_folders() if "." in r[0]]
        for i, name in enumerate(clips):
            self.tap_row(name, then=lambda: self.kiosk.control("视频"))
            # One clip a round plays to its end (the demo clips are 5-8 s);
            # the others are skipped after a moment.
            time.sleep(9.0 if i == self.turn % max(len(clips), 1) else 2.0)
        if clips:
            self.full_view()

    def pictures(self):
        self.category("图片", "图片")
        albums = [r[0] for r in self.open_folders() if r[0] != "图片"]
        album = albums[self.turn % len(albums)] if albums else None
        if album:
            self.tap_row(album, then=lambda: self.kiosk.control("图片墙"))
            time.sleep(2.0)
        wall = self.kiosk.control("图片墙")
        if wall:
            x, y, w, h = self.kiosk.centre(wall)
            # Drag along the wall, as a finger does.
            drag([(x + w // 4 - step * w // 20, y + step * 3) for step in range(11)])
            self.answered("wall drag", lambda: self.kiosk.control("图片墙"))
            for button in ("4", "4", "5", "5"):  # zoom in and out again
                tap(x, y, button)
                time.sleep(0.2)
            self.tap_at(x, y)  # a tap on a picture brings it forward
            self.answered("wall tap", lambda: self.kiosk.control("图片墙"))
            time.sleep(1.0)
            self.full_view()

    def full_view(self):
        if self.tap("全屏", then=lambda: self.kiosk.control("退出全屏")):
            time.sleep(1.0)
            self.tap("退出全屏", then=lambda: self.kiosk.control("全屏"))

    def keypad(self, right_pin):
        self.tap("管理", then=lambda: self.kiosk.control("数字1"))
        for digit in "1357":
            self.tap("数字" + digit)
        self.tap("确定", then=lambda: self.kiosk.control("提示") or self.kiosk.control("密码错误，请重新输入。"))
        time.sleep(0.3)
        xdotool("key", "Return")  # the message
        wait_until(lambda: not self.kiosk.control("提示"), ANSWER_SECONDS)
        if not right_pin:
            xdotool("key", "Escape")
            if wait_until(lambda: not self.kiosk.control("数字1"), 2):
                return False
        for digit in PIN:
            self.tap("数字" + digit)
        self.tap("确定", then=lambda: self.kiosk.control("退出系统"))
        return True

    def console_upload(self, album):
        self.keypad(right_pin=True)
        self.tap("其他信息", "page tab")
        self.tap("选择图片目录", then=lambda: self.kiosk.find(PICKER_TITLE))
        xdotool("type", album)
        xdotool("key", "Return")
        self.answered("folder chosen", lambda: not self.kiosk.find(PICKER_TITLE))
        self.tap("开始上传", then=lambda: self.kiosk.control("提示"))
        time.sleep(0.5)
        xdotool("key", "Return")  # "上传完成"
        self.tap("关闭", then=lambda: not self.kiosk.control("退出系统"))

    PARTS = ("newspapers", "articles", "videos", "pictures", "keypad")

    def round(self, number, album, parts=PARTS):
        self.turn = number
        if number == 0 and album and parts == self.PARTS:
            self.console_upload(album)
        self.note(f"round {number}")
        for part in ("newspapers", "articles", "videos", "pictures"):
            if part in parts:
                getattr(self, part)()
        # The keypad let through to the console is closed again.
        if "keypad" in parts and self.keypad(right_pin=False):
            self.tap("关闭", then=lambda: not self.kiosk.control("退出系统"))


# ---------------------------------------------------------------- figures

def column(rows, key):
    return [r[key] for r in rows]


def judge(rows, warm_rounds, stalls, crashed):
    after = [r for r in rows if r["round"] >= warm_rounds] or rows
    quarter = max(1, len(after) // 4)
    first, last = after[:quarter], after[-quarter:]
    base = statistics.mean(column(first, "kiosk_rss_kb"))
    end = statistics.mean(column(last, "kiosk_rss_kb"))
    growth = (end - base) / base * 100 if base else 0.0
    helpers_base = statistics.mean(column(first, "helpers_rss_kb"))
    helpers_end = statistics.mean(column(last, "helpers_rss_kb"))
    helpers_growth = (helpers_end - helpers_base) / helpers_base * 100 if helpers_base else 0.0
    # "Flat": the last quarter's usual count (its median) stays within what
    # the first quarter after warm-up already reached. Descriptors, threads
    # and windows come and go while a round plays, so one high sample is
    # luck; a leak raises the usual count past the early peaks.
    def flat(key):
        peak, usual = max(column(first, key)), statistics.median(column(last, key))
        return f"{peak:g} / {usual:g}", usual <= peak

    fds, fds_ok = flat("fds")
    threads, threads_ok = flat("threads")
    windows, windows_ok = flat("x_windows")
    checks = [
        ("kiosk RSS growth after warm-up", f"{growth:+.1f} %", "<= +5 %", growth <= 5.0),
        ("web helpers RSS growth", f"{helpers_growth:+.1f} %", "(shown)", True),
        ("file descriptors first peak/last median", fds, "flat", fds_ok),
        ("threads first peak/last median", threads, "flat", threads_ok),
        ("X windows first peak/last median", windows, "flat", windows_ok),
        ("stalls (tap unanswered > 5 s)", str(len(stalls)), "0", not stalls),
        ("crashes", "1" if crashed else "0", "0", not crashed),
    ]
    return checks, base, end


def plot(rows, path, warm_seconds):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    t = [r["seconds"] / 60 for r in rows]
    fig, (top, bottom) = plt.subplots(2, 1, figsize=(11, 7), sharex=True)
    top.plot(t, [r["kiosk_rss_kb"] / 1024 for r in rows], label="kiosk RSS")
    top.plot(t, [r["helpers_rss_kb"] / 1024 for r in rows], label="web helpers RSS (sum)")
    top.set_ylabel("MB")
    top.set_ylim(bottom=0)
    top.legend(loc="lower right")
    bottom.plot(t, column(rows, "fds"), label="file descriptors")
    bottom.plot(t, column(rows, "threads"), label="threads")
    bottom.plot(t, column(rows, "x_windows"), label="X windows")
    bottom.set_ylabel("count")
    bottom.set_ylim(bottom=0)
    bottom.set_xlabel("minutes")
    bottom.legend(loc="lower right")
    for axis in (top, bottom):
        axis.axvspan(0, warm_seconds / 60, color="0.9")
        axis.grid(True, alpha=0.3)
    top.set_title("Soak run: memory, descriptors, threads and windows (grey: warm-up)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="program folder of the build (build/bin)")
    parser.add_argument("--out", required=True, help="folder for soak.csv, soak.png and the log")
    parser.add_argument("--rounds", type=int, default=8,
                        help="visitor rounds (default 8, about 20 minutes on a busy 2-core machine)")
    parser.add_argument("--interval", type=float, default=10.0, help="seconds between samples")
    parser.add_argument("--only", default=",".join(Visitor.PARTS),
                        help="the parts of a round to play, to find which one holds memory "
                             "(comma-separated, of: %s)" % ", ".join(Visitor.PARTS))
    args = parser.parse_args()
    parts = tuple(p for p in args.only.split(",") if p)
    unknown = set(parts) - set(Visitor.PARTS)
    if unknown:
        parser.error("unknown parts: " + ", ".join(sorted(unknown)))
    os.makedirs(args.out, exist_ok=True)
    log = open(os.path.join(args.out, "soak.log"), "w")

    folder = make_program_folder(args.bin)
    album = tempfile.mkdtemp(prefix="soak-album-")
    for i in range(3):
        run("convert", "-size", "640x480", f"plasma:fractal", "-seed", str(i), os.path.join(album, f"a{i}.jpg"))
    kiosk = Kiosk(folder)
    sampler = Sampler(kiosk, args.interval)
    sampler.start()
    visitor = Visitor(kiosk, log)
    warm_rounds = max(1, (args.rounds + 9) // 10)
    warm_seconds = 0.0
    crashed = False
    started = time.monotonic()
    for number in range(args.rounds):
        sampler.round = number
        if number == warm_rounds:
            warm_seconds = time.monotonic() - started
        round_started = time.monotonic()
        try:
            visitor.round(number, album, parts)
        except Exception:  # an accessibility call failing mid-round
            visitor.note(f"round {number}: {traceback.format_exc()}")
        if not kiosk.alive():
            crashed = True
            visitor.note(f"the kiosk ended during round {number} with {kiosk.process.returncode}")
            break
        print(f"round {number + 1}/{args.rounds}: {time.monotonic() - round_started:.0f} s, "
              f"{len(visitor.stalls)} stalls so far", flush=True)
    sampler.done.set()
    sampler.join()
    if kiosk.alive():
        sampler.sample()
    kiosk.stop()

    rows = sampler.rows
    with open(os.path.join(args.out, "soak.csv"), "w", newline="") as f:
        writer = csv.DictWriter(f, fieldnames=Sampler.FIELDS)
        writer.writeheader()
        writer.writerows(rows)
    if len(rows) < 4:
        print("soak: too few samples for figures", file=sys.stderr)
        return 1
    plot(rows, os.path.join(args.out, "soak.png"), warm_seconds)
    checks, base, end = judge(rows, warm_rounds, visitor.stalls, crashed)

    minutes = (time.monotonic() - started) / 60
    print(f"\nSoak: {args.rounds} rounds, {minutes:.1f} min, {visitor.taps} taps, {len(rows)} samples "
          f"every {args.interval:.0f} s; warm-up {warm_rounds} rounds")
    print(f"kiosk RSS {base / 1024:.0f} MB after warm-up, {end / 1024:.0f} MB at the end; "
          f"peak {max(column(rows, 'kiosk_rss_kb')) / 1024:.0f} MB; "
          f"web helpers peak {max(column(rows, 'helpers_rss_kb')) / 1024:.0f} MB in "
          f"{max(column(rows, 'helpers'))} processes; GPU memory: not visible (software rendering)")
    print(f"{'figure':34} {'measured':>14} {'goal':>10}  result")
    for name, value, goal, ok in checks:
        print(f"{name:34} {value:>14} {goal:>10}  {'ok' if ok else 'MISSED'}")
    for what, took in visitor.stalls:
        print(f"  stall: {what} ({took} s)")
    print(f"files: {args.out}/soak.csv, {args.out}/soak.png, {args.out}/soak.log")
    shutil.rmtree(album, ignore_errors=True)
    if all(ok for _, _, _, ok in checks):
        shutil.rmtree(folder, ignore_errors=True)
        return 0
    print(f"the program folder is kept for a look: {folder}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
