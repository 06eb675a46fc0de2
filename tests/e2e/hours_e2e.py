"""The real kiosk under X keeps to the opening hours in set.ini: when the
hours say closed the whole screen goes black, a touch shows the home page
with the hours, and when the hours say open again the home page comes back.
The hours are changed in the file while the kiosk runs (the kiosk reads
them afresh at every check), so the test does not wait for a clock."""
import datetime
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import Kiosk, make_program_folder, run, screenshot, tap, wait_until, write_storage, \
    write_text  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
SHOTS = os.environ.get("FOLIVAR_SHOT_DIR")
HOME = (0x1F, 0x7A, 0x4D)
HOME_PAGE = "<html><body style='margin:0;background:#1f7a4d'><h1 style='color:#fff'>阅览室</h1></body></html>"
NOTICE = (0x23, 0x5B, 0x64)  # the notice's teal, nearly opaque
DAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")


# Where the viewer is on a 1920x1080 screen (the header above is teal too).
VIEW = (400, 130, 1890, 930)


def pixels(path, area=None):
    """Every 10th pixel of a screenshot as (r, g, b), in `area` (left, top,
    right, bottom) when given."""
    out = run("convert", path, "-sample", "192x108!", "-depth", "8", "txt:-", check=True).stdout
    found = []
    for line in out.splitlines()[1:]:
        x, y = (int(v) * 10 for v in line.split(":")[0].split(","))
        if area and not (area[0] <= x < area[2] and area[1] <= y < area[3]):
            continue
        rgb = line.split("(")[1].split(")")[0].split(",")[:3]
        found.append(tuple(int(float(v)) for v in rgb))
    return found


def near(colour, target, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


class HoursTest(unittest.TestCase):
    def setUp(self):
        self.folder = make_program_folder(BIN, tempfile.mkdtemp(prefix="folivar-hours-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        write_storage(self.folder, home_page=HOME_PAGE)
        self.set_ini = os.path.join(self.folder, "Storage", "set.ini")
        self.kiosk = Kiosk(self.folder, controls=False, env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": None})
        self.addCleanup(self.kiosk.stop)

    def look(self, name, area=None):
        """The screen now, kept as hours-<name>.png (the last look of each step)."""
        return pixels(screenshot(os.path.join(SHOTS or self.folder, "hours-%s.png" % name)), area)

    def write_hours(self, today):
        weekday = DAYS[datetime.datetime.now().weekday()]
        lines = ["%s=%s" % (day, today if day == weekday else "09:00-17:00") for day in DAYS]
        write_text(self.set_ini, "[UNNET]\nUNNET=1\n[Hours]\n" + "\n".join(lines) + "\n")

    def test_screen_goes_black_shows_the_hours_on_a_touch_and_comes_back(self):
        self.assertTrue(wait_until(lambda: any(near(p, HOME) for p in self.look("open")), 60), "the home page shows")

        self.write_hours("closed")
        self.assertTrue(wait_until(lambda: all(p == (0, 0, 0) for p in self.look("closed")), 20),
                        "the whole screen goes black while closed")

        tap(960, 540)
        self.assertTrue(wait_until(lambda: (lambda shot: any(near(p, NOTICE, 12) for p in shot)
                                            and any(near(p, HOME) for p in shot))(self.look("touched", VIEW)), 20),
                        "a touch shows the home page with the notice")

        self.write_hours("00:00-24:00")
        self.assertTrue(wait_until(lambda: (lambda shot: not any(near(p, NOTICE, 12) for p in shot)
                                            and any(near(p, HOME) for p in shot))(self.look("reopened", VIEW)), 20),
                        "open again: the home page without the notice")
        self.assertTrue(self.kiosk.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
