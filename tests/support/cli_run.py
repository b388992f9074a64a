"""Runs velkan-expand for the CLI tests.

The command is the test's arguments: the program, after an emulator when it
is built for another machine. When VELKAN_EXPAND_REFERENCE names another
build (the host's), every invocation runs there too, and stdout, stderr and
the exit status must be the same bytes: a build for another system or
processor behaves exactly as the reference does.
"""
import os
import subprocess
import sys

COMMAND = sys.argv[1:]
# A Windows program (run under wine): what a Windows file system or command
# line cannot hold, such as a FIFO or bytes that are not UTF-8, cannot reach it.
WINDOWS = COMMAND[-1].lower().endswith(".exe")
REFERENCE = os.environ.get("VELKAN_EXPAND_REFERENCE")
# Invocations whose result differs from the reference's, each with why.
mismatches = []


def run(args, stdin=b"", timeout=60):
    """The exit status, stdout and stderr (bytes) of one invocation."""
    done = subprocess.run([*COMMAND, *args], input=stdin, capture_output=True, timeout=timeout)
    result = (done.returncode, done.stdout, done.stderr)
    if REFERENCE:
        reference = subprocess.run([REFERENCE, *args], input=stdin, capture_output=True, timeout=timeout)
        expected = (reference.returncode, reference.stdout, reference.stderr)
        for name, got, want in zip(("status", "stdout", "stderr"), result, expected):
            if got != want:
                mismatches.append(f"{[a[:80] for a in args]!r} stdin {stdin[:80]!r}: {name} {difference(got, want)}")
    return result


def difference(got, want):
    if isinstance(got, int):
        return f"{got}, where the reference gives {want}"
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    start = max(0, at - 40)
    return (f"differs at byte {at} of {len(got)} ({len(want)} in the reference): "
            f"{got[start:at + 40]!r}, where the reference gives {want[start:at + 40]!r}")
