"""A private X desktop for tests: Xvfb, the openbox window manager and an
accessibility bus, torn down when the block ends. Run it inside dbus-run-session."""
import contextlib
import os
import random
import subprocess
import tempfile
import time


# Generous: a busy machine can take many seconds to start a window manager.
def wait_for(condition, timeout=60.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.05)


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def find_window(title="Trova numeri primi"):
    """The X id of the window with this title, once it is on the screen."""
    def search():
        return subprocess.run(["xdotool", "search", "--name", f"^{title}$"], capture_output=True, text=True).stdout
    return wait_for(lambda: search().split(), what=f"the window {title!r}")[0]


def find_accessible(pid, role, name=None):
    """The first accessible of this role (and name) in the windows of the program
    with this process id, once it is there."""
    import pyatspi

    def matches(node):
        return node.getRoleName() == role and (name is None or node.name == name)

    def find():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                found = pyatspi.findDescendant(app, matches)
                if found is not None:
                    return found
        return None
    return wait_for(find, what=f"an accessible {role} {name or ''}")


def start_xvfb(stack, log):
    """Starts Xvfb on a free display and returns its name. The number is drawn at
    random from a wide range: the lowest free numbers, which other desktops on the
    machine take and give back all the time, would let a client of one that just
    ended reach this one."""
    for _ in range(50):
        number = random.randrange(1000, 30000)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=[write_end], stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as ready:
            started = ready.readline().strip()
        if started:
            stack.callback(xvfb.wait)
            stack.callback(xvfb.terminate)
            return f":{number}"
        xvfb.wait()
    raise RuntimeError("no free display for Xvfb")


@contextlib.contextmanager
def desktop():
    with tempfile.TemporaryDirectory() as runtime, contextlib.ExitStack() as stack:
        os.chmod(runtime, 0o700)
        log = stack.enter_context(open(os.path.join(runtime, "desktop.log"), "w+"))
        display = start_xvfb(stack, log)
        os.environ.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        for command in (["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], ["openbox"]):
            process = subprocess.Popen(command, stdout=log, stderr=log)
            stack.callback(process.wait)
            stack.callback(process.terminate)
        try:
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
                ["xprop", "-root"], capture_output=True, text=True).stdout, what="openbox")
        except TimeoutError:
            log.seek(0)
            raise TimeoutError(f"openbox did not start on {display}: {log.read()}") from None
        yield display
