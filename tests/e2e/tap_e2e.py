"""The order in which the real kiosk answers a category tap, watched on the
screen: the tree's new rows are on the screen no later than the view's
change, and when the category's first step is slow (the first film's load,
the picture wall's making) they are on the screen while that step runs;
each category ends where it should."""
import os
import re
import shutil
import sys
import tempfile
import time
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
        before = [self.screen.grab(tree), self.screen.grab(view)]
        at = self.screen.press_release()
        at_epoch = time.time() - (time.monotonic() - at)
        # A loaded machine (the whole suite running) may take seconds to
        # settle; only the order is checked here, never the time.
        samples = []
        (t_tree, t_view), settled = watch(self.screen, [tree, view], at, playing=name == "影音", limit=20.0,
                                          samples=samples, before=before)
        # Each sample of the tree, on the same clock as the kiosk's trace.
        tree_seen = [(at_epoch + t, differs[0]) for t, differs in samples]
        return t_tree, t_view, settled, tree_seen

    def tree_while_held(self, tree_seen):
        """The tree's samples taken after the kiosk pushed its picture to
        the screen and before the command let the interface go: whether
        each showed the tree changed."""
        began, held = self.last_command()
        with open(self.kiosk.log.name, encoding="utf-8", errors="replace") as f:
            text = f.read()
        pushed = [int(ms) / 1000.0 for ms in re.findall(r"tap trace: window on the screen at (\d+)", text)]
        pushed = [p for p in pushed if began <= p <= began + held]
        self.assertTrue(pushed, "the window was pushed to the screen before the slow step")
        # The trace's times are whole milliseconds, cut off.
        return [changed for t, changed in tree_seen if pushed[0] + 0.001 <= t <= began + held]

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
                t_tree, t_view, settled, tree_seen = self.tap_and_watch(name)
                self.assertIsNotNone(t_tree, "the tree shows the category's rows")
                self.assertIsNotNone(t_view, "the view changes")
                # One repaint reaches the server as several rectangles, and a
                # sample may fall between them.
                self.assertLessEqual(t_tree, t_view + 0.1, "the tree's rows come no later than the view's change")
                _, held = self.last_command()
                if name in ("图片", "影音"):
                    self.assertGreater(held, 0.05, "the first step of %s is slow on its first tap" % name)
                    # A starved watcher may take no sample while the step
                    # runs; every sample it did take must show the tree.
                    seen = self.tree_while_held(tree_seen)
                    self.assertNotIn(False, seen, "the tree is on the screen while the slow step runs")
                    if not seen:
                        print("%s: no sample of the screen fell within the slow step" % name)
                self.assertIsNotNone(settled, ends)
                self.assertTrue(self.kiosk.alive())


if __name__ == "__main__":
    unittest.main(verbosity=2)
