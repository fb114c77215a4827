"""A seeded storm of random input against the real program on a desktop with a
window manager, its lines read through the accessibility bus; then the program is
closed and must exit with 0 (and, in a sanitizer build, report nothing).

usage: dbus-run-session -- python3 tst_storm.py PROGRAM [CAPACITY]
CAPACITY: the program refuses lines beyond it (a test build of the program).
See storm.py for the length and the seed."""
import subprocess
import sys

import pyatspi

from desktop import desktop, find_window, wait_for
from storm import Storm, StormFailure, settings


class AccessibilityReader:
    """Reads the program as a screen reader does."""

    def __init__(self, pid):
        self.pid = pid
        self.list = wait_for(lambda: self.find(lambda node: node.getRoleName() == "list"), what="the list")

    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                return app
        return None

    def find(self, predicate):
        app = self.application()
        return pyatspi.findDescendant(app, predicate) if app is not None else None

    def count(self):
        return self.list.childCount

    def line(self, row):
        return self.list.getChildAtIndex(row).name

    def box(self):
        app = self.application()
        for window in app or []:
            if window is not None and window.getRoleName() in ("alert", "dialog"):
                return window
        return None

    def message_box(self):
        box = self.box()
        if box is None:
            return None
        label = pyatspi.findDescendant(box, lambda node: node.getRoleName() == "label" and node.name)
        return label.name if label is not None else ""

    def dismiss_message_box(self):
        box = self.box()
        button = pyatspi.findDescendant(box, lambda node: node.getRoleName() == "push button")
        button.queryAction().doAction(0)


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True).stdout.split()
    return "".join(subprocess.run(["xprop", "-id", window, "WM_NAME", "WM_STATE", "_NET_WM_STATE"],
                                  capture_output=True, text=True).stdout for window in found)


def main():
    program = sys.argv[1:2]
    capacity = int(sys.argv[2]) if len(sys.argv) > 2 else None
    seed, events, seconds = settings()
    with desktop():
        process = subprocess.Popen(program + sys.argv[2:3])
        try:
            window = find_window()
            storm = Storm(window, AccessibilityReader(process.pid), seed, capacity)
            try:
                storm.run(seconds, events)
                print(storm.summary())
                subprocess.run(["wmctrl", "-i", "-c", window], check=True)
                try:
                    code = process.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    raise StormFailure("the program did not end on the close request; its windows:\n"
                                       + windows_of(process.pid)) from None
                if code != 0:
                    raise StormFailure(f"the program exited with {code}")
                return 0
            except Exception as failure:  # pylint: disable=broad-except
                storm.report(failure)
                return 1
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()


if __name__ == "__main__":
    sys.exit(main())
