"""The program as a person runs it: started on a desktop with a window manager,
clicked, read by a screen reader, and closed with the window manager's close key.

usage: dbus-run-session -- python3 tst_window_session.py PROGRAM"""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import unittest

import pyatspi

from accessibility import find_accessible
from desktop import activate, desktop, exit_code, find_window, run, settle, wait_for, wait_until_active

DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data",
                             "io.github.primi.TrovaNumeriPrimi.desktop")


def prime_lines():
    return [str(n) for n in range(2, 1000) if all(n % d for d in range(2, n))]


class WindowSession(unittest.TestCase):
    # One desktop for all: the screen reader's connection stays with its first bus.
    @classmethod
    def setUpClass(cls):
        cls.desktop = desktop()
        cls.desktop.__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        self.program = subprocess.Popen([PROGRAM])
        self.window = find_window()
        activate(self.window)

    def tearDown(self):
        if self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def accessible(self, role):
        return find_accessible(self.program.pid, role)

    def client_size(self):
        geometry = run("xwininfo", "-id", self.window)
        return (int(re.search(r"Width: (\d+)", geometry)[1]), int(re.search(r"Height: (\d+)", geometry)[1]))

    def test_window_is_fixed_at_its_designed_size(self):
        self.assertEqual(self.client_size(), (336, 289))
        hints = run("xprop", "-id", self.window, "WM_NORMAL_HINTS")
        self.assertIn("program specified minimum size: 336 by 289", hints)
        self.assertIn("program specified maximum size: 336 by 289", hints)
        run("wmctrl", "-i", "-r", self.window, "-b", "add,maximized_vert,maximized_horz")
        run("xdotool", "windowsize", self.window, "600", "500")
        settle(self.window)
        self.assertEqual(self.client_size(), (336, 289))

    def test_window_is_tied_to_its_launcher_and_carries_its_icon_sizes(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(DESKTOP_ENTRY)
        instance, window_class = re.findall(r'"([^"]*)"', run("xprop", "-id", self.window, "WM_CLASS"))
        self.assertEqual((instance, window_class), ("primi", entry["Desktop Entry"]["StartupWMClass"]))
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", run("xprop", "-id", self.window, "_NET_WM_ICON"))
        self.assertEqual(icons, [(size, size) for size in ("32", "48", "64", "128")])

    def test_window_minimises_and_restores(self):
        run("xdotool", "windowminimize", self.window)
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in run("xprop", "-id", self.window, "_NET_WM_STATE"),
                 what="the window to be minimised")
        run("wmctrl", "-i", "-a", self.window)
        wait_until_active(self.window)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", run("xprop", "-id", self.window, "_NET_WM_STATE"))
        self.assertEqual(self.client_size(), (336, 289))

    def test_clicks_and_keys_fill_the_list_and_the_close_key_ends_the_program(self):
        button = self.accessible("push button")
        self.assertEqual(button.name, "Ricerca primi")
        self.assertTrue(button.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertEqual(self.accessible("label").name, "Numeri primi:")
        lines = self.accessible("list")
        self.assertEqual(lines.name, "Numeri primi:")
        self.assertEqual(lines.childCount, 0)

        run("xdotool", "mousemove", "--window", self.window, "88", "48", "click", "1")
        wait_for(lambda: lines.childCount == 168, what="168 lines")
        self.assertEqual([lines.getChildAtIndex(i).name for i in range(168)], prime_lines())

        run("xdotool", "key", "space")
        wait_for(lambda: lines.childCount == 336, what="336 lines")
        self.assertEqual(lines.getChildAtIndex(335).name, "997")

        run("xdotool", "key", "alt+F4")
        self.assertEqual(exit_code(self.program, window=self.window), 0)

    def test_close_request_during_a_press_ends_the_program_cleanly(self):
        run("xdotool", "mousemove", "--window", self.window, "88", "48", "click", "1")
        run("wmctrl", "-i", "-c", self.window)
        self.assertEqual(exit_code(self.program, window=self.window), 0)


class WithoutDisplay(unittest.TestCase):
    def test_program_names_the_missing_display_and_fails(self):
        cases = [({}, "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"),
                 ({"DISPLAY": ":999"}, "no usable display (DISPLAY=:999 cannot be opened)")]
        for display, message in cases:
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
            env.update(display)
            with self.subTest(display=display), tempfile.TemporaryDirectory() as directory:
                result = subprocess.run([PROGRAM], env=env, cwd=directory, capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1)  # an exit, not a signal
                self.assertIn(f"primi: cannot open a window: {message}\n", result.stderr)
                self.assertEqual(os.listdir(directory), [], "no core file")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
