"""A storm of random input against the real window, from a seed: clicks, double
clicks and drags in and around the window, the wheel, keys, bursts of presses,
and the window manager's requests (minimise, restore, move, resize, maximise).
At checkpoints, once the window is idle, it checks that the window kept its
size, that the lines read from outside are the primes "2".."997" over and over,
and that the window answered every event within a bound.

The window is driven with XTEST on the X display, so the same storm runs against
the Qt window and against the Windows program under Wine; the lines are read by
a reader given by the caller (the accessibility bus, or a reader under Wine).

Its length comes from PRIMI_STORM_SECONDS (60 by default) or, to replay a run,
PRIMI_STORM_EVENTS; its seed from PRIMI_STORM_SEED (a fresh one by default)."""
import os
import random
import select
import subprocess
import sys
import time

from Xlib import X, display as xdisplay, error, protocol
from Xlib.ext import xtest

from desktop import DESIGNED_SIZE, LINES_PER_PRESS, Keyboard, alive, expected_line, health, run, wait_for

# Where the controls stand in the client area, as designed.
BUTTON = (32, 32, 113, 33)
LIST = (176, 32, 129, 225)
SCROLL_BAR = (289, 32, 16, 225)
LABEL = (176, 16, 60, 13)
SCREEN = (1024, 768)
# How long the window may take to answer after an event, plus per press the event
# sent: far longer than a press takes on a busy machine, far shorter than a hang.
ANSWER_BOUND = 20.0
PRESS_BOUND = 10.0
# How long a ping waits for its answer before it is sent again (openbox waits 3 s).
PING_AGAIN = 1.0
# How long the window manager may take to carry out the requests sent to it.
SETTLE_BOUND = 60.0
CHECKPOINT_EVERY = 25
BURST = 50
KEYS = ["space", "Return", "Tab", "shift+Tab", "Left", "Right", "Up", "Down", "Prior", "Next", "Home",
        "End", "Escape"] + list("0123456789") + list("abcdefghijklmnopqrstuvwxyz")


class StormFailure(AssertionError):
    pass


class Storm:
    """reader: count() -> int, line(row) -> str, message_box() -> its text or None,
    dismiss_message_box(). capacity: the most lines the list takes, when the program
    under test refuses lines beyond it."""

    def __init__(self, window, reader, seed, capacity=None):
        self.window_id = int(window, 0) if isinstance(window, str) else window
        self.reader = reader
        self.seed = seed
        self.rng = random.Random(seed)
        # The older lines read again at checkpoints; apart, so that they do not change the events.
        self.sample = random.Random(~seed)
        self.capacity = capacity
        self.x = xdisplay.Display()
        self.keyboard = Keyboard(self.x)
        self.root = self.x.screen().root
        # The window answers a ping on the root window, with one of these masks.
        self.root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
        self.window = self.x.create_resource_object("window", self.window_id)
        self.wm_protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.net_wm_ping = self.x.intern_atom("_NET_WM_PING")
        self.net_wm_state = self.x.intern_atom("_NET_WM_STATE")
        self.hidden = self.x.intern_atom("_NET_WM_STATE_HIDDEN")
        self.skip_pager = self.x.intern_atom("_NET_WM_STATE_SKIP_PAGER")
        self.pings = 0
        self.pinged_again = 0
        self.settled_again = 0
        self.menus_left_open = 0
        self.log = []
        self.events = 0
        self.presses_sent = 0
        self.checkpoints = 0
        self.checked = 0
        self.slowest_answer = 0.0
        self.boxes_seen = 0
        self.minimised = False
        self.maximised = False

    # --- the X side ---------------------------------------------------------------

    def ping(self, bound=ANSWER_BOUND):
        """Sends the window manager's ping and waits for the window's answer; returns
        how long it took. The window answers from its event loop, once it has taken
        in the input sent before, and not while a press runs. Like a window manager,
        it sends the ping again while no answer has come: Wine's X driver may keep an
        answer unsent until the next event reaches the window, and a window that is
        stuck answers none of them."""
        start = time.monotonic()
        stamps = set()
        next_send = start
        while True:
            now = time.monotonic()
            if now >= next_send:
                if stamps:
                    self.check_window()
                stamps.add(self.send_ping())
                next_send = now + PING_AGAIN
            remaining = bound - (now - start)
            if remaining <= 0:
                self.check_window()
                raise StormFailure(f"the window did not answer within {bound:.0f} s")
            while self.x.pending_events():
                reply = self.x.next_event()
                if (reply.type == X.ClientMessage and reply.client_type == self.wm_protocols
                        and reply.data[1][0] == self.net_wm_ping and reply.data[1][1] in stamps):
                    elapsed = time.monotonic() - start
                    self.slowest_answer = max(self.slowest_answer, elapsed)
                    if len(stamps) > 1:
                        self.pinged_again += 1
                    return elapsed
            select.select([self.x.fileno()], [], [], min(remaining, next_send - now))

    def check_window(self):
        """Fails at once when the window has gone, whatever the bound of the wait."""
        try:
            self.window.get_geometry()
        except error.BadDrawable:
            raise StormFailure("the window is gone") from None

    def send_ping(self):
        self.pings += 1
        event = protocol.event.ClientMessage(window=self.window, client_type=self.wm_protocols,
                                             data=(32, [self.net_wm_ping, self.pings, self.window_id, 0, 0]))
        self.window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()
        return self.pings

    def settle(self):
        """Returns once the window manager has carried out every request sent to it
        before: it handles requests in order, and answers this one by changing the
        window's state (a state with no effect on a desktop without a pager). Wine's
        X driver asks for the window's states too, from the window's style, and
        takes back one that the window manager set: under Wine 10 a message box
        opening or closing over the window may remove the state before it is seen.
        So the request is sent again while its state has not come; a state seen
        after any of them means every request before it was carried out."""
        for action, present in (("add", True), ("remove", False)):
            start = time.monotonic()
            sent = 0
            while True:
                now = time.monotonic()
                if now >= start + sent * PING_AGAIN:
                    if sent:
                        self.settled_again += 1
                    run("wmctrl", "-i", "-r", str(self.window_id), "-b", f"{action},skip_pager")
                    sent += 1
                if (self.skip_pager in self.wm_state()) == present:
                    break
                if now - start > SETTLE_BOUND:
                    raise TimeoutError("timed out waiting for the window manager")
                time.sleep(0.05)

    def wm_state(self):
        state = self.window.get_full_property(self.net_wm_state, X.AnyPropertyType)
        return list(state.value) if state else []

    def origin(self):
        position = self.window.translate_coords(self.root, 0, 0)
        return -position.x, -position.y

    def client_size(self):
        geometry = self.window.get_geometry()
        return geometry.width, geometry.height

    def frame_extents(self):
        extents = self.window.get_full_property(self.x.intern_atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
        return tuple(extents.value) if extents else (0, 0, 0, 0)

    def box_open(self):
        """The window the program shows over the main one, if any, once the window
        manager has taken in what the program asked before its last answer."""
        self.settle()
        clients = self.root.get_full_property(self.x.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        for client in clients.value if clients else []:
            try:
                owner = self.x.create_resource_object("window", client).get_wm_transient_for()
            except error.BadWindow:  # closed meanwhile
                continue
            if owner is not None and owner.id == self.window_id:
                return client
        return None

    def message_box(self):
        """The text of the program's message box once the window is idle, or None.
        A reader that sees the program's state as it asks is asked at once; one fed
        by events (the accessibility bus) once the box is on the desktop."""
        if getattr(self.reader, "current", False):
            # A box still being built or taken down has no text yet or no more: wait
            # for it to be either whole or gone.
            answer = wait_for(lambda: [text for text in [self.reader.message_box()] if text != ""],
                              what="the message box to settle")
            return answer[0]
        if not self.box_open():
            return None
        return wait_for(self.reader.message_box, what="the message box's text")

    def is_hidden(self):
        return self.hidden in self.wm_state()

    def key(self, combination):
        self.keyboard.key(combination)
        if combination in ("space", "Return"):
            self.presses_sent += 1

    def move_pointer(self, point):
        x = min(max(point[0], 0), SCREEN[0] - 1)
        y = min(max(point[1], 0), SCREEN[1] - 1)
        xtest.fake_input(self.x, X.MotionNotify, x=x, y=y)

    def click(self, point, button=1, times=1):
        self.move_pointer(point)
        for _ in range(times):
            xtest.fake_input(self.x, X.ButtonPress, button)
            xtest.fake_input(self.x, X.ButtonRelease, button)

    def drag(self, start, end, steps):
        self.move_pointer(start)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        for step in range(1, steps + 1):
            self.move_pointer((start[0] + (end[0] - start[0]) * step // steps,
                               start[1] + (end[1] - start[1]) * step // steps))
        xtest.fake_input(self.x, X.ButtonRelease, 1)

    def wm(self, *command):
        """Sends a request with the window manager's own tools, as a person's desktop
        would; says in the log when a tool refused it."""
        result = subprocess.run(command, capture_output=True, text=True)
        return f" (refused: {result.stderr.strip()})" if result.returncode else ""

    # --- the generator ------------------------------------------------------------

    def on_client_area(self, point):
        left, top = self.origin()
        return (not self.minimised and left <= point[0] < min(left + DESIGNED_SIZE[0], SCREEN[0])
                and top <= point[1] < min(top + DESIGNED_SIZE[1], SCREEN[1]))

    def point_in(self, area):
        """A random point of an area given in client coordinates, on the screen."""
        left, top = self.origin()
        x, y, width, height = area
        return left + x + self.rng.randrange(width), top + y + self.rng.randrange(height)

    def random_point(self):
        kind = self.rng.choices(["button", "list", "scroll bar", "label", "client", "title bar", "outside"],
                                [6, 5, 3, 1, 2, 2, 2])[0]
        if kind == "title bar":
            # The caption only: the title bar's buttons would close or shade the window.
            top = self.frame_extents()[2]
            area = (40, -top + 2, DESIGNED_SIZE[0] - 120, max(top - 4, 1)) if top > 4 else (0, 0, 1, 1)
        elif kind == "outside":
            # Beside the window on one side, as far as the screen allows.
            left, top = self.origin()
            side = self.rng.randrange(4)
            along = self.rng.randrange(SCREEN[1 - side % 2])
            away = self.rng.randrange(40, 300)
            point = [(left - away, along), (along, top - 30 - away), (left + DESIGNED_SIZE[0] + away, along),
                     (along, top + DESIGNED_SIZE[1] + away)][side]
            return kind, (min(max(point[0], 0), SCREEN[0] - 1), min(max(point[1], 0), SCREEN[1] - 1))
        else:
            area = {"button": BUTTON, "list": LIST, "scroll bar": SCROLL_BAR, "label": LABEL,
                    "client": (0, 0) + DESIGNED_SIZE}[kind]
        return kind, self.point_in(area)

    def next_event(self):
        """Chooses and sends one event; returns its description for the log."""
        rng = self.rng
        kind = rng.choices(["click", "double click", "drag", "wheel", "key", "burst", "window menu",
                            "minimise", "move", "resize", "maximise"],
                           [30, 6, 5, 6, 30, 1, 2, 2, 2, 2, 2])[0]
        if self.minimised and kind != "minimise" and rng.random() < 0.3:
            kind = "restore"
        if kind in ("click", "double click"):
            where, point = self.random_point()
            # The other buttons only on the window: the desktop's menus live on them elsewhere.
            button = rng.choices([1, 2, 3], [10, 1, 1])[0]
            if button != 1 and not self.on_client_area(point):
                button = 1
            if where == "button" and button == 1:
                self.presses_sent += 2 if kind == "double click" else 1
            self.click(point, button, 2 if kind == "double click" else 1)
            return f"{kind} {where} {point} button {button}"
        if kind == "drag":
            start_where, start = self.random_point()
            end_where, end = self.random_point()
            self.drag(start, end, rng.randrange(1, 8))
            return f"drag {start_where} {start} to {end_where} {end}"
        if kind == "wheel":
            where, point = self.random_point()
            if where == "title bar":  # the wheel there shades the window
                where, point = "list", self.point_in(LIST)
            notches = rng.randrange(1, 6)
            self.click(point, rng.choice([4, 5]), notches)
            return f"wheel {where} {point} x{notches}"
        if kind == "key":
            name = rng.choice(KEYS)
            self.key(name)
            return f"key {name}"
        if kind == "burst":
            for _ in range(BURST):
                self.key("space")
            return f"{BURST} x space"
        if kind == "window menu":
            # Opens the window menu (under Wine the program's own) and closes it again: the
            # second Escape leaves the menu mode that Windows keeps after the first.
            self.key("alt+space")
            self.key("Escape")
            self.key("Escape")
            return "alt+space, Escape, Escape" + self.leave_menu()
        if kind == "minimise":
            refused = self.wm("xdotool", "windowminimize", str(self.window_id))
            self.minimised = True
            return "minimise" + refused
        if kind == "restore":
            self.restore()
            return "restore"
        if kind == "move":
            target = (rng.randrange(0, SCREEN[0] - DESIGNED_SIZE[0]),
                      rng.randrange(0, SCREEN[1] - DESIGNED_SIZE[1] - 30))
            return f"move to {target}" + self.wm("xdotool", "windowmove", str(self.window_id), *map(str, target))
        if kind == "resize":
            size = (rng.randrange(100, 900), rng.randrange(100, 700))
            return f"resize request {size}" + self.wm("xdotool", "windowsize", str(self.window_id), *map(str, size))
        self.maximised = not self.maximised
        refused = self.wm("wmctrl", "-i", "-r", str(self.window_id), "-b",
                          ("add" if self.maximised else "remove") + ",maximized_vert,maximized_horz")
        return ("maximise request" if self.maximised else "unmaximise request") + refused

    def leave_menu(self):
        """A menu still open once the program has handled the keys (one that opened
        after its Escapes had come) is closed with Escape, as a person closes it, so
        that the next random key is not taken as one of its items."""
        for times in range(5):
            self.reader.wait_until_input_handled()
            if not self.reader.in_menu():
                self.menus_left_open += bool(times)
                return f" (then Escape x{times})" if times else ""
            self.key("Escape")
        raise StormFailure("the window menu did not close with Escape: " + self.reader.state())

    def restore(self):
        """Activates the window, as its task bar entry would. While a message box is
        open the window manager activates the box instead, and the window may stay
        minimised until the box is gone."""
        self.wm("wmctrl", "-i", "-a", str(self.window_id))
        try:
            wait_for(lambda: not self.is_hidden() or self.message_box() is not None,
                     what="the window to be restored")
        except TimeoutError:
            raise StormFailure("the window was not restored; the desktop's windows:\n" + self.desktop_state()) from None
        self.minimised = self.is_hidden()

    def desktop_state(self):
        windows = subprocess.run(["wmctrl", "-l"], capture_output=True, text=True).stdout.split("\n")
        return "".join(line + "\n" + run("xprop", "-id", line.split()[0], "_NET_WM_STATE", "WM_STATE",
                                           "WM_TRANSIENT_FOR") for line in windows if line)

    # --- checkpoints -----------------------------------------------------------------

    def idle_count(self):
        """The line count once the window is idle: the same before and after a round
        trip through the window's event queue."""
        self.ping()
        count = self.reader.count()
        while True:
            self.ping()
            again = self.reader.count()
            if again == count:
                return count
            count = again

    def checkpoint(self):
        self.checkpoints += 1
        if self.minimised or self.is_hidden():  # a click may have minimised it too
            self.restore()
        if self.maximised:
            self.next_event_maximise_off()
        left, top = self.origin()
        if not (0 <= left <= SCREEN[0] - DESIGNED_SIZE[0] and 30 <= top <= SCREEN[1] - DESIGNED_SIZE[1]):
            self.wm("xdotool", "windowmove", str(self.window_id), "200", "150")  # back where it can be seen
        # The program takes the window manager's changes in turn, and may answer
        # them with a change of its own: its X window has its size once the program
        # has handled what came before and the window manager has taken that in.
        try:
            self.settle()
            self.reader.wait_until_input_handled()
            self.settle()
        except TimeoutError:
            raise StormFailure("the window manager did not answer; the desktop's windows:\n"
                               + self.desktop_state()) from None
        size = self.client_size()
        if size != DESIGNED_SIZE:
            self.ping()
            raise StormFailure(f"the client area is {size[0]} x {size[1]}, not {DESIGNED_SIZE[0]} x {DESIGNED_SIZE[1]}"
                               f" (then {self.client_size()}); the desktop's windows:\n" + self.desktop_state()
                               + run("xprop", "-id", str(self.window_id), "WM_NORMAL_HINTS"))
        count = self.idle_count()
        box = self.message_box()
        if box is not None:
            self.boxes_seen += 1
            if box != "Unable to insert a line":
                raise StormFailure(f"a message box says {box!r}")
        if self.capacity is None:
            if count % LINES_PER_PRESS:
                raise StormFailure(f"{count} lines once idle, not a multiple of {LINES_PER_PRESS}")
        elif count > self.capacity:
            raise StormFailure(f"{count} lines in a list that takes {self.capacity}")
        elif box is not None and count != self.capacity:
            raise StormFailure(f"a line was refused at {count} lines, before the list was full")
        if count < self.checked:
            raise StormFailure(f"{count} lines, fewer than the {self.checked} seen before")
        # Every new line, and a few older ones again: none lost, none changed.
        rows = list(range(self.checked, count))
        if self.checked:
            rows += [self.sample.randrange(self.checked) for _ in range(5)]
        for row in rows:
            line = self.reader.line(row)
            if line != expected_line(row):
                raise StormFailure(f"line {row} is {line!r}, not {expected_line(row)!r}")
        self.checked = count
        return count

    def next_event_maximise_off(self):
        self.wm("wmctrl", "-i", "-r", str(self.window_id), "-b", "remove,maximized_vert,maximized_horz")
        self.maximised = False

    # --- the run -------------------------------------------------------------------

    def run(self, seconds=None, events=None):
        """Sends events for a time or a number of events, with checkpoints; then
        leaves the window idle, its message box dismissed, every line checked."""
        deadline = time.monotonic() + (seconds or 0)
        while (self.events < events) if events is not None else (time.monotonic() < deadline):
            presses = self.presses_sent
            description = self.next_event()
            self.events += 1
            self.log.append(description)
            answer = self.ping(ANSWER_BOUND + PRESS_BOUND * (self.presses_sent - presses))
            self.log[-1] += f"  (answered in {answer * 1000:.0f} ms)"
            if not alive():
                raise StormFailure("the desktop broke down")
            if self.events % CHECKPOINT_EVERY == 0:
                self.log.append(f"checkpoint: {self.checkpoint()} lines")
        # A replay cut at the failing event is too short to fill the list.
        self.finish(must_fill=events is None)

    def finish(self, must_fill):
        self.close_message_boxes()
        self.key("Escape")  # closes any menu the storm left open
        self.log.append(f"final: {self.checkpoint()} lines")
        self.close_message_boxes()
        # Presses still queued may open more boxes, and a window under a box takes
        # no close request: only once the program has handled all its input is it
        # ready for one.
        self.reader.wait_until_input_handled()
        while self.message_box() is not None:
            self.close_message_boxes()
            self.reader.wait_until_input_handled()
        if must_fill and self.capacity is not None and self.checked < self.capacity:
            raise StormFailure(f"the list never filled ({self.checked} of {self.capacity} lines): no refusal came")

    def close_message_boxes(self):
        """Presses still queued behind a refusal open one box after another: closes
        them until none has come over three idle round trips."""
        quiet = 0
        last = None
        for _ in range(2 * BURST + 10):
            self.idle_count()
            if self.message_box() is None:
                quiet += 1
                if quiet == 3:
                    return
                continue
            quiet = 0
            self.boxes_seen += 1
            box = self.box_open()
            if box is not None and box == last:
                # Still the box that was told to close: close it as a person would.
                self.wm("wmctrl", "-i", "-a", str(box))
                wait_for(lambda: self.active_window() == box or self.box_open() != box,
                         what="the message box to take the focus or close")
                self.key("Escape")
            else:
                self.reader.dismiss_message_box()
            last = box
        raise StormFailure("message boxes kept coming once the storm was over")

    def active_window(self):
        active = self.root.get_full_property(self.x.intern_atom("_NET_ACTIVE_WINDOW"), X.AnyPropertyType)
        return active.value[0] if active else None

    def summary(self):
        return (f"seed {self.seed}: {self.events} events, {self.presses_sent} presses sent, "
                f"{self.checkpoints} checkpoints, {self.checked} lines checked, "
                f"{self.boxes_seen} message boxes seen, slowest answer {self.slowest_answer * 1000:.0f} ms, "
                f"{self.pinged_again} answers after the ping was sent again, "
                f"{self.settled_again} window manager requests sent again, "
                f"{self.menus_left_open} menus closed after their Escapes")

    def report(self, failure):
        print(f"storm failed: {failure!r}", file=sys.stderr)
        print(f"the desktop: {health()}", file=sys.stderr)
        print(f"replay with PRIMI_STORM_SEED={self.seed} PRIMI_STORM_EVENTS={self.events}", file=sys.stderr)
        print("event log:", file=sys.stderr)
        for number, line in enumerate(self.log, 1):
            print(f"  {number:5} {line}", file=sys.stderr)


def settings():
    """The seed and the length of a storm, from the environment."""
    seed = int(os.environ.get("PRIMI_STORM_SEED") or random.SystemRandom().randrange(1 << 32))
    events = os.environ.get("PRIMI_STORM_EVENTS")
    seconds = float(os.environ.get("PRIMI_STORM_SECONDS") or 60)
    return seed, (int(events) if events else None), seconds
