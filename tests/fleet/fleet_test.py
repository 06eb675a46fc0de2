"""The fleet page made by the real folivar-fleet from a folder of status
files (fresh, stale, failing, malformed, one with markup in its texts),
checked as HTML and rendered by a real browser (Debian's headless
Chromium), whose screenshot must show the rows in trouble-first order with
the not-reporting row red and the malformed file listed."""
import datetime
import html.parser
import json
import os
import shutil
import subprocess
import tempfile
import unittest

FLEET = os.environ["FOLIVAR_FLEET"]
SHOTS = os.environ.get("FOLIVAR_SHOT_DIR")
VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}
# The status cell's colours, top to bottom as the page must sort them.
STATE_COLOURS = [("unreadable", (0x5E, 0x35, 0xB1)), ("not-reporting", (0xC6, 0x28, 0x28)),
                 ("failing", (0xE0, 0x8A, 0x00)), ("ok", (0x2E, 0x7D, 0x32))]


def iso(minutes_ago):
    t = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=minutes_ago)
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


def status(host, success=None, failure=None, reason="", **extra):
    data = {"host": host, "version": "1.0", "generation": 7, "generation_time": iso(600),
            "last_success": iso(success) if success is not None else "",
            "last_failure": iso(failure) if failure is not None else "",
            "last_failure_reason": reason, "files_changed": 0, "bytes_changed": 0}
    data.update(extra)
    return json.dumps(data, ensure_ascii=False, indent=2)


class Structure(html.parser.HTMLParser):
    """Every element closed, in order; the rows' classes and texts."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.rows, self.scripts = [], [], [], 0
        self.in_row = False

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.scripts += 1
        if tag == "tr" and self.stack and self.stack[-1] == "tbody":
            self.rows.append([dict(attrs).get("class"), ""])
            self.in_row = True
        if tag not in VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else "nothing"))
            return
        self.stack.pop()
        if tag == "tr":
            self.in_row = False

    def handle_data(self, data):
        if self.in_row:
            self.rows[-1][1] += data


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=120, **kw)


def pixels(png, width, height):
    out = run("convert", png, "-depth", "8", "txt:-").stdout
    grid = {}
    for line in out.splitlines()[1:]:
        pos, rest = line.split(":", 1)
        x, y = map(int, pos.split(","))
        grid[(x, y)] = tuple(int(float(v)) for v in rest.split("(")[1].split(")")[0].split(",")[:3])
    return grid


class FleetTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="folivar-fleet-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.status = os.path.join(self.dir, "status")
        self.out = os.path.join(self.dir, "www")
        os.makedirs(self.status)
        files = {
            # Reported two minutes ago, all well, with a week of reading.
            "reading-room-1.json": status("reading-room-1", success=2, video_decode_path="va (hardware)",
                                          reading_days=[{"day": "2026-03-0%d" % d, "openings": 10 * d,
                                                         "seconds": 600 * d} for d in range(1, 8)]),
            # Its last report says all is well, but it is two hours old.
            "reading-room-2.json": status("reading-room-2", success=120),
            # Reports on time, but its last sync failed after the last success.
            "reading-room-3.json": status("reading-room-3", success=200, failure=3,
                                          reason="rsync failed with status 10: <connection refused>"),
            # Half a file: the station or the copy broke it.
            "broken.json": '{"host": "broken", "last_success": "20',
            # Markup in what a station sends is shown, never run.
            "evil.json": status("<script>alert(1)</script>", success=1, reason="<b>x</b>"),
            "notes.txt": "not a status file",
        }
        for name, text in files.items():
            with open(os.path.join(self.status, name), "w") as f:
                f.write(text)
        result = run(FLEET, "--period", "15", self.status, self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(self.out, "index.html"), encoding="utf-8") as f:
            self.page = f.read()

    def test_page_is_valid_html_sorted_by_trouble(self):
        self.assertTrue(os.path.isfile(os.path.join(self.out, "fleet.css")))
        parsed = Structure()
        parsed.feed(self.page)
        parsed.close()
        self.assertEqual(parsed.errors, [])
        self.assertEqual(parsed.stack, [], "every element closed")
        self.assertEqual(parsed.scripts, 0, "no script, not even a station's")
        self.assertNotIn("http", self.page.replace("http://", ""), "no outside fonts or files")
        classes = [cls for cls, _ in parsed.rows]
        self.assertEqual(classes, ["unreadable", "not-reporting", "failing", "ok", "ok"])
        texts = [text for _, text in parsed.rows]
        self.assertIn("broken", texts[0])
        self.assertIn("无法读取", texts[0])
        self.assertIn("reading-room-2", texts[1])
        self.assertIn("未报告", texts[1])
        self.assertIn("reading-room-3", texts[2])
        self.assertIn("rsync failed with status 10: <connection refused>", texts[2])
        self.assertIn("<script>alert(1)</script>", texts[3], "shown as text")
        self.assertIn("reading-room-1", texts[4])
        self.assertIn("va (hardware)", texts[4])
        self.assertIn("280 次", texts[4], "the reading totals of the reported days")
        self.assertNotIn("notes", self.page)

    def test_browser_shows_the_not_reporting_row_red(self):
        shot = os.path.join(SHOTS or self.dir, "fleet-page.png")
        width, height = 1400, 900
        result = run("chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                     "--window-size=%d,%d" % (width, height), "--screenshot=" + shot,
                     "file://" + os.path.join(self.out, "index.html"))
        self.assertTrue(os.path.isfile(shot), result.stderr[-2000:])
        grid = pixels(shot, width, height)
        # Down the status column: the runs of each state colour, in order.
        column = 60
        seen = []
        for y in range(height):
            colour = grid.get((column, y))
            for name, target in STATE_COLOURS:
                if colour and all(abs(a - b) <= 6 for a, b in zip(colour, target)):
                    if not seen or seen[-1] != name:
                        seen.append(name)
        self.assertEqual(seen, ["unreadable", "not-reporting", "failing", "ok"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
