"""End-to-end tests of the real kiosk program under X: real key presses,
clicks and close requests, with the window tree read through the
accessibility bus as a screen reader reads it."""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import Kiosk, accessibility_bus, make_program_folder as make_folder, run, stop_process, \
    wait_until, write_text, xdotool  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
SEND_CLOSE = os.environ["FOLIVAR_SEND_CLOSE"]
AR_APP = os.environ["FOLIVAR_AR_APP"]


def make_program_folder():
    """A program folder of its own: the executable, its libraries, the Flash
    runtime and a small Storage tree."""
    return make_folder(BIN, tempfile.mkdtemp(prefix="folivar-e2e-"))


def stacking_order(*titles):
    """The given top-level windows from bottom to top."""
    out = run("xwininfo", "-root", "-children").stdout
    order = []
    for line in out.splitlines():
        for title in titles:
            if f'"{title}"' in line and title not in order:
                order.append(title)
    # xwininfo lists the children from the top of the stack down.
    return list(reversed(order))


class XGrabProbe:
    """Asks the X server for the secondary button on the root window, as
    another program would; refused while the kiosk's mouse hook holds it."""

    def __init__(self):
        self.x = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.errors = 0
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

        def on_error(_display, _event):
            self.errors += 1
            return 0

        self.handler = handler_type(on_error)
        self.x.XSetErrorHandler(self.handler)

    def secondary_button_free(self):
        display = self.x.XOpenDisplay(None)
        root = self.x.XDefaultRootWindow(display)
        self.errors = 0
        button3, any_modifier = 3, 1 << 15
        self.x.XGrabButton(ctypes.c_void_p(display), button3, any_modifier, ctypes.c_ulong(root), 0,
                           4 | 8, 1, 1, ctypes.c_ulong(0), ctypes.c_ulong(0))
        self.x.XSync(ctypes.c_void_p(display), 0)
        free = self.errors == 0
        self.x.XCloseDisplay(ctypes.c_void_p(display))
        return free


class KioskTest(unittest.TestCase):
    def setUp(self):
        # A desktop task bar, and the AR program's window below it, so the
        # stacking can be read before and after the kiosk.
        # Cleanups run even when setUp fails half-way (tearDown does not): a
        # helper left running would hold the test's output open.
        self.dock = subprocess.Popen([AR_APP, "--dock"])
        self.addCleanup(stop_process, self.dock)
        self.ar = subprocess.Popen([AR_APP, "--title", "another program"])
        self.addCleanup(stop_process, self.ar)
        wait_until(lambda: xdotool("search", "--name", "^dock$") and xdotool("search", "--name", "^another program$"))
        self.folder = make_program_folder()
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.kiosk = Kiosk(self.folder)

    def tearDown(self):
        self.kiosk.stop()

    def test_escape_and_close_requests_leave_the_kiosk_running(self):
        xdotool("mousemove", 900, 500, "click", 1)
        xdotool("key", "Escape")
        xdotool("key", "alt+F4")
        result = run(SEND_CLOSE, self.kiosk.window, "1500")
        self.assertEqual(result.stdout.strip(), "still there")
        time.sleep(1)
        self.assertTrue(self.kiosk.alive())
        self.assertEqual(self.kiosk.geometry(), (0, 0, 1920, 1080))
        self.assertTrue(self.kiosk.find("管理"), "the kiosk is still on screen")

    def test_the_window_cannot_be_moved(self):
        xdotool("windowmove", self.kiosk.window, 300, 200)
        # Back within about a second.
        wait_until(lambda: self.kiosk.geometry()[:2] == (0, 0), 1.5)
        self.assertEqual(self.kiosk.geometry()[:2], (0, 0))

    def test_exit_through_password_and_console(self):
        self.assertEqual(stacking_order("dock", "Folivar")[0], "dock", "the kiosk covers the task bar")
        probe = XGrabProbe()
        self.assertFalse(probe.secondary_button_free(), "the mouse hook holds the secondary button")
        self.kiosk.enter_console()
        self.kiosk.click("退出系统")
        self.assertTrue(wait_until(lambda: self.kiosk.process.poll() is not None, 20), "the kiosk ended")
        self.assertEqual(self.kiosk.process.returncode, 0)
        self.assertTrue(probe.secondary_button_free(), "the hook is given back")
        self.assertEqual(stacking_order("dock", "another program")[-1], "dock", "the task bar is on top again")

    def test_the_console_adds_a_newspaper_and_uploads_an_album(self):
        album = tempfile.mkdtemp(prefix="album-")
        for i in range(2):
            run("convert", "-size", "320x240", "gradient:#8ab-#345", os.path.join(album, f"p{i}.jpg"))
        self.kiosk.enter_console()
        self.kiosk.click("报纸名称", None)
        xdotool("type", "Library News")
        self.kiosk.click("报纸URL", None)
        xdotool("type", "http://news.example/")
        self.kiosk.click("添加")
        xdotool("key", "Return")  # the confirmation
        self.kiosk.click("其他信息", "page tab")
        self.kiosk.choose_folder("选择图片目录", album)
        self.kiosk.click("开始上传")
        self.assertTrue(wait_until(lambda: self.kiosk.find("上传完成"), 30), "the upload is done")
        xdotool("key", "Return")
        self.kiosk.click("关闭")
        self.kiosk.click("报纸")
        self.assertTrue(wait_until(lambda: self.kiosk.find("Library News"), 10))
        self.kiosk.click("图片")
        self.assertTrue(wait_until(lambda: self.kiosk.find(os.path.basename(album)), 10))
        copied = os.path.join(self.folder, "Storage", "Picture", os.path.basename(album))
        self.assertEqual(sorted(os.listdir(copied)), ["p0.jpg", "p1.jpg"])
        shutil.rmtree(album, ignore_errors=True)

    def test_the_keypad_goes_away_with_its_cancel_key(self):
        self.kiosk.click("管理")
        self.assertTrue(wait_until(lambda: self.kiosk.find("请输入密码"), 10))
        self.kiosk.click("取消")
        self.assertTrue(wait_until(lambda: self.kiosk.find("请输入密码") is None, 10),
                        "the keypad has an on-screen way back")
        self.assertIsNone(self.kiosk.find("退出系统"))
        # The kiosk answers taps again.
        self.kiosk.click("管理")
        self.assertTrue(wait_until(lambda: self.kiosk.find("请输入密码"), 10))
        self.kiosk.click("取消")

    def test_tree_rows_keep_their_places_after_full_view(self):
        def extents(name):
            row = self.kiosk.find(name)
            if row is None:
                return None
            e = Kiosk.extents(row)
            return e if e[2] > 0 and e[3] > 0 else None

        before = wait_until(lambda: extents("Daily"), 15)
        self.assertIsNotNone(before, "the newspaper row is on the accessibility bus")
        for _ in range(2):
            self.kiosk.click("全屏")
            self.assertTrue(wait_until(lambda: self.kiosk.find("退出全屏"), 10))
            self.kiosk.click("退出全屏")
            self.assertTrue(wait_until(lambda: self.kiosk.find("全屏"), 10))
            self.assertEqual(wait_until(lambda: extents("Daily") == before, 10) and extents("Daily"), before,
                             "the row's place after full view")
            self.assertIsNotNone(extents("主页"))

    def test_full_view_can_be_left_while_sound_clips_follow_each_other(self):
        # Two sound clips of the demo content: each shows a title card over
        # the video area, in full view over the whole screen.
        demo = tempfile.mkdtemp(prefix="folivar-demo-")
        run(os.path.join(BIN, "folivar-demo"), demo, timeout=300, check=True)
        music = os.path.join(demo, "Storage", "Vedio", "音乐")
        sounds = os.path.join(self.folder, "Storage", "Vedio", "Sounds")
        os.makedirs(sounds)
        shutil.copy(os.path.join(music, "午后时光.wma"), os.path.join(sounds, "a.wma"))
        shutil.copy(os.path.join(music, "清晨小调.mp3"), os.path.join(sounds, "b.mp3"))
        shutil.rmtree(demo, ignore_errors=True)

        self.kiosk.click("影音")
        self.kiosk.click("a.wma", "table cell")
        self.kiosk.click("全屏")
        self.assertTrue(wait_until(lambda: self.kiosk.find("退出全屏"), 10))
        # The first clip ends and the next one's card comes up in full view.
        self.assertTrue(wait_until(lambda: self.kiosk.find("b.mp3", "filler"), 30), "the next clip plays")
        self.kiosk.click("退出全屏")
        self.assertTrue(wait_until(lambda: self.kiosk.find("全屏"), 10), "full view is left by its button")
        tree = self.kiosk.find("内容目录")
        self.assertGreater(Kiosk.extents(tree)[2], 0, "the tree shows again")
        x, y, w, h = Kiosk.extents(self.kiosk.find("b.mp3", "table cell"))
        tx, ty, tw, th = Kiosk.extents(tree)
        self.assertTrue(w > 0 and h > 0 and tx <= x < tx + tw and ty <= y < ty + th, (x, y, w, h))

    def test_the_question_before_the_return_is_read_on_the_accessibility_bus(self):
        # The shortest settings staff can give: a minute without a touch,
        # then 20 seconds of question.
        self.kiosk.stop()
        write_text(os.path.join(self.folder, "Storage", "set.ini"),
                   "[UNNET]\nUNNET=1\n[Idle]\nMinutes=1\nWarnSeconds=5\n")
        self.kiosk = Kiosk(self.folder)
        self.kiosk.click("文章")
        question = wait_until(lambda: self.kiosk.find("还在阅读吗？"), 100)
        self.assertTrue(question, "no question after a minute without a touch")
        button = self.kiosk.find("继续阅读", "push button")
        self.assertTrue(button, "the question's button is not on the bus")
        _, _, _, height = Kiosk.extents(button)
        self.assertGreaterEqual(height, 60)
        self.kiosk.tap(button)
        self.assertTrue(wait_until(lambda: self.kiosk.find("还在阅读吗？") is None, 5), "the question stays")

    def test_a_wrong_password_keeps_the_console_shut(self):
        self.kiosk.click("管理")
        for digit in "1111":
            self.kiosk.click("数字" + digit)
        self.kiosk.click("确定")
        self.assertTrue(wait_until(lambda: self.kiosk.find("密码错误，请重新输入。"), 10)
                        or wait_until(lambda: self.kiosk.find("提示"), 5))
        self.assertIsNone(self.kiosk.find("退出系统"))
        self.assertTrue(self.kiosk.alive())


class BrokenStorageTest(unittest.TestCase):
    """The real kiosk started on a Storage tree with its settings files
    replaced by a folder and a pipe, a pipe among the videos, and hidden
    temporaries a killed upload and a killed settings write left behind."""

    def setUp(self):
        self.folder = make_program_folder()
        storage = os.path.join(self.folder, "Storage")
        os.remove(os.path.join(storage, "set.ini"))
        os.mkdir(os.path.join(storage, "set.ini"))
        os.remove(os.path.join(storage, "Paper", "paper.ini"))
        os.mkfifo(os.path.join(storage, "Paper", "paper.ini"))
        os.makedirs(os.path.join(storage, "Vedio", "Trip"))
        os.mkfifo(os.path.join(storage, "Vedio", "Trip", "0 pipe.avi"))
        with open(os.path.join(storage, "Vedio", "Trip", "clip.avi"), "wb") as f:
            f.write(b"RIFF" + bytes(60))
        self.stale = [os.path.join(storage, ".set.ini.tmp-Ab12Cd"),
                      os.path.join(storage, "Vedio", "Trip", ".big.avi.copy-x9Y8z7")]
        for path in self.stale:
            with open(path, "wb") as f:
                f.write(b"half")
        self.kiosk = None

    def tearDown(self):
        if self.kiosk:
            self.kiosk.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def listing(self):
        out = {}
        for root, dirs, files in os.walk(os.path.join(self.folder, "Storage")):
            for name in dirs + files:
                path = os.path.join(root, name)
                st = os.lstat(path)
                # A folder's time changes when a stale temporary goes from it.
                changed = 0 if os.path.isdir(path) else st.st_mtime_ns
                out[os.path.relpath(path, self.folder)] = (st.st_mode, 0 if os.path.isdir(path) else st.st_size,
                                                           changed)
        return out

    def test_the_kiosk_starts_and_answers_and_clears_what_a_kill_left(self):
        before = {k: v for k, v in self.listing().items()
                  if os.path.join(self.folder, k) not in self.stale}
        kiosk = self.kiosk = Kiosk(self.folder)
        for path in self.stale:
            self.assertFalse(os.path.exists(path), path)
        for category in ("影音", "报纸", "文章", "影音"):
            kiosk.click(category)
            # The window answers the next tap: a category button shows.
            self.assertTrue(wait_until(lambda: kiosk.find("图片"), 5), "no answer after " + category)
            self.assertTrue(kiosk.alive())
        self.assertEqual(self.listing(), before, "Storage is as it was")


if __name__ == "__main__":
    with accessibility_bus():
        result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
