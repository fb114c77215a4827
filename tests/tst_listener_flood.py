"""Clients that join the accessibility bus together, each registering event
listeners with the bus's registry as readers and test tools do when they start,
and then leave together, against the real program on a private desktop: the
window keeps answering meanwhile, a press through the button's action and the
list's count alike.

usage: dbus-run-session -- python3 tst_listener_flood.py PROGRAM"""
import os
import sys
import time
import unittest

import pyatspi
from gi.repository import GLib

from accessibility import Peer, received, reference
from desktop import LINES_PER_PRESS, Program, desktop

REGISTRY = ("org.a11y.atspi.Registry", "/org/a11y/atspi/registry")
# The events a reader listens to as it starts.
EVENTS = ["object:state-changed:focused", "object:state-changed:selected", "object:state-changed:checked",
          "object:state-changed:expanded", "object:state-changed:showing", "object:children-changed",
          "object:property-change:accessible-name", "object:property-change:accessible-description",
          "object:property-change:accessible-value", "object:text-changed:insert", "object:text-changed:delete",
          "object:text-caret-moved", "object:text-selection-changed", "object:active-descendant-changed",
          "object:selection-changed", "object:value-changed", "object:announcement", "window:activate",
          "window:deactivate", "document:load-complete"]
CLIENTS = 100
# A healthy window answers a probe in 0.1-0.2 s (most of it the probe's own
# polling for the answers), on a busy machine and in the sanitizer build too; the
# flood stalled it 6-18 s. A hang detector, not a speed goal.
BOUND = 3.0


class ListenerFlood(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.enterClassContext(desktop())

    def setUp(self):
        self.program = self.enterContext(Program(PROGRAM))
        self.button = reference(self.program.accessible(pyatspi.ROLE_PUSH_BUTTON, "Ricerca primi"))
        self.list = reference(self.program.list)
        self.peer = Peer()
        self.addCleanup(self.peer.leave)
        self.presses = 0

    def probe(self):
        """How long the window takes to answer a press through the button's
        action and then the list's count, with the press's lines in it."""
        started = time.monotonic()
        self.assertEqual(self.call(self.button, "org.a11y.atspi.Action", "DoAction", "(i)", 0), (True,))
        self.presses += 1
        count, = self.call(self.list, "org.freedesktop.DBus.Properties", "Get", "(ss)",
                           "org.a11y.atspi.Accessible", "ChildCount")
        self.assertEqual(count, LINES_PER_PRESS * self.presses)
        return time.monotonic() - started

    def call(self, target, interface, method, signature, *arguments):
        return received([self.peer.send(target, interface, method, GLib.Variant(signature, arguments))])[0]

    def test_the_window_answers_while_readers_register_and_leave(self):
        healthy = self.probe()
        clients = [Peer() for _ in range(CLIENTS)]
        registrations = [client.send(REGISTRY, "org.a11y.atspi.Registry", "RegisterEvent",
                                     GLib.Variant("(sass)", (event, [], "")))
                         for client in clients for event in EVENTS]
        during = [self.probe() for _ in range(3)]
        received(registrations, what="every registration answered")
        after = [self.probe() for _ in range(3)]
        for client in clients:
            client.leave()
        leaving = [self.probe() for _ in range(3)]
        slowest = max(during + after + leaving)
        self.assertLess(slowest, BOUND, f"healthy {healthy:.3f} s; while registering {during}, after {after}, "
                                        f"while leaving {leaving}")
        print(f"healthy {healthy:.3f} s, slowest under the flood {slowest:.3f} s", file=sys.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
