"""A drag over the picture wall of the real kiosk moves the wall as far as
the wall's rule says: 0.2 / 0.009 units along the wall for every pixel the
finger moved, whatever the number of motion events X delivers and however
long the frames take.

The finger is X pointer input from xdotool (Xvfb has no touch device, so
real touches are checked in-process by the viewers' and the wall's touch
tests). Where the wall stands is read from screenshots, as a visitor sees
it: every column of the album has its own colour, so a picture on screen
names its column, and the distance of two columns on screen gives the
scale of the view."""
import collections
import colorsys
import functools
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import SLOW, Kiosk, make_program_folder, run, screenshot, wait_until, xdotool  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
SHOTS = os.environ.get("FOLIVAR_SHOT_DIR")

COLUMNS = 30  # two pictures a column
PITCH = 1200  # units from one column to the next
HUES = 30  # column c has hue step (c * 11) % 30; 11 * 11 = 1 (mod 30) undoes it
# Units along the wall per pixel of the finger, in the engine's arithmetic.
GAIN = 0.2 / struct.unpack("f", struct.pack("f", 0.009))[0]


def column_hue_step(column):
    return (column * 11) % HUES


def write_album(folder):
    os.makedirs(folder)
    for i in range(COLUMNS * 2):
        hue = column_hue_step(i // 2) / HUES
        r, g, b = (int(round(c * 255)) for c in colorsys.hsv_to_rgb(hue, 1.0, 1.0))
        run("convert", "-size", "400x300", "xc:rgb(%d,%d,%d)" % (r, g, b), os.path.join(folder, "p%03d.png" % i),
            check=True)


@functools.lru_cache(maxsize=None)
def column_of(r, g, b):
    """The column whose colour this pixel shows, or None."""
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    if s < 0.6 or v < 0.5:
        return None
    step = h * HUES
    nearest = round(step)
    if abs(step - nearest) > 0.3:
        return None
    return (nearest % HUES) * 11 % HUES


def read_rows(path, area, every=8):
    """Every `every`-th row of pixels of the screenshot inside area = (x, y,
    w, h), each as bytes r, g, b, r, g, b, ..."""
    x, y, w, h = area
    raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-sample",
                          "%dx%d!" % (w, h // every), "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [raw[r * w * 3:(r + 1) * w * 3] for r in range(len(raw) // (w * 3))]


def runs_on(row):
    """(column, centre) of each whole picture crossed by one row of pixels;
    pictures cut by the wall's edges do not count."""
    width = len(row) // 3
    found, start, current = [], 0, None
    for i in range(width + 1):
        c = column_of(row[3 * i], row[3 * i + 1], row[3 * i + 2]) if i < width else None
        if c != current:
            if current is not None and start > 0 and i < width and i - start >= 20:
                found.append((current, (start + i - 1) / 2))
            start, current = i, c
    return found


def wall_position(path, wall):
    """Where the wall's camera looks along the wall, in units, read from a
    screenshot: None when fewer than two whole pictures show."""
    x, y, w, h = wall
    # The picture rows are many scanlines tall: the pattern most rows show
    # is the pictures', not an edge's or a passing frame's.
    patterns = collections.Counter(tuple(runs_on(row)) for row in read_rows(path, wall))
    patterns.pop((), None)
    if not patterns:
        return None
    best = max(patterns.items(), key=lambda item: (item[1], len(item[0])))[0]
    if len(best) < 2:
        return None
    (c0, s0), (c1, s1) = best[0], best[-1]
    if c1 == c0:
        return None
    pixels_per_unit = (s1 - s0) / ((c1 - c0) * PITCH)
    if pixels_per_unit <= 0:
        return None
    centre = (w - 1) / 2
    return c0 * PITCH + (centre - s0) / pixels_per_unit


class WallDragTest(unittest.TestCase):
    def setUp(self):
        self.folder = make_program_folder(BIN, tempfile.mkdtemp(prefix="folivar-drag-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        write_album(os.path.join(self.folder, "Storage", "Picture", "Colours"))
        self.kiosk = Kiosk(self.folder, log=os.environ.get("KIOSK_LOG"))
        self.addCleanup(self.kiosk.stop)
        self.shot = os.path.join(self.folder, "shot.png")

    def settled_position(self, wall, seconds=60):
        """The wall's position once the camera has come to rest."""
        readings = []

        def still():
            screenshot(self.shot)
            readings.append(wall_position(self.shot, wall))
            last = readings[-3:]
            return len(last) == 3 and None not in last and max(last) - min(last) < 1.0 and last[-1]

        found = wait_until(still, seconds, step=0.2)
        self.assertTrue(found, "the wall did not come to rest: %s" % readings[-5:])
        return readings[-1]

    def drag(self, wall, pixels, steps):
        """A finger put down in the middle row of the wall (the gap between
        its two rows of pictures, where a press picks no picture), moved
        `pixels` to the left (to the right when negative) in `steps` motion
        events about a finger's pace apart, and lifted."""
        x, y, w, h = wall
        start_x, mid_y = x + w // 2 + pixels // 2, y + h // 2
        args = ["mousemove", start_x, mid_y, "mousedown", 1]
        for s in range(1, steps + 1):
            args += ["sleep", "0.016", "mousemove", start_x - round(pixels * s / steps), mid_y]
        xdotool(*args, "mouseup", 1)

    def check_drags(self, wall, drags, units_per_pixel):
        position = self.settled_position(wall)
        for pixels, steps in drags:
            with self.subTest(pixels=pixels, steps=steps, wall=wall):
                self.drag(wall, pixels, steps)
                after = self.settled_position(wall)
                moved, position = after - position, after
                expected = pixels * units_per_pixel
                self.assertAlmostEqual(moved, expected, delta=abs(expected) * 0.05,
                                       msg="moved %.0f units, the rule says %.0f (%.0f %%)"
                                       % (moved, expected, 100 * moved / expected))

    def test_a_drag_moves_the_wall_as_far_as_the_finger_went(self):
        kiosk = self.kiosk
        kiosk.click("图片")
        surface = wait_until(lambda: kiosk.find("图片墙"), 15)
        self.assertTrue(surface, "the wall is on screen")
        normal = Kiosk.extents(surface)
        position = self.settled_position(normal, 60)
        self.assertAlmostEqual(position, (COLUMNS - 1) * PITCH / 2, delta=PITCH / 20, msg="the wall opens at its middle")
        if SHOTS:
            shutil.copy(self.shot, os.path.join(SHOTS, "wall_drag_before.png"))

        # Pixels the finger moves (to the left when positive), motion events;
        # to and fro, so the wall's ends are never reached.
        self.check_drags(normal, [(40, 1), (-40, 8), (40, 50), (200, 1), (-200, 8), (200, 50), (-600, 1), (600, 8),
                                  (-600, 50)], GAIN)
        if SHOTS:
            shutil.copy(self.shot, os.path.join(SHOTS, "wall_drag_after.png"))

        # The enlarged view shows the wall's normal frame stretched over the
        # larger window; a finger's pixel is worth that much less, so the
        # pictures still keep pace with the finger on the screen.
        kiosk.click("全屏")
        enlarged = wait_until(lambda: kiosk.find("图片墙") and Kiosk.extents(kiosk.find("图片墙")) != normal
                              and Kiosk.extents(kiosk.find("图片墙")), 15)
        self.assertTrue(enlarged, "the wall fills the screen")
        self.check_drags(enlarged, [(40, 50), (-200, 8), (600, 1)], GAIN * normal[2] / enlarged[2])


if __name__ == "__main__":
    from kiosk_driver import accessibility_bus
    with accessibility_bus():
        result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
