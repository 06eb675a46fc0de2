"""The order in which the real kiosk answers a category tap, watched on the
screen: the tree's new rows are on the screen no later than the view's
change, also on the taps whose first step is slow (the first film's load,
the picture wall's making), and each category ends where it should."""
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import Kiosk, copy_program, run, write_pin  # noqa: E402
from screen_watch import Screen, watch  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]


class TapOrderTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="folivar-tap-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        copy_program(self.folder, BIN)
        run(os.path.join(BIN, "folivar-demo"), self.folder, timeout=300, check=True,
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        write_pin(self.folder)
        # The kiosk logs when each category command began and how long it
        # held the interface thread.
        self.kiosk = Kiosk(self.folder, env={"FOLIVAR_TAP_TRACE": "1"})
        self.addCleanup(self.kiosk.stop)
        self.screen = Screen(os.environ["DISPLAY"])

    def tap_and_watch(self, name):
        x, y = Kiosk.centre(self.kiosk.find(name, "push button"))[:2]
        tree = Kiosk.extents(self.kiosk.find("内容目录"))
        view = (tree[0] + tree[2] + 20, 130, 1900 - (tree[0] + tree[2] + 20), 700)
        self.screen.move(x, y)
        at = self.screen.press_release()
        # A loaded machine (the whole suite running) may take seconds to
        # settle; only the order is checked here, never the time.
        (t_tree, t_view), settled = watch(self.screen, [tree, view], at, playing=name == "影音", limit=20.0)
        return t_tree, t_view, settled

    def last_command(self):
        """When the last category command began (seconds since the epoch)
        and how long it held the interface thread (seconds)."""
        with open(self.kiosk.log.name, encoding="utf-8", errors="replace") as f:
            text = f.read()
        began = re.findall(r"tap trace: category \d+ at (\d+)", text)
        held = re.findall(r"tap trace: event loop again after ([\d.]+) ms", text)
        self.assertTrue(began and held, "the kiosk traced the command")
        return int(began[-1]) / 1000.0, float(held[-1]) / 1000.0

    def test_the_tree_answers_first_in_every_category(self):
        # The first round holds the slow first steps: the first film's
        # pipeline and the wall's engine are made on that tap.
        for name, ends in (("图片", "the album on the wall"), ("影音", "the first film plays"),
                           ("文章", "the first article shown"), ("报纸", "the home page shown")):
            with self.subTest(category=name):
                t_tree, t_view, settled = self.tap_and_watch(name)
                self.assertIsNotNone(t_tree, "the tree shows the category's rows")
                self.assertIsNotNone(t_view, "the view changes")
                # One repaint reaches the server as several rectangles, and a
                # sample may fall between them.
                self.assertLessEqual(t_tree, t_view + 0.1, "the tree's rows come no later than the view's change")
                _, held = self.last_command()
                if name in ("图片", "影音"):
                    self.assertGreater(held, 0.05, "the first step of %s is slow on its first tap" % name)
                self.assertIsNotNone(settled, ends)
                self.assertTrue(self.kiosk.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
