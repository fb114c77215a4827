#!/usr/bin/env python3
"""Runs every benchmark and prints one line per figure: "name value goal".
Each ratio comes from both sides measured in turn in the same run, as medians.

usage: dbus-run-session -- python3 bench/run.py BUILD_DIR"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests"))
from desktop import desktop  # noqa: E402
from pixels import press_to_pixels  # noqa: E402

build = os.path.join(sys.argv[1], "bench")


def program(name):
    return os.path.join(build, name)


def figures(*command, env=None):
    """The "name value" lines a benchmark program prints, as a dict."""
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    return {name: float(value) for name, value in (line.split()[:2] for line in out.splitlines())}


# A ratio of two sides of which the first does at least the work of the second
# cannot come out much below 1: one that does measures something else on one
# side, a fault of the benchmark, not a figure. The run then fails.
FLOOR = 0.90
faults = []


def show(name, value, goal=None, lowest=None, alike=False):
    """A goal is the most a figure may be; with `lowest`, a range it must stay in.
    A figure measured alike on both sides (any with a range) has a floor."""
    if lowest is not None:
        line = f"{name} {value:.2f} {lowest:.2f}-{goal:.2f}"
    else:
        line = f"{name} {value:.2f} {goal:.2f}" if goal else f"{name} {value:.2f} -"
    floor = lowest if lowest is not None else FLOOR
    if (alike or lowest is not None) and value < floor:
        line += f" (below {floor:.2f}: the two sides were not measured alike)"
        faults.append(name)
    print(line, flush=True)


def first_frame(name):
    start = time.monotonic_ns()
    out = subprocess.run([program(name)], check=True, capture_output=True, text=True).stdout
    _, frame, peak = out.split()
    return (int(frame) - start) / 1e9, int(peak)


def first_answer(command):
    return figures(program("a11y_first_answer"), command)["a11y_first_answer"]


subprocess.run([program("bench_search")], check=True)
subprocess.run([program("bench_store")], check=True)

with desktop():
    plain = dict(os.environ)
    plain.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
    bridged = dict(plain, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    press_ratios, plain_presses, bridged_presses = [], [], []
    for _ in range(3):
        run = figures(program("bench_window"), "press", env=plain)
        press_ratios.append(run["press_1M_vs_empty"])
        plain_presses.append(run["press_1M_seconds"])
        bridged_presses.append(figures(program("bench_window"), "press", env=bridged)["press_1M_seconds"])
    show("press_1M_vs_empty", statistics.median(press_ratios), 1.10, alike=True)

    listbox, listwidget = [], []
    for _ in range(3):
        listbox.append(figures(program("bench_window"), "bytes", "listbox")["bytes_per_line"])
        listwidget.append(figures(program("bench_window"), "bytes", "qlistwidget")["bytes_per_line"])
    show("bytes_per_line", statistics.median(listbox), 8)
    show("bytes_per_line_vs_qlistwidget", statistics.median(listbox) / statistics.median(listwidget))

    primi, minimal = [], []
    for _ in range(41):
        primi.append(first_frame("first_frame_primi"))
        minimal.append(first_frame("first_frame_minimal"))
    show("startup_vs_minimal", statistics.median(t for t, _ in primi) / statistics.median(t for t, _ in minimal), 1.05,
         alike=True)
    show("rss_vs_minimal", statistics.median(p for _, p in primi) / statistics.median(p for _, p in minimal), 1.10,
         alike=True)

    primi_answers, minimal_answers = [], []
    for _ in range(41):
        primi_answers.append(first_answer(os.path.join(sys.argv[1], "ui", "qt", "primi")))
        minimal_answers.append(first_answer(program("minimal_label")))
    show("a11y_startup_vs_minimal", statistics.median(primi_answers) / statistics.median(minimal_answers), 1.10,
         alike=True)

    show("press_1M_a11y_vs_plain", statistics.median(bridged_presses) / statistics.median(plain_presses), 1.20,
         alike=True)

    show("key_1M_vs_press", statistics.median(figures(program("bench_window"), "key")["key_1M_vs_press"]
                                              for _ in range(3)), 2)
    show("a11y_walk_bytes_per_line", statistics.median(figures(program("bench_window"), "walk", env=bridged)
                                                       ["a11y_walk_bytes_per_line"] for _ in range(3)), 16)
    # A key costs the same at any number of lines; one that came out much cheaper
    # at ten million would be measuring something else than the key.
    far = [figures(program("bench_window"), "far") for _ in range(3)]
    for name in ("key_miss_10M_vs_few", "key_hit_10M_vs_few"):
        show(name, statistics.median(run[name] for run in far), 1.10, 0.90)

    # Each session starts both programs afresh: where the two land on the machine
    # moves one session's figure more than its presses' own spread does.
    pixel_ratios = []
    for _ in range(7):
        many, few = press_to_pixels([[program("filled_window"), "10000032"], [program("filled_window"), "168"]], 41)
        pixel_ratios.append(many / few)
    show("press_pixels_10M_vs_few", statistics.median(pixel_ratios), 1.10, alike=True)

if faults:
    sys.exit(f"not measured alike: {', '.join(faults)}")
