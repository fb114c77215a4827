"""The program as a person runs it: started on a desktop with a window manager,
clicked, read by a screen reader, and closed with the window manager's close key.

usage: dbus-run-session -- python3 tst_window_session.py PROGRAM"""
import configparser
import os
import re
import sys
import unittest

import pyatspi

from desktop import (DESIGNED_SIZE, HERE, LINES_PER_PRESS, PRIMES, Program, desktop, run, settle, wait_for,
                     wait_until_active)

DESKTOP_ENTRY = os.path.join(HERE, "..", "data", "io.github.primi.TrovaNumeriPrimi.desktop")


class WindowSession(unittest.TestCase):
    # One desktop for all: the screen reader's connection stays with its first bus.
    @classmethod
    def setUpClass(cls):
        cls.enterClassContext(desktop())

    def setUp(self):
        self.program = self.enterContext(Program(PROGRAM))
        self.window = self.program.window

    def test_window_is_fixed_at_its_designed_size(self):
        self.assertEqual(self.program.client_size(), DESIGNED_SIZE)
        hints = run("xprop", "-id", self.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: {} by {}".format(*DESIGNED_SIZE), hints)
        self.assertIn("program specified maximum size: {} by {}".format(*DESIGNED_SIZE), hints)
        run("wmctrl", "-i", "-r", self.window, "-b", "add,maximized_vert,maximized_horz")
        run("xdotool", "windowsize", self.window, "600", "500")
        settle(self.window)
        self.assertEqual(self.program.client_size(), DESIGNED_SIZE)

    def test_window_is_tied_to_its_launcher_and_carries_its_icon_sizes(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(DESKTOP_ENTRY)
        instance, window_class = re.findall(r'"([^"]*)"', run("xprop", "-id", self.window, "WM_CLASS"))
        self.assertEqual((instance, window_class), ("primi", entry["Desktop Entry"]["StartupWMClass"]))
        # The drawn picture comes with the window, the launcher's sizes right after its first frame.
        def icons():
            return re.findall(r"Icon \((\d+) x (\d+)\)", run("xprop", "-id", self.window, "_NET_WM_ICON"))
        launcher_sizes = [(size, size) for size in ("32", "48", "64", "128")]
        try:
            wait_for(lambda: icons() == launcher_sizes, timeout=10, what="the launcher's icon sizes")
        except TimeoutError:
            self.assertEqual(icons(), launcher_sizes)

    def test_window_minimises_and_restores(self):
        run("xdotool", "windowminimize", self.window)
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in run("xprop", "-id", self.window, "_NET_WM_STATE"),
                 what="the window to be minimised")
        run("wmctrl", "-i", "-a", self.window)
        wait_until_active(self.window)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", run("xprop", "-id", self.window, "_NET_WM_STATE"))
        self.assertEqual(self.program.client_size(), DESIGNED_SIZE)

    def test_clicks_and_keys_fill_the_list_and_the_close_key_ends_the_program(self):
        button = self.program.accessible(pyatspi.ROLE_PUSH_BUTTON)
        self.assertEqual(button.name, "Ricerca primi")
        self.assertTrue(button.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertEqual(self.program.accessible(pyatspi.ROLE_LABEL).name, "Numeri primi:")
        lines = self.program.list
        self.assertEqual(lines.name, "Numeri primi:")
        self.assertEqual(lines.childCount, 0)

        self.program.click_button()
        self.program.wait_for_lines(LINES_PER_PRESS)
        self.assertEqual(self.program.lines(), PRIMES)

        run("xdotool", "key", "space")
        self.program.wait_for_lines(2 * LINES_PER_PRESS)
        self.assertEqual(self.program.lines(LINES_PER_PRESS), PRIMES)

        run("xdotool", "key", "alt+F4")
        self.assertEqual(self.program.exit_code(), 0)

    def test_close_request_during_a_press_ends_the_program_cleanly(self):
        self.program.click_button()
        self.program.close_window()
        self.assertEqual(self.program.exit_code(), 0)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
