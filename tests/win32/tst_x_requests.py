"""The Windows program's window under the requests of a window manager: minimised,
resized from the X side and restored as a click on its task bar entry does, it
comes back at its designed size (a client area of 336 x 289), on the X side and
as Windows has it. Then the same with the refusal's message box open over the
minimised window: restored, then asked to resize, it keeps its size, and keeps it
once the box is closed.

usage: python3 tst_x_requests.py READER.EXE PRIMI.EXE REFUSING_PRIMI.EXE
The programs run under Wine, in the prefix given by WINEPREFIX, at 96 dpi;
READER.EXE (storm_reader) reads the window from inside Wine."""
import contextlib
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from desktop import DESIGNED_SIZE, Program, client_size, desktop, run, settle, wait_for  # noqa: E402 pylint: disable=wrong-import-position

class Reader:
    """The main window as Windows has it, asked of storm_reader beside it under Wine."""

    def __init__(self, reader):
        self.process = subprocess.Popen(["wine", reader], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, request):
        self.process.stdin.write(request + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline()
        if not answer:
            raise AssertionError(f"the reader ended on {request!r}, with {self.process.wait()}")
        return answer.rstrip("\r\n")

    def client(self):
        """The client area's size, and whether the window is minimised."""
        width, height, *minimised = self.ask("client").replace(" x ", " ").split()
        return (int(width), int(height)), bool(minimised)

    def message_box(self):
        text = self.ask("box")
        return None if text == "-" else text

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def restored_at_designed_size(reader):
    return reader.client() == (DESIGNED_SIZE, False)


@contextlib.contextmanager
def running(command, reader_program):
    """The program and a reader of its window; the program must exit with 0 once its
    window is closed as the window manager's close button does."""
    with Program(*command, wine=True, activate=False) as program:
        reader = Reader(reader_program)
        try:
            # Managed by the window manager and shown at its size, before any request.
            settle(program.window)
            wait_for(lambda: restored_at_designed_size(reader), what="the window at 336 x 289")
            yield program.window, reader
        finally:
            reader.close()
        program.close_window()
        assert program.exit_code() == 0, "the program did not exit with 0"


def minimise(window, reader):
    run("xdotool", "windowminimize", str(window))
    wait_for(lambda: reader.client()[1], what="the window to be minimised")


def resize_from_x(window):
    run("xdotool", "windowsize", str(window), "640", "420")
    settle(window)


def restore(window):
    """As a click on the window's task bar entry does."""
    run("wmctrl", "-i", "-a", str(window))
    settle(window)


def state(window, reader):
    return f"Windows has the client area at {reader.client()}, the X side at {client_size(window)}"


def check_designed_size(window, reader, what):
    try:
        wait_for(lambda: restored_at_designed_size(reader), what=f"the window restored at 336 x 289 {what}")
        wait_for(lambda: client_size(window) == DESIGNED_SIZE, what=f"the X window at 336 x 289 {what}")
    except TimeoutError as failure:
        raise AssertionError(f"{failure}: {state(window, reader)}") from None
    assert restored_at_designed_size(reader), f"{what}: {state(window, reader)}"


def test_resize_while_minimised(primi, reader_program):
    with running([primi], reader_program) as (window, reader):
        minimise(window, reader)
        resize_from_x(window)
        restore(window)
        check_designed_size(window, reader, "after a resize while minimised")


def test_resize_under_the_message_box(refusing_primi, reader_program):
    """A press made while the window is minimised opens the box; the window manager
    restores the window and then asks it to resize."""
    with running([refusing_primi, "0"], reader_program) as (window, reader):
        minimise(window, reader)
        reader.ask("press")
        wait_for(reader.message_box, what="the message box")
        restore(window)
        check_designed_size(window, reader, "after a restore under the message box")
        resize_from_x(window)
        check_designed_size(window, reader, "after a resize request under the message box")
        reader.ask("dismiss")
        wait_for(lambda: reader.message_box() is None, what="the message box to close")
        assert restored_at_designed_size(reader), f"once the box is closed: {state(window, reader)}"


def main():
    reader_program, primi, refusing_primi = sys.argv[1:]
    # A Wine server of the prefix's own for this desktop, ended with it.
    subprocess.run(["wineserver", "-k"], check=False)
    try:
        with desktop(accessibility=False):
            test_resize_while_minimised(primi, reader_program)
            test_resize_under_the_message_box(refusing_primi, reader_program)
    finally:
        subprocess.run(["wineserver", "-k"], check=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
