"""The real kiosk through a content switch: the station's Storage leads to
the generation folders of folivar-sync; after a sync that brings a new
album, the album is in the tree at the next tap on the pictures category."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The kiosk driver of the end-to-end tests; these two programs are not
# needed here.
os.environ.setdefault("FOLIVAR_SEND_CLOSE", "")
os.environ.setdefault("FOLIVAR_AR_APP", "")
sys.path.insert(0, os.environ["FOLIVAR_E2E_DIR"])
import kiosk_e2e  # noqa: E402
from kiosk_e2e import Kiosk, run, wait_until, xdotool  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
SHOTS = os.environ.get("FOLIVAR_SYNC_SHOTS")


def picture(path, colours):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("convert", "-size", "640x480", f"gradient:{colours}", path)


class SyncedKiosk(Kiosk):
    """The kiosk started as the tests start it everywhere (as root here)."""

    def __init__(self, folder):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QTWEBENGINE_DISABLE_SANDBOX="1", LIBGL_ALWAYS_SOFTWARE="1",
                   FOLIVAR_SYNC_CONF=os.path.join(os.path.dirname(folder), "sync.conf"))
        self.log = open(os.path.join(folder, "folivar.log"), "w")
        self.process = subprocess.Popen([os.path.join(folder, "folivar"), "--allow-root"], cwd="/", env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        self.window = wait_until(self.main_window, 30)
        assert self.window, "the kiosk window did not appear"
        assert wait_until(lambda: self.find("管理"), 30), "the kiosk's controls are not on the accessibility bus"


class SyncSwitchTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="folivar-sync-e2e-")
        self.central = os.path.join(self.root, "central")
        self.state = os.path.join(self.root, "state")
        self.program = os.path.join(self.root, "program")
        home = os.path.join(self.central, "Paper", "Wendmark办公指南")
        os.makedirs(home)
        with open(os.path.join(home, "index.htm"), "w", encoding="utf-8") as f:
            f.write("<html><body><h1>欢迎</h1></body></html>")
        with open(os.path.join(self.central, "Paper", "paper.ini"), "w", encoding="utf-8") as f:
            f.write("[NewsPapers]\n")
        for i in range(3):
            picture(os.path.join(self.central, "Picture", "港口", f"{i}.jpg"), "#8ab-#345")
        self.conf = os.path.join(self.root, "sync.conf")
        with open(self.conf, "w", encoding="utf-8") as f:
            f.write(f"source = {self.central}\nhost = e2e\n")

        # The installed layout: the program folder's Storage leads to the
        # station's Storage link, which leads to a generation.
        os.makedirs(self.program)
        for name in ("folivar", "libkinemo.so.1", "libhookwell.so"):
            shutil.copy2(os.path.join(BIN, name), self.program)
        os.symlink(os.path.join(BIN, "ruffle"), os.path.join(self.program, "ruffle"))
        os.symlink(os.path.join(self.state, "Storage"), os.path.join(self.program, "Storage"))
        with open(os.path.join(self.program, "Password.dat"), "w", encoding="utf-8") as f:
            f.write("2468\n")
        self.sync()
        with open(os.path.join(self.state, "Storage", "set.ini"), "w", encoding="utf-8") as f:
            f.write("[UNNET]\nUNNET=1\n")
        self.kiosk = SyncedKiosk(self.program)

    def tearDown(self):
        self.kiosk.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def sync(self):
        result = subprocess.run([os.path.join(BIN, "folivar-sync"), "--config", self.conf, "--state", self.state],
                                capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.readlink(os.path.join(self.state, "Storage"))

    def shot(self, name):
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            run("import", "-window", "root", os.path.join(SHOTS, name))

    def test_a_new_album_appears_at_the_next_category_tap(self):
        self.kiosk.click("图片")
        self.assertTrue(wait_until(lambda: self.kiosk.find("港口"), 15), "the first album is listed")
        self.assertIsNone(self.kiosk.find("灯塔"))
        self.shot("before-sync.png")

        for i in range(4):
            picture(os.path.join(self.central, "Picture", "灯塔", f"{i}.jpg"), "#f4c27a-#7a3b12")
        self.assertEqual(self.sync(), "gen/2")
        # The tree shows what it read at the last tap until the next one.
        time.sleep(0.5)
        self.assertIsNone(self.kiosk.find("灯塔"))

        self.kiosk.click("报纸")
        self.kiosk.click("图片")
        self.assertTrue(wait_until(lambda: self.kiosk.find("灯塔"), 15), "the new album is listed")
        self.assertTrue(self.kiosk.find("港口"))
        album = self.kiosk.find("灯塔")
        ext = album.queryComponent().getExtents(kiosk_e2e.pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", ext.x + ext.width // 2, ext.y + ext.height // 2, "click", 1)
        time.sleep(3)
        self.shot("after-sync.png")
        self.assertTrue(self.kiosk.alive())

        # The console's upload page says where content comes from and
        # offers no upload.
        self.kiosk.click("管理")
        for digit in "2468":
            self.kiosk.click("数字" + digit)
        self.kiosk.click("确定")
        self.kiosk.click("其他信息", "page tab")
        note = "本机内容由中心内容源统一同步，不接受上传。请在中心内容源中添加或更改内容。"
        self.assertTrue(wait_until(lambda: self.kiosk.find(note), 10), "the page names the central source")
        upload = self.kiosk.find("开始上传")
        self.assertFalse(upload.getState().contains(kiosk_e2e.pyatspi.STATE_ENABLED))
        self.shot("upload-page.png")
        self.kiosk.click("关闭")


if __name__ == "__main__":
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    try:
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        launcher.terminate()
    sys.exit(0 if result.wasSuccessful() else 1)
