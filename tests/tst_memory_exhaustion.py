"""The real program when memory runs out: its address space is limited while it
runs, then the button is pressed until the list refuses a line. The refusal is
read through the accessibility bus; once the limit is lifted, presses work again.
Needs a build without AddressSanitizer, which reserves far more address space
than it uses.

usage: dbus-run-session -- python3 tst_memory_exhaustion.py PROGRAM"""
import os
import resource
import subprocess
import sys
import unittest

import pyatspi

from accessibility import find_accessible
from desktop import activate, desktop, find_window, run, wait_for

PRIMES = [str(n) for n in range(2, 1000) if all(n % d for d in range(2, n))]


def virtual_size(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024
    raise LookupError("VmSize")


class MemoryExhaustion(unittest.TestCase):
    def setUp(self):
        # On one processor the toolkit's painting pool keeps the one thread it
        # starts at the first press. Qt 6.4 loses a painting task whose thread
        # cannot start and then waits for it forever: a hang under the limit that
        # would have nothing to do with the refusal tested here.
        one_processor = str(min(os.sched_getaffinity(0)))
        self.program = subprocess.Popen(["taskset", "--cpu-list", one_processor, PROGRAM])
        self.addCleanup(self.end_program)
        self.window = find_window()
        activate(self.window)
        self.lines = find_accessible(self.program.pid, "list")

    def end_program(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def failure_box(self):
        """The message box, while it is on the screen."""
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.program.pid:
                for window in app:
                    if window is not None and window.getRoleName() == "alert" \
                            and window.getState().contains(pyatspi.STATE_SHOWING):
                        return window
        return None

    def press(self):
        """Presses the button with its key; returns the box's text when it opened
        in place of a full run of lines, else None."""
        before = self.lines.childCount

        def outcome():
            box = self.failure_box()
            if box is not None:
                return ("box", box)
            return ("lines", None) if self.lines.childCount == before + len(PRIMES) else None
        run("xdotool", "key", "space")
        kind, box = wait_for(outcome, what="a full run of lines or a message box")
        if kind == "lines":
            return None
        message = pyatspi.findDescendant(box, lambda node: node.getRoleName() == "label" and node.name)
        run("xdotool", "key", "Return")
        wait_for(lambda: self.failure_box() is None, what="the message box to close")
        return message.name

    def press_until_refused(self):
        for _ in range(400):
            message = self.press()
            if message is not None:
                return message
        return None

    def limit_address_space(self, size):
        resource.prlimit(self.program.pid, resource.RLIMIT_AS, (size, resource.RLIM_INFINITY))

    def lines_from(self, row):
        return [self.lines.getChildAtIndex(i).name for i in range(row, self.lines.childCount)]

    def assert_refused_within_a_run(self, first_row):
        """The lines from first_row on are whole runs of the primes and then the
        refused run's first lines, as many as it took: the refused run and the
        whole one before it, if any, are read."""
        count = self.lines.childCount
        whole, partial = divmod(count - first_row, len(PRIMES))
        last_whole = PRIMES if whole else []
        self.assertEqual(self.lines_from(count - partial - len(last_whole)), last_whole + PRIMES[:partial])

    def test_refusal_under_an_address_space_limit_is_reported_and_the_program_goes_on(self):
        # Enough lines that the list's next growth asks for a mapping of its own,
        # larger than the room left beside what the program has already mapped.
        while self.lines.childCount < 20_000:
            self.assertIsNone(self.press())
        try:
            # Twice: the first report maps the box's window, the second shows it again.
            # The second refusal can come at the first press after the first one.
            for _ in range(2):
                first_row = self.lines.childCount
                self.limit_address_space(virtual_size(self.program.pid) + (64 << 10))
                self.assertEqual(self.press_until_refused(), "Unable to insert a line")
                self.assert_refused_within_a_run(first_row)
        finally:
            self.limit_address_space(resource.RLIM_INFINITY)

        refused_at = self.lines.childCount
        for _ in range(2):
            self.assertIsNone(self.press())
        self.assertEqual(self.lines_from(refused_at), PRIMES * 2)

        run("xdotool", "key", "alt+F4")
        self.assertEqual(self.program.wait(timeout=60), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    with desktop():
        unittest.main()
