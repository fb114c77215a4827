"""A seeded storm of random input against the real program on a desktop with a
window manager; then the program is closed and must exit with 0 (and, in a
sanitizer build, report nothing).

usage: dbus-run-session -- python3 tst_storm.py [--capacity N] PROGRAM [ARGUMENT...]
       python3 tst_storm.py --wine READER.EXE [--capacity N] PROGRAM.EXE [ARGUMENT...]
The Qt program's lines are read through the accessibility bus. The Windows
program runs under Wine, in the prefix given by WINEPREFIX, and its lines are
read by READER.EXE from inside Wine. --capacity: the program (a test build) refuses
lines beyond N. See storm.py for the length and the seed."""
import argparse
import os
import subprocess
import sys

from desktop import desktop, find_window, wait_for
from storm import Storm, StormFailure, settings


class AccessibilityReader:
    """Reads the program as a screen reader does."""

    def __init__(self, pid):
        global pyatspi, Atspi, GLib  # pylint: disable=global-statement,invalid-name
        import pyatspi  # pylint: disable=import-outside-toplevel,redefined-outer-name
        from gi.repository import Atspi, GLib  # pylint: disable=import-outside-toplevel,redefined-outer-name
        self.pid = pid
        self.list = wait_for(lambda: self.find(lambda node: node.getRoleName() == "list"), what="the list")

    def application(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.pid:
                # Read afresh each time: this reader does not follow the bus's events.
                app.set_cache_mask(Atspi.Cache.NONE)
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
        # A box may close at any time under queued keys; one gone while read is none.
        try:
            box = self.box()
            if box is None:
                return None
            label = pyatspi.findDescendant(box, lambda node: node.getRoleName() == "label" and node.name)
            return label.name if label is not None else ""
        except GLib.Error:
            return None

    def wait_until_input_handled(self):
        """Only the ping: Qt handles the X input it has read before it waits again."""

    def dismiss_message_box(self):
        try:
            box = self.box()
            button = box and pyatspi.findDescendant(box, lambda node: node.getRoleName() == "push button")
            if button:
                button.queryAction().doAction(0)
        except GLib.Error:
            pass  # closed meanwhile


class WineReader:
    """Reads the Windows program through a reader running beside it under Wine."""

    current = True  # it asks the program's windows directly

    def __init__(self, reader):
        self.process = subprocess.Popen(["wine", reader], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, request, answers=1):
        try:
            self.process.stdin.write(request + "\n")
            self.process.stdin.flush()
            lines = [self.process.stdout.readline() for _ in range(answers)]
        except BrokenPipeError:
            lines = [""]
        if not all(lines):
            raise AssertionError(f"the reader ended on {request!r}, with {self.process.wait()}")
        return [line.rstrip("\r\n") for line in lines]

    def count(self):
        return int(self.ask("count")[0])

    def line(self, row):
        return self.ask(f"lines {row} {row + 1}")[0]

    def message_box(self):
        text = self.ask("box")[0]
        return None if text == "-" else text

    def dismiss_message_box(self):
        self.ask("dismiss")

    def wait_until_input_handled(self):
        """Wine answers the ping once it has queued the input before it, not handled
        it. A window is painted only once no input waits in its queue: once a
        repaint asked for now is done, all that input has been handled."""
        self.ask("repaint")
        wait_for(lambda: self.ask("painted")[0] == "yes", what="the program to handle the input sent to it")

    def state(self):
        try:
            return self.ask("state")[0]
        except AssertionError as failure:  # the reader may have ended with the program
            return str(failure)

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def windows_of(pid):
    found = subprocess.run(["xdotool", "search", "--pid", str(pid)], capture_output=True, text=True).stdout.split()
    return "".join(subprocess.run(["xprop", "-id", window, "WM_NAME", "WM_STATE", "_NET_WM_STATE"],
                                  capture_output=True, text=True).stdout for window in found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", metavar="READER")
    parser.add_argument("--capacity", type=int)
    parser.add_argument("program", nargs="+")
    options = parser.parse_args()
    wine = options.wine is not None
    program = (["wine"] if wine else []) + options.program
    capacity = options.capacity
    if wine:
        # A Wine server of the prefix's own for this desktop, ended with it.
        subprocess.run(["wineserver", "-k"], check=False)
    seed, events, seconds = settings()
    with desktop(accessibility=not wine,
                 window_manager_setup=os.path.join(os.path.dirname(os.path.abspath(__file__)), "storm-openbox.xml")):
        process = subprocess.Popen(program)
        try:
            window = find_window()
            reader = WineReader(options.wine) if wine else AccessibilityReader(process.pid)
            storm = Storm(window, reader, seed, capacity)
            try:
                storm.run(seconds, events)
                print(storm.summary())
                subprocess.run(["wmctrl", "-i", "-c", window], check=True)
                try:
                    code = process.wait(timeout=60)
                except subprocess.TimeoutExpired:
                    state = f"; as Windows has it: {reader.state()}" if wine else ""
                    raise StormFailure("the program did not end on the close request" + state + "; its windows:\n"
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
            if wine:
                subprocess.run(["wineserver", "-k"], check=False)


if __name__ == "__main__":
    sys.exit(main())
