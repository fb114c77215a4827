"""Presses that readers and automation ask for through the button's action, sent
in a burst without waiting for each other's answers, against the real program on
a private desktop: every call answers true and is one press, in order.

usage: dbus-run-session -- python3 tst_reader_press.py PROGRAM"""
import os
import sys
import unittest

import pyatspi
from gi.repository import GLib

from accessibility import Peer, received, reference
from desktop import LINES_PER_PRESS, Program, desktop, expected_line


class ReaderPress(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.enterClassContext(desktop())

    def test_every_press_in_a_burst_is_a_press(self):
        with Program(PROGRAM) as program:
            button = reference(program.accessible(pyatspi.ROLE_PUSH_BUTTON, "Ricerca primi"))
            peer = Peer()
            self.addCleanup(peer.leave)
            pressed = 0
            for burst in (1, 30, 50):
                answers = received([peer.send(button, "org.a11y.atspi.Action", "DoAction", GLib.Variant("(i)", (0,)))
                                    for _ in range(burst)])
                self.assertEqual(answers, [(True,)] * burst)
                pressed += burst
                # The presses run in the order asked, before a call that comes after them.
                count, = received([peer.send(reference(program.list), "org.freedesktop.DBus.Properties", "Get",
                                             GLib.Variant("(ss)", ("org.a11y.atspi.Accessible", "ChildCount")))])[0]
                self.assertEqual(count, LINES_PER_PRESS * pressed)
            self.assertEqual(program.lines(), [expected_line(row) for row in range(LINES_PER_PRESS * pressed)])


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
