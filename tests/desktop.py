"""A private X desktop for tests: Xvfb, the openbox window manager and an
accessibility bus, torn down when the block ends. Run it inside dbus-run-session."""
import contextlib
import os
import subprocess
import tempfile
import time


def wait_for(condition, timeout=10.0, what="condition"):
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


@contextlib.contextmanager
def desktop(accessibility=True):
    with tempfile.TemporaryDirectory() as runtime, contextlib.ExitStack() as stack:
        os.chmod(runtime, 0o700)
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
        stack.callback(xvfb.wait)
        stack.callback(xvfb.terminate)
        os.close(write_end)
        with os.fdopen(read_end) as display_number:
            display = ":" + display_number.readline().strip()
        os.environ.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        services = [["openbox"]]
        if accessibility:
            services.insert(0, ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        for command in services:
            process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            stack.callback(process.wait)
            stack.callback(process.terminate)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root"), what="openbox")
        yield display
