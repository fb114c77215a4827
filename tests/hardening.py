"""hardening-check on a program, asking for what this machine's architecture and
C library let a program have: control-flow protection only where the C library's
start files, which every program links in, carry the x86 IBT and SHSTK note (none
of Debian 12's and 13's do), branch protection only on arm64, where it exists
(hardening-check from devscripts 2.25 asks for it on every architecture).

usage: python3 hardening.py PROGRAM"""
import subprocess
import sys


def start_files_mark_cet():
    for name in ("Scrt1.o", "crti.o", "crtn.o"):
        path = subprocess.run(["gcc", f"-print-file-name={name}"], check=True, capture_output=True,
                              text=True).stdout.strip()
        notes = subprocess.run(["readelf", "--notes", path], check=True, capture_output=True, text=True).stdout
        if not ("IBT" in notes and "SHSTK" in notes):
            return False
    return True


def options():
    chosen = [] if start_files_mark_cet() else ["--nocfprotection"]
    architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                  text=True).stdout.strip()
    usage = subprocess.run(["hardening-check", "--help"], capture_output=True, text=True).stdout
    if architecture != "arm64" and "--nobranchprotection" in usage:
        chosen.append("--nobranchprotection")
    return chosen


def check(program):
    """hardening-check's report on the program; its exit code is 0 when it passes."""
    return subprocess.run(["hardening-check", *options(), program], capture_output=True, text=True)


if __name__ == "__main__":
    report = check(sys.argv[1])
    print(report.stdout + report.stderr, end="")
    sys.exit(report.returncode)
