"""What the command-line tests share: running velkan-expand, recording
failed checks, writing input files, the macro table's rows, and the report
that ends a test.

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


def run_text(args, stdin=b"", timeout=60):
    """As run, with stdout and stderr decoded (bad bytes replaced)."""
    code, out, err = run(args, stdin, timeout)
    return code, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")


# Checks that did not hold, each with its name and what was seen.
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")


def write(directory, name, data):
    """Writes data (bytes, or text as UTF-8) to directory/name; the path."""
    path = os.path.join(directory, name)
    with open(path, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
    return path


def macros():
    """The macro table's rows in order, as (name, is_attribute), from the
    velkan-macro-names program built beside the program under test."""
    program = os.path.join(os.path.dirname(COMMAND[-1]), "velkan-macro-names" + (".exe" if WINDOWS else ""))
    done = subprocess.run([*COMMAND[:-1], program], capture_output=True, timeout=60)
    rows = [line.split(" ") for line in done.stdout.decode().splitlines()]
    if done.returncode != 0 or not rows or any(len(row) != 2 or row[1] not in ("attribute", "function-like")
                                               for row in rows):
        sys.exit(f"cannot read the macro table from {program}: status {done.returncode}, {done.stderr[-300:]!r}")
    return [(name, kind == "attribute") for name, kind in rows]


def finish():
    """Reports every failure, the reference's mismatches among them, and
    exits 1 if there was any."""
    failures.extend(f"not as the reference: {m}" for m in mismatches)
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(failures)} failures")
    sys.exit(1 if failures else 0)
