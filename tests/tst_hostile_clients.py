"""Peers on the accessibility bus that pipeline, flood and misbehave, against the
real program on a private desktop: a reader that asks for a thousand lines before
it reads any, clients that ask for every child at once and leave without reading
the answers, and a seeded storm of calls with edge and malformed arguments on the
program's objects (the list, its items, the window, the button). The program stays
alive and answering, and no line is lost.

usage: dbus-run-session -- python3 tst_hostile_clients.py PROGRAM
A failing storm prints its seed; PRIMI_HOSTILE_SEED=S replays it."""
import os
import random
import sys
import unittest

import pyatspi
from gi.repository import GLib

from accessibility import Peer, received, reference
from desktop import LINES_PER_PRESS, TITLE, Program, desktop, expected_line, wait_for

INT_MIN, INT_MAX = -2**31, 2**31 - 1
UINT_MAX = 2**32 - 1
ACCESSIBLE = "org.a11y.atspi.Accessible"
COMPONENT = "org.a11y.atspi.Component"
ACTION = "org.a11y.atspi.Action"
TABLE = "org.a11y.atspi.Table"
PROPERTIES = "org.freedesktop.DBus.Properties"

# The calls of the storm, by interface: method, argument signature, and whether
# its integers must name a line of the list. Left out, as they crash the toolkit's
# accessibility bridge whatever the program answers (the README's known limits):
# calls with fewer arguments than their signature; Properties.GetAll;
# GetRowColumnExtentsAtIndex, GetRowExtentAt, GetColumnExtentAt and IsSelected on
# a cell that does not exist (so they get lines that do); Table calls
# on a line's item; and EditableText on any object, which the bridge answers through
# a fallback that crashes or stalls on out-of-range offsets.
CALLS = {
    ACCESSIBLE: [("GetChildAtIndex", "i", False), ("GetChildren", "", False), ("GetIndexInParent", "", False),
                 ("GetRelationSet", "", False), ("GetRole", "", False), ("GetRoleName", "", False),
                 ("GetLocalizedRoleName", "", False), ("GetState", "", False), ("GetAttributes", "", False),
                 ("GetApplication", "", False), ("GetInterfaces", "", False), ("NoSuchMethod", "i", False)],
    COMPONENT: [("Contains", "iiu", False), ("GetAccessibleAtPoint", "iiu", False), ("GetExtents", "u", False),
                ("GetPosition", "u", False), ("GetSize", "", False), ("GetLayer", "", False),
                ("GetMDIZOrder", "", False), ("GetAlpha", "", False), ("GrabFocus", "", False),
                ("SetExtents", "iiiiu", False), ("SetPosition", "iiu", False), ("SetSize", "ii", False)],
    ACTION: [("GetActions", "", False), ("GetName", "i", False), ("GetDescription", "i", False),
             ("GetKeyBinding", "i", False), ("DoAction", "i", False)],
    TABLE: [("GetAccessibleAt", "ii", False), ("GetIndexAt", "ii", False), ("GetRowAtIndex", "i", False),
            ("GetColumnAtIndex", "i", False), ("GetRowDescription", "i", False),
            ("GetColumnDescription", "i", False), ("GetColumnHeader", "i", False), ("GetSelectedRows", "", False),
            ("GetSelectedColumns", "", False), ("IsRowSelected", "i", False), ("IsColumnSelected", "i", False),
            ("AddRowSelection", "i", False), ("RemoveRowSelection", "i", False),
            ("AddColumnSelection", "i", False), ("RemoveColumnSelection", "i", False),
            ("GetRowColumnExtentsAtIndex", "i", True), ("GetRowExtentAt", "ii", True),
            ("GetColumnExtentAt", "ii", True), ("GetRowHeader", "i", False), ("IsSelected", "ii", True)],
}
PROPERTY_NAMES = {ACCESSIBLE: ["Name", "Description", "Parent", "ChildCount", "Locale", "NoSuchProperty"],
                  COMPONENT: ["NoSuchProperty"], ACTION: ["NActions"],
                  TABLE: ["NRows", "NColumns", "Caption", "Summary", "NSelectedRows", "NSelectedColumns"]}


class HostileClients(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.enterClassContext(desktop())

    def setUp(self):
        self.program = self.enterContext(Program(PROGRAM))
        self.list = self.program.list
        self.button = self.program.accessible(pyatspi.ROLE_PUSH_BUTTON)
        self.window = self.program.accessible(pyatspi.ROLE_FRAME, TITLE)
        self.peer = Peer()
        self.addCleanup(self.peer.leave)
        self.presses = 0

    def press(self, times):
        """Presses the button through its action, as a reader can, each time once
        the lines of the press before are in: the button takes one press at a time."""
        for _ in range(times):
            self.button.queryAction().doAction(0)
            self.presses += 1
            self.program.wait_for_lines(LINES_PER_PRESS * self.presses)

    def call(self, target, interface, method, signature="", *arguments):
        return received([self.peer.send(target, interface, method, GLib.Variant(f"({signature})", arguments))])[0]

    def name(self, path):
        return self.call((reference(self.list)[0], path), PROPERTIES, "Get", "ss", ACCESSIBLE, "Name")[0]

    def assert_answering_with_every_line(self, context=""):
        """The program runs and answers, and holds the lines of every press, in order."""
        self.assertTrue(self.program.running(), f"the program ended{context}")
        lines = reference(self.list)
        count = self.call(lines, PROPERTIES, "Get", "ss", ACCESSIBLE, "ChildCount")[0]
        self.assertEqual(count, LINES_PER_PRESS * self.presses, f"lines lost{context}")
        for row in {0, count // 2, count - 1}:
            (bus, path), = self.call(lines, ACCESSIBLE, "GetChildAtIndex", "i", row)
            self.assertEqual(self.name(path), expected_line(row), f"line {row} misread{context}")

    def test_a_reader_that_asks_for_a_thousand_lines_before_reading_reads_every_one(self):
        self.press(6)
        lines = reference(self.list)
        children = received([self.peer.send(lines, ACCESSIBLE, "GetChildAtIndex", GLib.Variant("(i)", (row,)))
                             for row in range(1000)])
        names = received([self.peer.send((bus, path), PROPERTIES, "Get",
                                         GLib.Variant("(ss)", (ACCESSIBLE, "Name")))
                          for (bus, path), in children])
        self.assertEqual([name for name, in names], [expected_line(row) for row in range(1000)])

    def test_every_child_at_once_gives_references_that_stay_valid(self):
        self.press(60)
        self.list.queryTable().addRowSelection(5000)
        children, = self.call(reference(self.list), ACCESSIBLE, "GetChildren")
        self.assertEqual(len(children), LINES_PER_PRESS * self.presses)
        given = [(row, path) for row, (bus, path) in enumerate(children) if path != "/org/a11y/atspi/null"]
        self.assertIn(5000, [row for row, path in given], "the selected line")
        self.assertLess(len(given), 40, "the lines on screen and the selected one")
        names = received([self.peer.send((reference(self.list)[0], path), PROPERTIES, "Get",
                                         GLib.Variant("(ss)", (ACCESSIBLE, "Name"))) for row, path in given])
        self.assertEqual([name for name, in names], [expected_line(row) for row, path in given])

    def test_many_clients_asking_for_every_child_and_leaving_do_not_stop_the_program(self):
        self.press(55)
        lines = reference(self.list)
        for _ in range(40):
            peer = Peer()
            for _ in range(20):
                peer.send(lines, ACCESSIBLE, "GetChildren", answered=False)
            peer.leave()
        self.assert_answering_with_every_line()

    def test_a_storm_of_calls_with_edge_and_malformed_arguments(self):
        seed = int(os.environ.get("PRIMI_HOSTILE_SEED") or random.SystemRandom().randrange(2**32))
        chooser = random.Random(seed)
        self.press(3)
        self.list.queryComponent().grabFocus()
        targets = [("the list", reference(self.list), [ACCESSIBLE, COMPONENT, ACTION, TABLE]),
                   ("the window", reference(self.window), [ACCESSIBLE, COMPONENT, ACTION]),
                   ("the button", reference(self.button), [ACCESSIBLE, COMPONENT, ACTION])]
        for row in (0, 300):  # on screen and not
            targets.append((f"line {row}", reference(self.list.getChildAtIndex(row)), [ACCESSIBLE, COMPONENT]))
        log = []
        try:
            for checkpoint in range(15):
                answers = []
                for _ in range(200):
                    what, target, interfaces = chooser.choice(targets)
                    interface, method, variant = self.random_call(chooser, chooser.choice(interfaces))
                    log.append(f"{what}: {interface}.{method}{variant}")
                    answers.append(self.peer.send(target, interface, method, variant))
                received(answers, what="every call answered")
                # Presses through the button's action come as one once it is released.
                wait_for(lambda: not self.button.getState().contains(pyatspi.STATE_PRESSED),
                         what="the button released")
                count = self.list.childCount
                self.assertGreaterEqual(count, LINES_PER_PRESS * self.presses, "lines lost")
                self.assertEqual(count % LINES_PER_PRESS, 0, "a press cut short")
                self.presses = count // LINES_PER_PRESS
                self.assert_answering_with_every_line(f" after {len(log)} calls")
        except BaseException as failure:
            raise AssertionError(f"storm seed {seed} (replay with PRIMI_HOSTILE_SEED={seed}); its last calls:\n"
                                 + "\n".join(log[-20:])) from failure

    def random_call(self, chooser, interface):
        count = self.list.childCount
        if chooser.random() < 0.1:
            names = PROPERTY_NAMES[interface]
            return PROPERTIES, "Get", GLib.Variant("(ss)", (interface, chooser.choice(names)))
        method, signature, on_a_line = chooser.choice(CALLS[interface])
        integers = [0, 1, -1, 2, count - 1, count, count + 1, INT_MAX, INT_MIN, chooser.randrange(-count, 2 * count)]
        values = {"i": lambda: chooser.randrange(count) if on_a_line else chooser.choice(integers),
                  "u": lambda: chooser.choice([0, 1, 2, 3, 4, UINT_MAX]),
                  "s": lambda: chooser.choice(["", "x" * 10000, "Ricerca primi", "\u00e8\u2603"])}
        arguments = [values[kind]() for kind in signature]
        if on_a_line and len(signature) == 2:
            arguments[1] = 0  # the one column
        if chooser.random() < 0.05:  # one argument more than the signature, or of another type
            signature, arguments = signature + "s", arguments + ["extra"]
        elif arguments and not on_a_line and chooser.random() < 0.05:
            signature, arguments = "s" + signature[1:], [str(arguments[0])] + arguments[1:]
        return interface, method, GLib.Variant(f"({signature})", tuple(arguments))


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
