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

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
from kiosk_driver import Kiosk, accessibility_bus, copy_program, run, screenshot, wait_until, \
    write_pin  # noqa: E402

BIN = os.environ["FOLIVAR_BIN_DIR"]
SHOTS = os.environ.get("FOLIVAR_SYNC_SHOTS")


def picture(path, colours):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("convert", "-size", "640x480", f"gradient:{colours}", path)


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
        copy_program(self.program, BIN)
        os.symlink(os.path.join(self.state, "Storage"), os.path.join(self.program, "Storage"))
        write_pin(self.program)
        self.sync()
        with open(os.path.join(self.state, "Storage", "set.ini"), "w", encoding="utf-8") as f:
            f.write("[UNNET]\nUNNET=1\n")
        self.kiosk = Kiosk(self.program, env={"FOLIVAR_SYNC_CONF": self.conf}, start_seconds=30)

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
            screenshot(os.path.join(SHOTS, name))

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
        self.kiosk.tap(album)
        self.assertTrue(wait_until(lambda: album.getState().contains(pyatspi.STATE_SELECTED), 15),
                        "the album's row is chosen")
        # The wall loads the album meanwhile; a fault while loading shows as
        # the kiosk gone below.
        time.sleep(3)
        self.shot("after-sync.png")
        self.assertTrue(self.kiosk.alive())

        # The console's upload page says where content comes from and
        # offers no upload.
        self.kiosk.enter_console()
        self.kiosk.click("其他信息", "page tab")
        note = "本机内容由中心内容源统一同步，不接受上传。请在中心内容源中添加或更改内容。"
        self.assertTrue(wait_until(lambda: self.kiosk.find(note), 10), "the page names the central source")
        upload = self.kiosk.find("开始上传")
        self.assertFalse(upload.getState().contains(pyatspi.STATE_ENABLED))
        self.shot("upload-page.png")
        self.kiosk.click("关闭")


if __name__ == "__main__":
    with accessibility_bus():
        result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
