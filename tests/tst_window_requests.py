"""What a window manager may ask of the real program's window on X11: to maximise
it, to make it full screen (a _NET_WM_STATE request, as a task bar, a pager or a
script sends it) and to resize it. Whatever the window manager does with a
request, the program ends at its designed size, in no maximised or full-screen
state, running, with its lines.

usage: dbus-run-session -- python3 tst_window_requests.py WINDOW_MANAGER PROGRAM"""
import re
import subprocess
import sys
import unittest

from accessibility import find_accessible
from desktop import activate, desktop, exit_code, find_window, run, settle, wait_for

DESIGNED_SIZE = (336, 289)
REFUSED_STATES = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN")


class WindowRequests(unittest.TestCase):
    def setUp(self):
        self.desktop = desktop(window_manager=WINDOW_MANAGER)
        self.desktop.__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        self.program = subprocess.Popen([PROGRAM])
        self.addCleanup(lambda: self.program.poll() is None and (self.program.kill(), self.program.wait()))
        self.window = find_window()
        # A click reaches the form once the window manager has placed the window and made it active.
        activate(self.window)
        settle(self.window)

    def client_size(self):
        geometry = run("xwininfo", "-id", self.window)
        return (int(re.search(r"Width: (\d+)", geometry)[1]), int(re.search(r"Height: (\d+)", geometry)[1]))

    def refused_states(self):
        return [state for state in REFUSED_STATES if state in run("xprop", "-id", self.window, "_NET_WM_STATE")]

    def test_requests_leave_the_window_at_its_designed_size_with_its_lines(self):
        lines = find_accessible(self.program.pid, "list")
        run("xdotool", "mousemove", "--window", self.window, "88", "48", "click", "1")
        wait_for(lambda: lines.childCount == 168, what="168 lines")
        wmctrl = ["wmctrl", "-i", "-r", self.window, "-b"]
        requests = [("maximise", [*wmctrl, "add,maximized_vert,maximized_horz"]),
                    ("full screen", [*wmctrl, "add,fullscreen"]),
                    ("maximise and full screen", [*wmctrl, "add,maximized_vert,maximized_horz", "-b", "add,fullscreen"]),
                    ("resize", ["xdotool", "windowsize", self.window, "600", "500"])]
        for name, request in requests:
            with self.subTest(name):
                run(*request)
                settle(self.window)  # the window manager has done what it does with the request
                wait_for(lambda: not self.refused_states() and self.client_size() == DESIGNED_SIZE,
                         what=f"the window at its designed size after the {name} request")
                settle(self.window)  # and with what the program asked in return
                self.assertEqual((self.refused_states(), self.client_size()), ([], DESIGNED_SIZE))
                self.assertIsNone(self.program.poll())
                self.assertEqual(lines.childCount, 168)
        run("wmctrl", "-i", "-c", self.window)
        self.assertEqual(exit_code(self.program, window=self.window), 0)


if __name__ == "__main__":
    WINDOW_MANAGER = sys.argv.pop(1)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
