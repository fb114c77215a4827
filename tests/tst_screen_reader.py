"""The real program read by screen readers on a desktop with a window manager:
Orca, whose speech goes nowhere and whose debug output tells what it would say,
and an event listener that follows the list as a caching client would.

usage: dbus-run-session -- python3 tst_screen_reader.py PROGRAM"""
import contextlib
import fcntl
import os
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

import pyatspi
from gi.repository import GLib

from accessibility import find_accessible
from desktop import activate, desktop, find_window, run, wait_for

LINES_PER_PRESS = 168


class LineReader:
    """Collects the lines written to a pseudo-terminal. A writer that opens it
    sees a terminal and writes line by line, where it would buffer a file."""

    def __init__(self):
        self.master, slave = os.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            *complete, pending = (pending + data).split(b"\n")
            with self.lock:
                self.lines.extend(line.decode(errors="replace") for line in complete)

    def snapshot(self):
        with self.lock:
            return list(self.lines)


class ScreenReaders(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        try:
            cls.start_orca(cls.stack)
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def start_orca(cls, stack):
        # Orca runs once per user: test runs beside each other take turns.
        lock = stack.enter_context(open(os.path.join(tempfile.gettempdir(), f"primi-orca-{os.getuid()}.lock"), "w"))
        fcntl.flock(lock, fcntl.LOCK_EX)
        if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], stdout=subprocess.DEVNULL).returncode == 0:
            raise RuntimeError("another Orca of this user is running: this one would refuse to start")
        stack.enter_context(desktop())
        home = stack.enter_context(tempfile.TemporaryDirectory())
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                          XDG_DATA_HOME=os.path.join(home, ".local", "share"), GSETTINGS_BACKEND="memory")
        # Speech through libao's null driver: spoken into nothing, without a sound server.
        os.makedirs(os.path.join(home, ".config", "speech-dispatcher"))
        with open(os.path.join(home, ".config", "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "libao"\nDefaultModule espeak-ng\n')
        with open(os.path.join(home, ".libao"), "w") as libao:
            libao.write("default_driver=null\n")
        cls.orca_log = LineReader()
        # Orca ends with this test even when the test is killed, or it would keep later runs from starting theirs.
        orca = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "orca", "--debug-file", cls.orca_log.path,
                                 "-u", os.path.join(home, "orca")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        stack.callback(orca.wait)
        stack.callback(orca.kill)
        cls.heard = 0
        cls.expect_speech("Screen reader on.")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        self.program = subprocess.Popen([PROGRAM])
        self.addCleanup(self.end_program)
        window = find_window()
        activate(window)
        self.lines = find_accessible(self.program.pid, "list")

    def end_program(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    @classmethod
    def expect_speech(cls, text):
        """Waits until Orca, after what it said before, would say this."""
        def said():
            spoken = cls.orca_log.snapshot()
            for index in range(cls.heard, len(spoken)):
                if f"SPEECH OUTPUT: '{text}'" in spoken[index]:
                    return index + 1
            return None
        cls.heard = wait_for(said, what=f"Orca to say {text!r}")

    def press_and_wait(self, key, lines):
        run("xdotool", "key", key)
        wait_for(lambda: self.lines.childCount == lines, what=f"{lines} lines")

    def test_orca_speaks_the_list_its_lines_and_its_new_size(self):
        self.expect_speech("Ricerca primi push button.")
        self.press_and_wait("space", LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        self.expect_speech("Numeri primi:")
        self.expect_speech("List with 168 items.")
        run("xdotool", "key", "Down")
        self.expect_speech("2.")
        run("xdotool", "key", "End")
        self.expect_speech("997.")

        run("xdotool", "key", "shift+Tab")
        self.expect_speech("Ricerca primi push button.")
        self.press_and_wait("space", 2 * LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        self.expect_speech("Numeri primi:")
        self.expect_speech("List with 336 items.")

    def test_events_tell_a_caching_client_of_new_lines_and_each_selection_change(self):
        events = []

        def record(event):
            events.append((event.type, event.detail1, event.source.getRoleName(), event.source.name))
        kinds = ("object:children-changed", "object:state-changed:selected", "object:state-changed:focused")
        for kind in kinds:
            pyatspi.Registry.registerEventListener(record, kind)
        self.addCleanup(lambda: [pyatspi.Registry.deregisterEventListener(record, kind) for kind in kinds])
        context = GLib.MainContext.default()

        def received():
            while context.pending():
                context.iteration(False)
            return events

        def announcements():
            return [role for kind, detail, role, name in received() if kind == "object:children-changed:add"]

        self.press_and_wait("space", LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        for key in ("Down", "Down", "Down"):
            run("xdotool", "key", key)
        wait_for(lambda: ("object:state-changed:selected", 1, "list item", "5") in received(),
                 what="the third line selected")
        run("xdotool", "key", "shift+Tab")
        self.press_and_wait("space", 2 * LINES_PER_PRESS)
        wait_for(lambda: len(announcements()) >= 2, what="the second press announced")

        # The second line, "3": selected and focused in its turn, then given up for the third.
        second_line = [(kind, detail) for kind, detail, role, name in events if name == "3"]
        self.assertEqual(second_line, [("object:state-changed:selected", 1), ("object:state-changed:focused", 1),
                                       ("object:state-changed:selected", 0), ("object:state-changed:focused", 0)])
        selections = [(detail, name) for kind, detail, role, name in events if kind == "object:state-changed:selected"]
        self.assertEqual(selections, [(1, "2"), (0, "2"), (1, "3"), (0, "3"), (1, "5")])
        self.assertEqual(announcements(), ["list", "list"], "one event per press, from the list")

        # A list that is also a table, as the toolkit's own lists are: it manages its
        # descendants, so a client asks for its lines instead of caching them.
        self.assertTrue(self.lines.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS))
        table = self.lines.queryTable()
        self.assertEqual((table.nRows, table.nColumns), (2 * LINES_PER_PRESS, 1))
        self.assertEqual(table.getSelectedRows(), [2])
        self.assertEqual(table.getAccessibleAt(335, 0).name, "997")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
