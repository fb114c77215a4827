"""The real program read by screen readers on a desktop with a window manager:
Orca, whose speech goes nowhere and whose debug output tells what it would say,
and an event listener that follows the list as a caching client would.

usage: dbus-run-session -- python3 tst_screen_reader.py PROGRAM"""
import contextlib
import fcntl
import os
import re
import subprocess
import sys
import tempfile
import threading
import tty
import unittest

import pyatspi
from gi.repository import GLib

from desktop import LINES_PER_PRESS, PRIMES, Program, desktop, run, wait_for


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
            cls.start_desktop(cls.stack)
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    # Each test has an Orca of its own: an Orca that has seen the program of an
    # earlier test go, still working through that one's events, may take the next
    # one's first focus for the old one's, and never speak it.
    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.start_orca(stack)
        self.program = self.enterContext(Program(PROGRAM))
        self.lines = self.program.list

    @classmethod
    def start_desktop(cls, stack):
        # Orca runs once per user: test runs beside each other take turns.
        lock = stack.enter_context(open(os.path.join(tempfile.gettempdir(), f"primi-orca-{os.getuid()}.lock"), "w"))
        fcntl.flock(lock, fcntl.LOCK_EX)
        stack.enter_context(desktop())
        cls.home = stack.enter_context(tempfile.TemporaryDirectory())
        os.environ.update(HOME=cls.home, XDG_CONFIG_HOME=os.path.join(cls.home, ".config"),
                          XDG_DATA_HOME=os.path.join(cls.home, ".local", "share"), GSETTINGS_BACKEND="memory")
        # Speech through libao's null driver: spoken into nothing, without a sound server.
        os.makedirs(os.path.join(cls.home, ".config", "speech-dispatcher"))
        with open(os.path.join(cls.home, ".config", "speech-dispatcher", "speechd.conf"), "w") as conf:
            conf.write('AudioOutputMethod "libao"\nDefaultModule espeak-ng\n')
        with open(os.path.join(cls.home, ".libao"), "w") as libao:
            libao.write("default_driver=null\n")

    @classmethod
    def start_orca(cls, stack):
        if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], stdout=subprocess.DEVNULL).returncode == 0:
            raise RuntimeError("another Orca of this user is running: this one would refuse to start")
        cls.orca_log = LineReader()
        # Orca ends with this test even when the test is killed, or it would keep later runs from starting theirs.
        orca = subprocess.Popen(["setpriv", "--pdeathsig", "KILL", "orca", "--debug-file", cls.orca_log.path,
                                 "-u", tempfile.mkdtemp(dir=cls.home)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        stack.callback(orca.wait)
        stack.callback(orca.kill)
        cls.heard = 0
        cls.expect_speech(r"Screen reader on\.")

    @classmethod
    def expect_speech(cls, pattern):
        """Waits until Orca, after what it said before, says something that matches
        the regular expression; returns the match and what it said up to it."""
        # What follows the utterance (the voice) may hold quotes of its own.
        expression = re.compile(f"SPEECH OUTPUT: '(?:{pattern})'")

        def said():
            spoken = cls.orca_log.snapshot()
            for index in range(cls.heard, len(spoken)):
                match = expression.search(spoken[index])
                if match:
                    return index + 1, match, [line for line in spoken[cls.heard:index + 1] if "SPEECH OUTPUT" in line]
            return None
        try:
            cls.heard, match, utterances = wait_for(said, what=f"Orca to say {pattern!r}")
        except TimeoutError as timeout:
            spoken = [line for line in cls.orca_log.snapshot()[cls.heard:] if "SPEECH OUTPUT" in line]
            raise AssertionError(f"{timeout}; it said: {spoken}") from None
        return match, utterances

    def expect_list(self, lines):
        """The list as Orca presents it when it gets the focus: its name and its
        count, in one utterance (Orca 48, without a full stop) or two (Orca 43)."""
        match, utterances = self.expect_speech(r"(Numeri primi: )?List with (\d+) items?\.?")
        self.assertEqual(int(match[2]), lines, "the count Orca tells")
        self.assertTrue(match[1] or any("'Numeri primi:'" in line for line in utterances),
                        f"the list's name unspoken: {utterances}")

    def press_and_wait(self, key, lines):
        run("xdotool", "key", key)
        self.program.wait_for_lines(lines)

    def test_orca_speaks_the_list_its_lines_and_its_new_size(self):
        # Orca 43 says "push button", Orca 48 "button".
        button = r"Ricerca primi (push )?button\.?"
        self.expect_speech(button)
        self.press_and_wait("space", LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        self.expect_list(LINES_PER_PRESS)
        run("xdotool", "key", "Down")
        self.expect_speech(re.escape(f"{PRIMES[0]}."))
        run("xdotool", "key", "End")
        self.expect_speech(re.escape(f"{PRIMES[-1]}."))

        run("xdotool", "key", "shift+Tab")
        self.expect_speech(button)
        self.press_and_wait("space", 2 * LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        self.expect_list(2 * LINES_PER_PRESS)
        # The window is the frame a reader looks for at the top.
        self.assertFalse([line for line in self.orca_log.snapshot() if "lacks expected role" in line])

    def test_events_tell_a_caching_client_of_new_lines_and_each_selection_change(self):
        events = []

        def record(event):
            events.append((event.type, event.detail1, event.source.getRole(), event.source.name))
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

        first, second, third = PRIMES[:3]
        self.press_and_wait("space", LINES_PER_PRESS)
        run("xdotool", "key", "Tab")
        for key in ("Down", "Down", "Down"):
            run("xdotool", "key", key)
        wait_for(lambda: ("object:state-changed:selected", 1, pyatspi.ROLE_LIST_ITEM, third) in received(),
                 what="the third line selected")
        run("xdotool", "key", "shift+Tab")
        self.press_and_wait("space", 2 * LINES_PER_PRESS)
        wait_for(lambda: len(announcements()) >= 2, what="the second press announced")

        # The second line: selected and focused in its turn, then given up for the third.
        second_line = [(kind, detail) for kind, detail, role, name in events if name == second]
        self.assertEqual(second_line, [("object:state-changed:selected", 1), ("object:state-changed:focused", 1),
                                       ("object:state-changed:selected", 0), ("object:state-changed:focused", 0)])
        selections = [(detail, name) for kind, detail, role, name in events if kind == "object:state-changed:selected"]
        self.assertEqual(selections, [(1, first), (0, first), (1, second), (0, second), (1, third)])
        self.assertEqual(announcements(), [pyatspi.ROLE_LIST] * 2, "one event per press, from the list")

        # A list that is also a table, as the toolkit's own lists are: it manages its
        # descendants, so a client asks for its lines instead of caching them.
        self.assertTrue(self.lines.getState().contains(pyatspi.STATE_MANAGES_DESCENDANTS))
        table = self.lines.queryTable()
        self.assertEqual((table.nRows, table.nColumns), (2 * LINES_PER_PRESS, 1))
        self.assertEqual(table.getSelectedRows(), [2])
        self.assertEqual(table.getAccessibleAt(2 * LINES_PER_PRESS - 1, 0).name, PRIMES[-1])


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
