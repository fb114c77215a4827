"""The desktop tests' part that reads the program's windows through the
accessibility bus, as a screen reader does, and talks to it as other clients of
the bus do."""
import pyatspi
from gi.repository import Atspi, Gio, GLib

from desktop import wait_for


def applications(pid, cached=True):
    """The program's applications on the bus: one, once it has joined it.
    cached=False: their objects are read afresh at each call, for a reader that
    does not follow the bus's events."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            if not cached:
                app.set_cache_mask(Atspi.Cache.NONE)
            yield app


def find(pid, predicate, cached=True):
    """The first accessible in the program's windows for which predicate holds, or None."""
    for app in applications(pid, cached):
        found = pyatspi.findDescendant(app, predicate)
        if found is not None:
            return found
    return None


def find_accessible(pid, role, name=None, cached=True):
    """The first accessible of this role (an Atspi.Role: releases name roles
    differently) and name in the windows of the program with this process id, once
    it is there."""
    return wait_for(lambda: find(pid, lambda node: node.getRole() == role and (name is None or node.name == name),
                                 cached),
                    what=f"an accessible {role} {name or ''}")


def message_box(pid, cached=True, hidden_too=False):
    """The program's message box while it is on the screen, or None. hidden_too:
    also while it is hidden but still there, for a reader that compares with what
    the window manager still shows."""
    for app in applications(pid, cached):
        for window in app:
            if window is not None and window.getRole() in (Atspi.Role.ALERT, Atspi.Role.DIALOG) \
                    and (hidden_too or window.getState().contains(pyatspi.STATE_SHOWING)):
                return window
    return None


def text_of(box):
    """The message in a message box; "" while the box has none yet."""
    label = pyatspi.findDescendant(box, lambda node: node.getRole() == Atspi.Role.LABEL and node.name)
    return label.name if label is not None else ""


def names(lines, start=0):
    """The names of a list's lines from this row on, as a screen reader reads them."""
    return [lines.getChildAtIndex(row).name for row in range(start, lines.childCount)]


class Peer:
    """A client of its own on the accessibility bus that sends calls without
    waiting for their answers, as clients that pipeline their requests do."""

    def __init__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1).unpack()[0]
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags)

    def send(self, target, interface, method, arguments=None, answered=True):
        """Sends a call to target, a (bus name, object path) pair. Returns a list
        that will hold the call's answer, its arguments as a tuple or the error's
        name, once received(); or None when nobody is to read the answer."""
        answer = [] if answered else None

        def done(connection, result):
            try:
                answer.append(connection.call_finish(result).unpack())
            except GLib.Error as failure:
                answer.append(Gio.DBusError.get_remote_error(failure) or failure.message)
        self.connection.call(*target, interface, method, arguments, None, Gio.DBusCallFlags.NONE, 600_000, None,
                             done if answered else None)
        return answer

    def leave(self):
        self.connection.flush_sync()
        self.connection.close_sync()


def received(answers, what="the answers"):
    """Waits until every one of these sends has its answer; returns the answers."""
    context = GLib.MainContext.default()

    def all_in():
        while context.pending():
            context.iteration(False)
        return all(answers)
    wait_for(all_in, timeout=300, what=what)
    return [answer[0] for answer in answers]


def reference(accessible):
    """Where an accessible is on the bus: its program's bus name and its path."""
    return accessible.app.bus_name, accessible.path
