"""The real program as a native Wayland client, under weston's headless back-end:
what it asks of the compositor (read from the protocol log), a press through the
accessibility bus, and the messages when no display can be used; and under weston
on an X server, which takes input, a click on the close button of the frame that
Qt draws, ending the program cleanly, also when Qt's Wayland event threads run late;
and under weston and mutter on an X server, their maximise, full-screen and resize
requests (keys, the frame's maximise button and its corner), which leave the
program running at its designed size with its lines.

usage: dbus-run-session -- python3 tst_wayland.py PROGRAM SLOW_WAYLAND_EVENTS
(SLOW_WAYLAND_EVENTS: the library that, preloaded, makes those threads late)"""
import contextlib
import functools
import itertools
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest

import pyatspi
from Xlib import X, display
from Xlib.ext import xtest

from desktop import (DESIGNED_SIZE, LINES_PER_PRESS, PRIMES, TITLE, Keyboard, Program, session_environment, start_xvfb,
                     wait_for)

SOCKET = "primi-test"
# An object in libwayland's protocol log: "xdg_toplevel@15" up to 1.22, "xdg_toplevel#15" from 1.23.
OBJECT_ID = r"[@#]\d+"
PLATFORMS = f"/usr/lib/{sysconfig.get_config_var('MULTIARCH')}/qt6/plugins/platforms"


@functools.cache
def why_no_private_mounts():
    """Why this machine cannot hide a folder from one process (behind a bind mount
    in a mount namespace of its own), or None if it can: a plain chroot or a
    container may refuse mount namespaces."""
    if not shutil.which("unshare"):
        return "no unshare here"
    probe = subprocess.run(["unshare", "--mount", "mount", "--bind", PLATFORMS, PLATFORMS],
                           capture_output=True, text=True)
    if probe.returncode:
        return f"no private mounts here (unshare --mount: {probe.stderr.strip() or probe.returncode})"
    return None


def private_folder(stack):
    folder = stack.enter_context(tempfile.TemporaryDirectory())
    os.chmod(folder, 0o700)
    return folder


# One accessibility bus for all: a reader's connection stays with its first bus.
module_stack = contextlib.ExitStack()


def setUpModule():
    os.environ.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                           env=dict(os.environ, XDG_RUNTIME_DIR=private_folder(module_stack)),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    module_stack.callback(bus.wait)
    module_stack.callback(bus.terminate)


def tearDownModule():
    module_stack.close()


class Wayland(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stack = contextlib.ExitStack()
        runtime = private_folder(cls.stack)
        os.environ.update(XDG_RUNTIME_DIR=runtime)
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", f"--socket={SOCKET}", "--no-config",
                                   "--idle-time=0"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.stack.callback(weston.wait)
        cls.stack.callback(weston.terminate)
        wait_for(lambda: os.path.exists(os.path.join(runtime, SOCKET)), what="weston's socket")

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def test_native_client_asks_for_its_fixed_size_title_and_app_id_and_fills_the_list(self):
        with tempfile.TemporaryFile("w+") as log, \
                Program(PROGRAM, window=False, stderr=log,
                        env=session_environment(WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="1")) as program:
            button = program.accessible(pyatspi.ROLE_PUSH_BUTTON)
            self.assertEqual(button.name, "Ricerca primi")
            button.queryAction().doAction(0)
            program.wait_for_lines(LINES_PER_PRESS)
            self.assertEqual(program.lines(), PRIMES)
            self.assertTrue(program.running())
            log.seek(0)
            requests = re.findall(rf"-> xdg_toplevel{OBJECT_ID}\.(\w+)\((.*)\)", log.read())
        size = "{}, {}".format(*DESIGNED_SIZE)
        for request in [("set_min_size", size), ("set_max_size", size),
                        ("set_title", f'"{TITLE}"'), ("set_app_id", '"io.github.primi.TrovaNumeriPrimi"')]:
            self.assertIn(request, requests)

    def test_program_names_what_keeps_it_from_a_display_and_fails(self):
        # Each way a session can lack a display that the program tells apart: an
        # exit with the reason, not a signal, and no core file.
        cases = [("no display", session_environment(), None,
                  "no display (neither WAYLAND_DISPLAY nor DISPLAY is set)"),
                 ("unreachable X server", session_environment(DISPLAY=":999"), None,
                  "no usable display (DISPLAY=:999 cannot be opened)"),
                 ("unreachable compositor", session_environment(WAYLAND_DISPLAY="no-such-compositor"), None,
                  "no usable display (WAYLAND_DISPLAY=no-such-compositor cannot be opened)"),
                 ("plugin missing", session_environment(WAYLAND_DISPLAY=SOCKET), self.without_wayland_plugin,
                  "Qt's Wayland platform plugin is missing (install the package qt6-wayland)")]
        for name, env, prefix, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                result = subprocess.run([*(prefix() if prefix else []), PROGRAM], env=env, cwd=directory,
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"primi: cannot open a window: {message}\n", result.stderr)
                self.assertEqual(os.listdir(directory), [], "no core file")

    def without_wayland_plugin(self):
        """A command prefix that runs the program with Qt's plugins as they are
        without qt6-wayland: its platform plugins hidden."""
        reason = why_no_private_mounts()
        if reason:
            self.skipTest(reason)
        without_plugin = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, without_plugin)
        for name in os.listdir(PLATFORMS):
            if "wayland" not in name:
                shutil.copy(os.path.join(PLATFORMS, name), without_plugin)
        return ["unshare", "--mount", "sh", "-c", f'mount --bind {without_plugin} {PLATFORMS} && exec "$0"']


class CompositorOnX:
    """A compositor showing its output in a 400x400 window on a private X server,
    which takes input there: the pointer, its buttons and the keys come through the
    X server's test extension, as a mouse and a keyboard send them."""
    # The close and maximise buttons of the frame that Qt draws, and the middle of
    # the form's button inside that frame, in the window's own coordinates.
    CLOSE_BUTTON = (324, 15)
    MAXIMISE_BUTTON = (302, 15)
    BUTTON = (3 + 88, 30 + 48)
    FRAME_CORNER = (340, 320)  # the frame's bottom right corner, where it starts a resize
    OUTSIDE_THE_OUTPUT = (600, 600)  # on the X screen, beside the compositor's 400x400 window
    FRAME_REQUEST = re.compile(rf"-> wl_surface{OBJECT_ID}\.frame\(new id wl_callback[@#](\d+)\)")
    POINTER = re.compile(rf"wl_pointer{OBJECT_ID}\.(?:enter\(\d+, wl_surface{OBJECT_ID}, |motion\(\d+, )([\d.]+), ([\d.]+)\)")
    WINDOW_GEOMETRY = re.compile(rf"-> xdg_surface{OBJECT_ID}\.set_window_geometry\(0, 0, (\d+), (\d+)\)")
    DESIGNED_GEOMETRY = ("342", "322")  # the form and the frame

    def setUp(self):
        stack = contextlib.ExitStack()
        self.addCleanup(stack.close)
        self.runtime = private_folder(stack)
        self.display = start_xvfb(stack)
        self.compositor_errors = stack.enter_context(tempfile.TemporaryFile("w+"))
        compositor = subprocess.Popen(self.compositor_command(), env=dict(
            os.environ, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime, **self.compositor_environment()),
            stdout=subprocess.DEVNULL, stderr=self.compositor_errors)
        stack.callback(compositor.wait)
        stack.callback(compositor.terminate)

        def socket():
            if compositor.poll() is not None:
                raise AssertionError(f"the compositor ended with {compositor.returncode}: {self.compositor_said()}")
            return os.path.exists(os.path.join(self.runtime, SOCKET))
        wait_for(socket, what="the compositor's socket")
        output = int(wait_for(self.find_output, what="the compositor's window")[0], 0)
        self.x = display.Display(self.display)
        stack.callback(self.x.close)
        root = self.x.screen().root
        self.output_at = root.translate_coords(self.x.create_resource_object("window", output), 0, 0)
        self.log = stack.enter_context(tempfile.TemporaryFile("w+"))
        self.stack = stack

    def window_requests(self, requests):
        """Makes each request in turn, pressing the form's button after each: the
        program answers a maximised or full-screen state by undoing it, keeps its
        designed size, its lines and its frame, and ends with 0 when closed."""
        self.start()
        self.assertEqual(self.program.list.childCount, 0)
        for presses, (name, request, undone_by) in enumerate(requests, start=1):
            with self.subTest(name):
                since = len(self.log_text())
                request(self.window_origin())
                if undone_by:
                    def undone():
                        self.assertTrue(self.program.running(), self.messages())
                        after = self.log_text()[since:]
                        undo = after.find(f".{undone_by}()")
                        return undo >= 0 and self.DESIGNED_GEOMETRY in self.WINDOW_GEOMETRY.findall(after[undo:])
                    self.wait(undone, f"the program to undo the state ({undone_by})", lambda: self.toplevel_traffic(since))
                self.click(self.window_origin(), self.BUTTON)
                try:
                    self.program.wait_for_lines(LINES_PER_PRESS * presses)
                except AssertionError as ended:
                    raise AssertionError(f"{ended}: {self.messages()}") from None
                self.assertEqual(self.WINDOW_GEOMETRY.findall(self.log_text())[-1], self.DESIGNED_GEOMETRY)
        self.click(self.window_origin(), self.CLOSE_BUTTON)
        self.assertEqual(self.program.exit_code(), 0, self.messages())

    def press_keys(self, keys):
        def press(origin):
            self.point_at(origin[0] + self.BUTTON[0], origin[1] + self.BUTTON[1])
            Keyboard(self.x).key(keys)
        return press

    def press_frame_button(self, button):
        return lambda origin: self.click(origin, button)

    def drag_frame_corner(self, origin):
        x, y = origin[0] + self.FRAME_CORNER[0], origin[1] + self.FRAME_CORNER[1]
        self.point_at(x, y)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        self.move_to(x + 40, y + 30)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()

    def start(self, **variables):
        self.program = self.stack.enter_context(Program(PROGRAM, window=False, stderr=self.log, env=session_environment(
            WAYLAND_DISPLAY=SOCKET, WAYLAND_DEBUG="1", XDG_RUNTIME_DIR=self.runtime, **variables)))

    def xdotool(self, *arguments):
        return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.display),
                              capture_output=True, text=True).stdout

    def move_to(self, x, y):
        """Moves the X pointer to (x, y) on the compositor's output, as a mouse does:
        mutter 48 takes no warped pointer (what xdotool's mousemove sends), only
        motion from a device."""
        xtest.fake_input(self.x, X.MotionNotify, x=self.output_at.x + x, y=self.output_at.y + y)

    def point_at(self, x, y):
        """Puts the compositor's pointer at (x, y) on its output. Weston moves its
        pointer by the motion it sees on its X window and sets it only as the X
        pointer enters that window, so the pointer leaves the window first: then no
        motion weston may have lost or misplaced, as it started on a busy machine,
        can move the pointer from where it is sent."""
        self.move_to(*self.OUTSIDE_THE_OUTPUT)
        self.move_to(x, y)
        self.x.sync()

    def window_origin(self):
        """Where the compositor placed the window on its output, from the pointer
        positions that the program is told: the pointer moves between two points in
        the window until the last two positions reported are those two points. A
        compositor may report one position twice (mutter follows an enter with a
        motion to the same point), so repeats count once."""
        points = [(200, 200), (201, 202)]
        moves = itertools.cycle(points)

        def reported():
            positions = [(float(x), float(y)) for x, y in self.POINTER.findall(self.log_text())]
            return [position for position, _ in itertools.groupby(positions)][-2:]

        def origin():
            self.point_at(*next(moves))
            last_two = reported()
            if len(last_two) == 2:
                (x0, y0), (x1, y1) = last_two
                for before, last in (points, points[::-1]):
                    if (x1 - x0, y1 - y0) == (last[0] - before[0], last[1] - before[1]):
                        return (round(last[0] - x1), round(last[1] - y1))
            return None
        return self.wait(origin, f"the pointer in the window, moved between {points} on the output",
                         lambda: f"the last positions the program was told: {reported()}")

    def wait(self, condition, what, seen):
        """Waits for the condition; a timeout says what was waited for and what was seen."""
        try:
            return wait_for(condition, what=what)
        except TimeoutError as timeout:
            raise AssertionError(f"{timeout}; saw {seen()}; the compositor said: {self.compositor_said()}") from None

    def toplevel_traffic(self, since):
        return "the window's requests and events since: " + repr(re.findall(
            rf"(?:-> )?xdg_(?:toplevel|surface){OBJECT_ID}\.\w+\(.*\)", self.log_text()[since:]))

    def compositor_said(self):
        self.compositor_errors.seek(0)
        return self.compositor_errors.read()[-2000:] or "nothing"

    def log_text(self):
        self.log.seek(0)
        return self.log.read()

    def messages(self):
        """What the program wrote besides the protocol log: a sanitizer's report, say."""
        return "".join(line for line in self.log_text().splitlines(keepends=True) if not line.startswith("["))

    def click(self, origin, point):
        self.point_at(origin[0] + point[0], origin[1] + point[1])
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()


class WaylandWindowFrame(CompositorOnX, unittest.TestCase):
    """Weston, which draws no frame of its own."""
    def compositor_command(self):
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as ini:
            ini.write("[shell]\npanel-position=none\n")
        return ["weston", "--backend=x11-backend.so", "--width=400", "--height=400", f"--socket={SOCKET}",
                f"--config={config}", "--idle-time=0"]

    def compositor_environment(self):
        return {}

    def find_output(self):
        return self.xdotool("search", "--classname", "^weston-1$").split()[:1]

    def test_window_requests(self):
        self.window_requests([
            ("maximise key", self.press_keys("Super_L+shift+m"), "unset_maximized"),
            ("full-screen key", self.press_keys("Super_L+shift+f"), "unset_fullscreen"),
            ("the frame's maximise button", self.press_frame_button(self.MAXIMISE_BUTTON), "unset_maximized"),
            ("resize at the frame's corner", self.drag_frame_corner, None)])

    def test_close_button_of_the_frame_ends_the_program_with_exit_0(self):
        self.start()
        self.click(self.window_origin(), self.CLOSE_BUTTON)
        self.assertEqual(self.program.exit_code(), 0, self.messages())

    def test_program_ends_when_the_wayland_event_threads_run_late(self):
        # Late threads are what hang Qt 6.4's Wayland shutdown on a busy machine, and
        # what let it delete a closed window while a frame for it is still being handled.
        asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        self.start(LD_PRELOAD=SLOW_WAYLAND_EVENTS, ASAN_OPTIONS=asan_options)
        origin = self.window_origin()
        pressed_at = len(self.log_text())
        self.click(origin, self.BUTTON)

        def frame_being_handled():
            since_press = self.log_text()[pressed_at:]
            request = self.FRAME_REQUEST.search(since_press)
            return request and re.compile(rf" wl_callback[@#]{request[1]}\.done\(").search(since_press, request.end())
        self.wait(frame_being_handled, "a frame drawn after the press", lambda: "frame requests and callbacks: " + repr(
            re.findall(r"(?:-> )?wl_(?:surface[@#]\d+\.frame|callback[@#]\d+\.done)\(.*\)", self.log_text()[pressed_at:])))
        self.click(origin, self.CLOSE_BUTTON)
        self.assertEqual(self.program.exit_code(), 0, self.messages())


class MutterWindowFrame(CompositorOnX, unittest.TestCase):
    """GNOME's compositor, nested on the X server, which draws no frame of its own either."""
    def compositor_command(self):
        return ["mutter", "--nested", "--wayland", "--no-x11", f"--wayland-display={SOCKET}"]

    def compositor_environment(self):
        return {"MUTTER_DEBUG_DUMMY_MODE_SPECS": "400x400", "HOME": self.runtime,
                "XDG_CONFIG_HOME": os.path.join(self.runtime, "config")}

    def find_output(self):
        windows = subprocess.run(["xwininfo", "-root", "-children"], env=dict(os.environ, DISPLAY=self.display),
                                 capture_output=True, text=True).stdout
        return re.findall(r'(0x[0-9a-f]+) "mutter"', windows)[:1]

    def test_window_requests(self):
        self.window_requests([
            ("the frame's maximise button", self.press_frame_button(self.MAXIMISE_BUTTON), "unset_maximized"),
            ("resize at the frame's corner", self.drag_frame_corner, None)])


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    SLOW_WAYLAND_EVENTS = os.path.abspath(sys.argv.pop(1))
    unittest.main()
