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
import contextlib
import os
import subprocess
import sys

from desktop import HERE, Program, desktop, wait_for
from storm import Storm, StormFailure, settings


class AccessibilityReader:
    """Reads the program as a screen reader does, afresh each time: this reader
    does not follow the bus's events."""

    def __init__(self, program):
        global accessibility, GLib  # pylint: disable=global-statement,invalid-name
        import accessibility  # pylint: disable=import-outside-toplevel,redefined-outer-name
        from gi.repository import GLib  # pylint: disable=import-outside-toplevel,redefined-outer-name
        self.pid = program.pid
        self.list = accessibility.find_accessible(self.pid, accessibility.pyatspi.ROLE_LIST, cached=False)

    def count(self):
        return self.list.childCount

    def line(self, row):
        return self.list.getChildAtIndex(row).name

    def message_box(self):
        # A box may close at any time under queued keys; one gone while read is none.
        try:
            box = accessibility.message_box(self.pid, cached=False, hidden_too=True)
            return None if box is None else accessibility.text_of(box)
        except GLib.Error:
            return None

    def wait_until_input_handled(self):
        """Only the ping: Qt handles the X input it has read before it waits again."""

    def in_menu(self):
        """The program opens no menu of its own, and the window manager's are left out."""
        return False

    def dismiss_message_box(self):
        try:
            box = accessibility.message_box(self.pid, cached=False, hidden_too=True)
            button = box and accessibility.pyatspi.findDescendant(box, lambda node: node.getRole() == accessibility.pyatspi.ROLE_PUSH_BUTTON)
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

    def in_menu(self):
        return self.ask("menu")[0] == "yes"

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
    if wine:
        # A Wine server of the prefix's own for this desktop, ended with it.
        subprocess.run(["wineserver", "-k"], check=False)
    seed, events, seconds = settings()
    with contextlib.ExitStack() as stack:
        stack.enter_context(desktop(accessibility=not wine,
                                    window_manager_setup=os.path.join(HERE, "storm-openbox.xml")))
        if wine:
            stack.callback(subprocess.run, ["wineserver", "-k"], check=False)
        program = stack.enter_context(Program(*options.program, wine=wine, activate=False))
        reader = WineReader(options.wine) if wine else AccessibilityReader(program)
        storm = Storm(program.window, reader, seed, options.capacity)
        try:
            storm.run(seconds, events)
            print(storm.summary())
            program.close_window()
            try:
                code = program.wait(timeout=60)
            except subprocess.TimeoutExpired:
                state = f"; as Windows has it: {reader.state()}" if wine else ""
                raise StormFailure("the program did not end on the close request" + state + "; its windows:\n"
                                   + windows_of(program.pid)) from None
            if code != 0:
                raise StormFailure(f"the program exited with {code}")
            return 0
        except Exception as failure:  # pylint: disable=broad-except
            storm.report(failure)
            code = program.process.poll()
            print("the program: " + ("still running; its windows:\n" + windows_of(program.pid) if code is None
                                     else f"ended with {code}"), file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
