"""The real program when memory runs out, on all the machine's processors: filled,
left alone for a while, then its address space limited while it runs, at a
margin above the size it has, and pressed until the list refuses a line. Every
case ends in the message box and a recovery: once the limit is lifted, a press
adds its lines again and the lines before it are kept; at the end, closing the
window ends the program with 0. The lines and the box are read through the
accessibility bus. Needs a build without AddressSanitizer, which reserves far
more address space than it uses.

usage: dbus-run-session -- python3 tst_memory_exhaustion.py PROGRAM"""
import os
import resource
import sys
import time
import unittest

import pyatspi

from accessibility import text_of
from desktop import PRIMES, Keyboard, Program, activate, desktop, run, stacks, wait_for, window_state

# The fills and margins at which the program was seen to hang on a machine with
# many processors: the limit falls as the store refuses (0 and 64 kB) or well
# before (1 and 4 MB leave room for hundreds or thousands of presses, none for a
# new thread's stack). One program per fill takes every margin in turn, each twice.
FILLS = (50, 300)
MARGINS = (0, 64 << 10, 256 << 10, 1 << 20, 4 << 20)
REPEATS = 2
# The user's pause after the fill, longer than Qt keeps an idle worker thread
# (30 s): then memory runs out in a program that has none of them left.
PAUSE = 32.0
# Far longer than a press takes on a busy machine, far shorter than a hang.
PRESS_BOUND = 30.0
MOST_PRESSES = 5000
# The larger margins take thousands of presses: each is a key sent with XTEST,
# its outcome looked for often.
POLL = 0.002


def virtual_size(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise LookupError("VmSize")


def is_active(window):
    return window.getState().contains(pyatspi.STATE_ACTIVE)


class PressedProgram(Program):
    """The program as the test drives it: its keys, its list and its message box
    read through the accessibility bus."""

    def __init__(self, keyboard, case):
        super().__init__(PROGRAM)
        self.keyboard = keyboard
        self.case = case
        self.last_press = time.monotonic()

    def wait_or_hang(self, condition, what):
        try:
            return wait_for(condition, timeout=PRESS_BOUND, what=what, interval=POLL)
        except TimeoutError:
            raise AssertionError(f"the program hung ({self.case}): no {what} within {PRESS_BOUND:.0f} s;"
                                 f" {window_state(self.window)}; its threads:\n{stacks(self.process.pid)}") from None

    def press(self):
        """Presses the button with its key; returns the box's text when it opened
        in place of a full run of lines, else None."""
        before = self.list.childCount

        def outcome():  # a refused run leaves fewer lines
            if self.list.childCount == before + len(PRIMES):
                return ("lines", None)
            box = self.message_box()
            return None if box is None else ("box", box)
        self.keyboard.key("space")
        kind, box = self.wait_or_hang(outcome, "full run of lines or message box")
        self.last_press = time.monotonic()
        if kind == "lines":
            return None
        message = text_of(box)
        # Keys reach the window that has the focus: the box, then the main window
        # again, which a user makes active when the window manager has not.
        self.wait_or_hang(lambda: is_active(box), "focus in the message box")
        self.keyboard.key("Return")
        self.wait_or_hang(lambda: self.message_box() is None, "closing of the message box")
        activate(self.window)
        return message

    def press_until_refused(self):
        for presses in range(1, MOST_PRESSES + 1):
            message = self.press()
            if message is not None:
                print(f"{self.case}: refused at press {presses}", file=sys.stderr, flush=True)
                return message
        return None

    def limit_address_space(self, size):
        resource.prlimit(self.process.pid, resource.RLIMIT_AS, (size, resource.RLIM_INFINITY))

    def refuse_and_recover(self, test, margin):
        """Limits the address space at margin above the program's size, presses
        until a line is refused, lifts the limit and presses once more."""
        first_row = self.list.childCount
        self.limit_address_space(virtual_size(self.process.pid) + margin)
        try:
            test.assertEqual(self.press_until_refused(), "Unable to insert a line", self.case)
            # Whole runs of the primes, then the refused run's first lines, as many
            # as it took: the refused run and the whole one before it are read.
            count = self.list.childCount
            whole, partial = divmod(count - first_row, len(PRIMES))
            last_whole = PRIMES if whole else []
            test.assertEqual(self.lines(count - partial - len(last_whole)), last_whole + PRIMES[:partial],
                             self.case)
        finally:
            self.limit_address_space(resource.RLIM_INFINITY)
        refused_at = self.list.childCount
        test.assertIsNone(self.press(), self.case)
        test.assertEqual(self.lines(refused_at), PRIMES, self.case)


class MemoryExhaustion(unittest.TestCase):
    def test_every_refusal_is_reported_and_the_program_goes_on(self):
        keyboard = Keyboard()
        self.addCleanup(keyboard.close)
        # All programs are filled first, so that each one's pause runs while the
        # one before it is tested.
        programs = []
        for fill in FILLS:
            program = self.enterContext(PressedProgram(keyboard, f"fill {fill}"))
            for _ in range(fill):
                self.assertIsNone(program.press(), program.case)
            programs.append((fill, program))
        for fill, program in programs:
            # The user's pause: nothing is waited for here, the time itself is the case.
            time.sleep(max(0.0, program.last_press + PAUSE - time.monotonic()))
            activate(program.window)
            for margin in MARGINS:
                for repeat in range(REPEATS):
                    program.case = f"fill {fill}, margin {margin >> 10} kB, run {repeat + 1}"
                    program.refuse_and_recover(self, margin)
            run("xdotool", "key", "alt+F4")
            self.assertEqual(program.exit_code(), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    with desktop():
        unittest.main()
