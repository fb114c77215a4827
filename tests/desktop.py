"""What the desktop tests share: a private X desktop (Xvfb, a window manager,
openbox unless another is named, and an accessibility bus, torn down when the
block ends; run it inside dbus-run-session), the program started on it as a
person starts it (Program), its keys, and the lines a press is to add, read from
the published table that the C++ tests use too. What a screen reader reads of the
program is in accessibility.py, imported only by the tests that read it."""
import contextlib
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TITLE = "Trova numeri primi"
DESIGNED_SIZE = (336, 289)
# The middle of the button "Ricerca primi", in the window's client area.
BUTTON_CENTRE = (88, 48)


def read_known_primes():
    """The primes of the table in known_primes.h, as many as it declares (an
    array given fewer values than its size would still compile), up to the
    search's limit in the core's header, as the C++ tests take them."""
    with open(os.path.join(HERE, "known_primes.h"), encoding="utf-8") as header:
        found = re.search(r"std::array<std::string_view, (\d+)> publishedPrimes = \{(.*?)\};", header.read(), re.S)
    primes = re.findall(r'"(\d+)"', found[2])
    if len(primes) != int(found[1]):
        raise ValueError(f"known_primes.h declares {found[1]} primes and lists {len(primes)}")
    with open(os.path.join(HERE, os.pardir, "search", "trova_primi.h"), encoding="utf-8") as header:
        limit = int(re.search(r"searchLimit = (\d+);", header.read())[1])
    return [prime for prime in primes if int(prime) <= limit]


# The lines of one press, in order.
PRIMES = read_known_primes()
LINES_PER_PRESS = len(PRIMES)


def expected_line(row):
    """The line at this row of a list filled by presses alone."""
    return PRIMES[row % LINES_PER_PRESS]


def wait_for(condition, timeout=60.0, what="condition", interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


# The desktop's own processes, by name, while a desktop is up.
services = {}


def health():
    """Which of the desktop's processes still run, and what those that ended said:
    a test's failure may be the desktop's."""
    def state(name, process):
        if process.poll() is None:
            return f"{name} running"
        process.stderr.seek(0)
        return f"{name} ended with {process.returncode}: {process.stderr.read().decode(errors='replace')[-2000:]}"
    return ", ".join(state(name, process) for name, process in services.items())


def settle(window):
    """Returns once the window manager has carried out every request sent to it
    before: it handles requests in order, and answers this one by changing the
    window's state (a state with no effect on a desktop without a pager)."""
    for action, present in (("add", True), ("remove", False)):
        run("wmctrl", "-i", "-r", str(window), "-b", f"{action},skip_pager")
        wait_for(lambda: ("_NET_WM_STATE_SKIP_PAGER" in run("xprop", "-id", str(window), "_NET_WM_STATE")) == present,
                 what="the window manager")


# How each window manager that the tests use starts on a display of its own.
WINDOW_MANAGERS = {
    "openbox": ["openbox"],
    "mutter": ["mutter", "--x11", "--sm-disable"],
    "kwin_x11": ["kwin_x11"],
    "xfwm4": ["xfwm4", "--sm-client-disable"],
}


def switch_to_synthetic_keyboard():
    """The first key that xdotool sends switches the X server to its synthetic
    keyboard, and every client is told that the key map changed: openbox then
    takes back its key bindings and makes them again, and a binding pressed
    meanwhile (Alt+F4) goes to the window instead. So the desktop makes that
    switch itself, with a Shift that no window receives, and returns once openbox
    has answered a request sent after it: openbox handles events in order. The
    request is sent until it is answered, as openbox can take one in while it
    is still starting and then undo it."""
    run("xdotool", "key", "shift")
    for state, value in (("on", "1"), ("off", "0")):
        def answered():
            run("wmctrl", "-k", state)
            return run("xprop", "-root", "_NET_SHOWING_DESKTOP").strip().endswith(f"= {value}")
        wait_for(answered, what=f"openbox to turn showing the desktop {state}")


def alive():
    return all(process.poll() is None for process in services.values())


def wait_until_active(window):
    """Returns once the window manager has made this window the active one."""
    def active():  # xdotool fails while no window is active
        found = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout
        return int(found.strip() or 0) == int(window)
    wait_for(active, what="the window to become active")


def stacks(pid):
    """Where every thread of a process is, for a failure's report."""
    return subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt"],
                          capture_output=True, text=True).stdout


def exit_code(process, timeout=60, window=None):
    """The process's exit code; if it has not ended within the time (a bound for a
    hang, not for speed), a failure that says where its threads are and, given
    its window, what the window manager made of that window."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        desktop_state = "" if window is None else f"; {window_state(window)}"
        raise AssertionError(f"the program did not end within {timeout} s{desktop_state}; its threads:\n"
                             + stacks(process.pid)) from None


def window_state(window):
    """What the window manager and the X server make of a window, for a failure's report."""
    def ask(*command):
        result = subprocess.run(command, capture_output=True, text=True)
        return " ".join((result.stdout + result.stderr).split()) or "nothing"
    parts = [f"window {window}: {ask('xprop', '-id', str(window), 'WM_STATE', '_NET_WM_STATE')}",
             f"active window: {ask('xdotool', 'getactivewindow')}",
             f"input focus: {ask('xdotool', 'getwindowfocus')}", health()]
    return "; ".join(filter(None, parts))


def activate(window):
    """Asks the window manager to make the window the active one, as a click on it
    would, and returns once it is: a window that maps while the window manager is
    still starting is managed without being given the focus."""
    run("wmctrl", "-i", "-a", str(window))
    try:
        wait_until_active(window)
    except TimeoutError:
        pid = subprocess.run(["xdotool", "getwindowpid", str(window)], capture_output=True, text=True).stdout
        raise TimeoutError("the window did not become active; the program's threads:\n"
                           + (stacks(int(pid)) if pid.strip() else "(no process)")) from None


def find_window(title=TITLE, pid=None):
    """The X id of the window with this title (of the process with this id, if
    given), once it is on the screen: Wine names a window's X window as soon as it
    creates it, before its controls."""
    def search():
        owner = ["--all", "--pid", str(pid)] if pid else []
        return subprocess.run(["xdotool", "search", *owner, "--onlyvisible", "--name", f"^{title}$"],
                              capture_output=True, text=True).stdout
    return wait_for(lambda: search().split(), what=f"the window {title!r}")[0]


def client_size(window):
    geometry = run("xwininfo", "-id", str(window))
    return (int(re.search(r"Width: (\d+)", geometry)[1]), int(re.search(r"Height: (\d+)", geometry)[1]))


def session_environment(**variables):
    """This environment without its display, and with these variables."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(variables)
    return env


class Program:
    """The program as a person starts it, as a context manager: its process and,
    unless told otherwise, its window once on the screen and made active. Leaving
    the block ends the program if it still runs; a program that ended by itself
    with a code other than 0 that nobody read fails the block.

    window=False: the program shows no X window (a Wayland client). wine=True: the
    command is a Windows program, run under Wine, whose window is found by its
    title alone. Further options go to subprocess.Popen."""

    def __init__(self, *command, window=True, activate=True, wine=False, **options):
        self.command = (["wine"] if wine else []) + [str(part) for part in command]
        self.wants_window, self.wants_active, self.wine = window, activate, wine
        self.options = options
        self.process = None
        self.window = None
        self.code_read = False
        self._list = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, **self.options)
        try:
            if self.wants_window:
                self.window = find_window(pid=None if self.wine else self.process.pid)
                if self.wants_active:
                    activate(self.window)
        except BaseException:
            self.end()
            raise
        return self

    def __exit__(self, kind, value, traceback):
        ended_by_itself = self.process.poll() is not None
        self.end()
        if kind is None and ended_by_itself and not self.code_read and self.process.returncode != 0:
            raise AssertionError(f"the program ended by itself with {self.process.returncode}")

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """The exit code once the program ends (subprocess.TimeoutExpired if it
        does not end within the time)."""
        code = self.process.wait(timeout=timeout)
        self.code_read = True
        return code

    def exit_code(self, timeout=60):
        """As exit_code(), with this program's window in a failure's report."""
        code = exit_code(self.process, timeout=timeout, window=self.window)
        self.code_read = True
        return code

    def client_size(self):
        return client_size(self.window)

    def click_button(self):
        """Clicks the button "Ricerca primi" with the pointer."""
        run("xdotool", "mousemove", "--window", str(self.window), *map(str, BUTTON_CENTRE), "click", "1")

    def close_window(self):
        """Closes the window as its title bar's close button does."""
        run("wmctrl", "-i", "-c", str(self.window))

    # What a screen reader finds in the program, through accessibility.py.

    def accessible(self, role, name=None):
        from accessibility import find_accessible  # pylint: disable=import-outside-toplevel
        return find_accessible(self.pid, role, name)

    @property
    def list(self):
        """The list "Numeri primi:" as a screen reader sees it."""
        if self._list is None:
            import pyatspi  # pylint: disable=import-outside-toplevel
            self._list = self.accessible(pyatspi.ROLE_LIST)
        return self._list

    def lines(self, start=0):
        from accessibility import names  # pylint: disable=import-outside-toplevel
        return names(self.list, start)

    def wait_for_lines(self, count):
        """Returns once the list holds this many lines; fails at once if the program ends."""
        def there():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended with {self.process.returncode} before {count} lines")
            return self.list.childCount == count
        wait_for(there, what=f"{count} lines")

    def message_box(self):
        """The program's message box, while it is on the screen, or None."""
        from accessibility import message_box  # pylint: disable=import-outside-toplevel
        return message_box(self.pid)


class Keyboard:
    """Keys sent through the X server's test extension, as the keyboard sends
    them, many in the time that starting xdotool for each would take. A
    combination is written as xdotool writes it ("shift+Tab")."""
    NAMES = {"shift": "Shift_L", "alt": "Alt_L"}

    def __init__(self, connection=None):
        from Xlib import display  # pylint: disable=import-outside-toplevel
        self.x = connection or display.Display()

    def keycode(self, name):
        from Xlib import XK  # pylint: disable=import-outside-toplevel
        code = self.x.keysym_to_keycode(XK.string_to_keysym(self.NAMES.get(name, name)))
        if not code:
            raise LookupError(f"no key {name!r} on this keyboard")
        return code

    def key(self, combination):
        from Xlib import X  # pylint: disable=import-outside-toplevel
        from Xlib.ext import xtest  # pylint: disable=import-outside-toplevel
        codes = [self.keycode(name) for name in combination.split("+")]
        for code in codes:
            xtest.fake_input(self.x, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.x, X.KeyRelease, code)
        self.x.sync()

    def close(self):
        self.x.close()


def xvfb_command(display_fd):
    """A private X server that writes its display number to display_fd. It keeps
    its state when its last client leaves: by default it would reset, dropping
    the root window's properties and any client connecting at that moment (a
    window manager that is starting, say)."""
    return ["Xvfb", "-displayfd", str(display_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"]


def start_xvfb(stack):
    """Starts a private X server that ends with the stack; returns its display name."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(xvfb_command(write_end), pass_fds=[write_end], stderr=subprocess.DEVNULL)
    stack.callback(xvfb.wait)
    stack.callback(xvfb.terminate)
    os.close(write_end)
    with os.fdopen(read_end) as display_number:
        return ":" + display_number.readline().strip()


@contextlib.contextmanager
def desktop(accessibility=True, window_manager_setup=None, window_manager="openbox"):
    with tempfile.TemporaryDirectory() as runtime, contextlib.ExitStack() as stack:
        os.chmod(runtime, 0o700)
        read_end, write_end = os.pipe()
        stack.callback(services.clear)

        def start(command, **options):
            errors = stack.enter_context(tempfile.TemporaryFile())
            process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors, **options)
            process.stderr = errors  # read by health()
            stack.callback(process.wait)
            stack.callback(process.terminate)
            services[os.path.basename(command[0])] = process

        start(xvfb_command(write_end), pass_fds=[write_end])
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            display = ":" + display_number.readline().strip()
        os.environ.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        commands = [WINDOW_MANAGERS[window_manager]
                    + (["--config-file", window_manager_setup] if window_manager_setup else [])]
        if accessibility:
            commands.insert(0, ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # The window managers keep their settings and caches in the desktop's own folder.
        own_folders = {f"XDG_{kind}_HOME": os.path.join(runtime, kind.lower()) for kind in ("CONFIG", "CACHE", "DATA")}
        for command in commands:
            start(command, env=dict(os.environ, **own_folders))
        starts = [1]
        window_manager_name = os.path.basename(commands[-1][0])

        def window_manager_ready():
            # Seen rarely on a busy machine: openbox quits silently (code 1) while it
            # starts. It is the desktop's, not the program's; start it once more.
            window_manager = services[window_manager_name]
            if window_manager.poll() is not None and starts[0] < 3 and services["Xvfb"].poll() is None:
                window_manager.stderr.seek(0)
                said = window_manager.stderr.read().decode(errors="replace").strip()
                print(f"{window_manager_name} ended with {window_manager.returncode} while starting"
                      f" ({said or 'saying nothing'}); starting it again", file=sys.stderr)
                starts[0] += 1
                start(commands[-1])
            if not alive():
                raise RuntimeError(f"the desktop did not start: {health()}")
            root = subprocess.run(["xprop", "-root"], capture_output=True, text=True)
            return root.returncode == 0 and "_NET_SUPPORTING_WM_CHECK(WINDOW)" in root.stdout
        try:
            wait_for(window_manager_ready, what=window_manager_name)
        except TimeoutError as failure:
            raise TimeoutError(f"{failure} ({health()})") from None
        switch_to_synthetic_keyboard()
        yield display
