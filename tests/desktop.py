"""A private X desktop for tests: Xvfb, a window manager (openbox unless another
is named) and an accessibility bus, torn down when the block ends. Run it inside
dbus-run-session."""
import contextlib
import os
import subprocess
import sys
import tempfile
import time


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


def find_window(title="Trova numeri primi", pid=None):
    """The X id of the window with this title (of the process with this id, if
    given), once it is on the screen: Wine names a window's X window as soon as it
    creates it, before its controls."""
    def search():
        owner = ["--all", "--pid", str(pid)] if pid else []
        return subprocess.run(["xdotool", "search", *owner, "--onlyvisible", "--name", f"^{title}$"],
                              capture_output=True, text=True).stdout
    return wait_for(lambda: search().split(), what=f"the window {title!r}")[0]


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
