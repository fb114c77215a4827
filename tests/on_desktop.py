"""Runs a command on a private desktop (Xvfb, openbox, accessibility bus) and
returns its exit code. usage: dbus-run-session -- python3 on_desktop.py COMMAND..."""
import subprocess
import sys

from desktop import desktop

with desktop():
    sys.exit(subprocess.run(sys.argv[1:]).returncode)
