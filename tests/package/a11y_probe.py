"""Reads and presses the kiosk's controls through the accessibility bus, as
a screen reader would. Runs as the kiosk's own user (whose session bus the
kiosk is on); one command per call:
    a11y_probe.py find NAME [ROLE]    prints "x y width height", exit 1 if not shown
    a11y_probe.py tap NAME [ROLE]     one finger on its middle: press, hold briefly, release
"""
import subprocess
import sys

import pyatspi


def in_active_window(accessible):
    """Whether the control's own window is the active one: a modal message
    box over the console shows an OK button, and so may the console."""
    node = accessible
    while node is not None:
        if node.getRoleName() in ("frame", "dialog", "alert", "window"):
            return node.getState().contains(pyatspi.STATE_ACTIVE)
        node = node.parent
    return False


def find(name, role=None):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name != "Folivar":
            continue
        hits = pyatspi.findAllDescendants(
            app, lambda a: a.name == name and (role is None or a.getRoleName() == role)
            and a.getState().contains(pyatspi.STATE_SHOWING))
        if hits:
            active = [h for h in hits if in_active_window(h)]
            return (active or hits)[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return None


def main():
    command, name = sys.argv[1], sys.argv[2]
    role = sys.argv[3] if len(sys.argv) > 3 else None
    ext = find(name, role)
    if ext is None:
        return 1
    if command == "find":
        print(ext.x, ext.y, ext.width, ext.height)
    elif command == "tap":
        # A finger rests a moment; a press and release in the same instant
        # is not what a touch screen sends.
        subprocess.run(["xdotool", "mousemove", "--sync", str(ext.x + ext.width // 2),
                        str(ext.y + ext.height // 2), "mousedown", "1", "sleep", "0.1", "mouseup", "1"],
                       check=True, timeout=20)
    return 0


if __name__ == "__main__":
    sys.exit(main())
