"""Press to pixels, as a user's screen sees it: the time from a click on the
button, sent through the X server's test extension, to the first damage inside
the list that the X server reports (the Damage extension), for programs each on
an X display of its own, so that no click takes the focus from another window."""
import contextlib
import os
import subprocess
import time

from Xlib import X, display
from Xlib.ext import damage, xtest

from desktop import start_xvfb, wait_for


class Pressed:
    """A program on a display, its window found by what it prints once shown."""

    def __init__(self, stack, command, display_name):
        env = dict(os.environ, DISPLAY=display_name)
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, text=True)
        stack.callback(self.process.wait)
        stack.callback(self.process.kill)
        words = self.process.stdout.readline().split()
        if len(words) != 10 or words[0] != "window":
            raise RuntimeError(f"{command[0]} did not say where its window is: {' '.join(words)!r}")
        self.window_id = int(words[1])
        self.list = tuple(map(int, words[3:7]))
        self.button = tuple(map(int, words[8:10]))

        self.x = display.Display(display_name)
        stack.callback(self.x.close)
        self.x.damage_query_version()
        self.root = self.x.screen().root
        self.window = self.x.create_resource_object("window", self.window_id)
        self.root.change_attributes(event_mask=X.StructureNotifyMask)
        self.window.damage_create(damage.DamageReportRawRectangles)
        self.damage_notify = self.x.extension_event.DamageNotify
        self.ping_atom = self.x.intern_atom("_NET_WM_PING")
        self.protocols = self.x.intern_atom("WM_PROTOCOLS")
        self.pings = 0

    def idle(self):
        """Returns once the program's window thread has handled everything sent
        to it before: it answers a ping, as from the window manager, in order, sending the answer
        to the root window for those that listen to its structure."""
        self.pings += 1
        from Xlib.protocol import event  # pylint: disable=import-outside-toplevel
        ping = event.ClientMessage(window=self.window, client_type=self.protocols,
                                   data=(32, [self.ping_atom, self.pings, self.window_id, 0, 0]))
        self.window.send_event(ping)
        self.x.flush()
        while True:
            answer = self.x.next_event()
            if (answer.type == X.ClientMessage and answer.window == self.root
                    and list(answer.data[1][:2]) == [self.ping_atom, self.pings]):
                return

    def inside_list(self, area):
        x, y, width, height = self.list
        return area.x < x + width and x < area.x + area.width and area.y < y + height and y < area.y + area.height

    def press(self):
        """Seconds from the click to the first damage inside the list."""
        # Where the window manager has put the window by now.
        at = self.root.translate_coords(self.window, *self.button)
        xtest.fake_input(self.x, X.MotionNotify, x=at.x, y=at.y)
        self.idle()
        start = time.perf_counter()
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.flush()
        while True:
            seen = self.x.next_event()
            if seen.type == self.damage_notify and seen.drawable.id == self.window_id and self.inside_list(seen.area):
                return time.perf_counter() - start


def window_manager(stack, display_name):
    """openbox on the display, as on the desktop's own, once it manages windows."""
    wm = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=display_name),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    stack.callback(wm.wait)
    stack.callback(wm.terminate)
    x = display.Display(display_name)
    check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wait_for(lambda: x.screen().root.get_full_property(check, X.AnyPropertyType), what="openbox")
    x.close()


def press_to_pixels(commands, rounds, warm_up=5):
    """The median seconds of each command's presses, pressed in turn, each round
    starting with the next program. Each program has an X server and an openbox
    of its own, started alike, so that neither side shares its display with the
    desktop's other clients."""
    with contextlib.ExitStack() as stack:
        displays = [start_xvfb(stack) for _ in commands]
        for name in displays:
            window_manager(stack, name)
        programs = [Pressed(stack, command, name) for command, name in zip(commands, displays)]
        times = [[] for _ in programs]
        for round_ in range(warm_up + rounds):
            first = round_ % len(programs)
            for which in list(range(first, len(programs))) + list(range(first)):
                took = programs[which].press()
                if round_ >= warm_up:
                    times[which].append(took)
        return [sorted(seen)[len(seen) // 2] for seen in times]
