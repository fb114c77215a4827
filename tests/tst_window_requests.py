"""What a window manager may ask of the real program's window on X11: to maximise
it, to make it full screen (a _NET_WM_STATE request, as a task bar, a pager or a
script sends it) and to resize it. Whatever the window manager does with a
request, the program ends at its designed size, in no maximised or full-screen
state, running, with its lines.

usage: dbus-run-session -- python3 tst_window_requests.py WINDOW_MANAGER PROGRAM"""
import sys
import unittest

from desktop import DESIGNED_SIZE, LINES_PER_PRESS, Program, desktop, run, settle, wait_for

REFUSED_STATES = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN")


class WindowRequests(unittest.TestCase):
    def setUp(self):
        self.enterContext(desktop(window_manager=WINDOW_MANAGER))
        self.program = self.enterContext(Program(PROGRAM))
        self.window = self.program.window
        # A click reaches the form once the window manager has placed the window and made it active.
        settle(self.window)

    def refused_states(self):
        return [state for state in REFUSED_STATES if state in run("xprop", "-id", self.window, "_NET_WM_STATE")]

    def test_requests_leave_the_window_at_its_designed_size_with_its_lines(self):
        self.assertEqual(self.program.list.childCount, 0)
        self.program.click_button()
        self.program.wait_for_lines(LINES_PER_PRESS)
        wmctrl = ["wmctrl", "-i", "-r", self.window, "-b"]
        requests = [("maximise", [*wmctrl, "add,maximized_vert,maximized_horz"]),
                    ("full screen", [*wmctrl, "add,fullscreen"]),
                    ("maximise and full screen", [*wmctrl, "add,maximized_vert,maximized_horz", "-b", "add,fullscreen"]),
                    ("resize", ["xdotool", "windowsize", self.window, "600", "500"])]
        for name, request in requests:
            with self.subTest(name):
                run(*request)
                settle(self.window)  # the window manager has done what it does with the request
                wait_for(lambda: not self.refused_states() and self.program.client_size() == DESIGNED_SIZE,
                         what=f"the window at its designed size after the {name} request")
                settle(self.window)  # and with what the program asked in return
                self.assertEqual((self.refused_states(), self.program.client_size()), ([], DESIGNED_SIZE))
                self.assertTrue(self.program.running())
                self.assertEqual(self.program.list.childCount, LINES_PER_PRESS)
        self.program.close_window()
        self.assertEqual(self.program.exit_code(), 0)


if __name__ == "__main__":
    WINDOW_MANAGER = sys.argv.pop(1)
    PROGRAM = sys.argv.pop(1)
    unittest.main()
