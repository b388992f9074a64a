"""velkan-expand on big generated files: peak resident memory over the
input's size, and instructions per input byte (callgrind, exact), for the
host's build and for an i686 build run by the kernel through the cross
toolchain's loader.

Run it through `bash bench/run --parts cli-memory`, or alone:
`python3 bench/cli_memory.py [--work DIR] [--record-before]`.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from build_cost import log, run  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
BEFORE = ROOT / "bench" / "before.json"
# Peak resident memory at most this many times the input, on every file.
TARGET_RSS_RATIO = 16.0
# Instructions per input byte at most this share of the recorded figure.
TARGET_INSTRUCTIONS_SHARE = 0.5
I686_LOADER = ["/usr/i686-linux-gnu/lib/ld-linux.so.2", "--library-path", "/usr/i686-linux-gnu/lib"]
I686_TOOLCHAIN = ROOT / "cmake" / "i686-linux-gnu.cmake"


def statements(count, line):
    """`count` statements made by `line(i)`, as the body of one `#[velkan::main]`."""
    parts = ["#[velkan::main]\nasync fn main() {\n"]
    parts.extend(line(i) for i in range(count))
    parts.append("}\n")
    return "".join(parts)


def wide_statement(i):
    # About 88 bytes and 22 tokens: names, calls, a string, an index, a field.
    return (f"    let value_{i:06} = compute(value_{i:06} + {i % 977}, \"step {i % 10}\", &table[{i % 64}]).field_{i % 7};\n")


def short_statement(i):
    # About 37 bytes and 10 tokens.
    return f"    let x{i:07} = f(x{i % 1000:03}, {i % 97});\n"


# name: (description, generator of the file's text at scale s)
FILES = {
    "wide": ("300,000 statements of ~88 bytes", lambda s: statements(int(300000 * s), wide_statement)),
    "short": ("1,000,000 statements of ~37 bytes", lambda s: statements(int(1000000 * s), short_statement)),
}


def write_files(work, scale):
    paths = {}
    for name, (_, make) in FILES.items():
        path = work / f"{name}-{scale:g}.rs"
        if not path.exists():
            path.write_text(make(scale))
        paths[name] = path
    return paths


def build_host(work, source):
    build = work / "host"
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"])
    run(["ninja", "-C", build, "velkan-expand"])
    return [build / "velkan-expand"]


def build_i686(work, source):
    """velkan-expand for i686, with the tree's toolchain file and without the
    tests; None when this kernel does not run 32-bit programs."""
    if subprocess.run([I686_LOADER[0], "--version"], capture_output=True, timeout=60).returncode != 0:
        return None
    build = work / "i686"
    run(["cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_TOOLCHAIN_FILE={I686_TOOLCHAIN}",
         "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g", "-DVELKAN_TESTS=OFF"])
    run(["ninja", "-C", build, "velkan-expand"])
    return [*I686_LOADER, build / "velkan-expand"]


def peak_rss(command, path):
    """Peak resident bytes and seconds of one run, output to nowhere."""
    start = time.monotonic()
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen([*command, path], stdin=subprocess.DEVNULL, stdout=sink, stderr=sink)
        _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[-1]} {path} failed: {status}")
    return usage.ru_maxrss * 1024, seconds


def instructions(command, path, work):
    out = work / f"{Path(path).stem}.{Path(command[-1]).parent.name}.callgrind"
    run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *command, path])
    return next(int(line.split()[1]) for line in out.read_text().splitlines() if line.startswith("summary:"))


def measure(work, scale, callgrind_scale, jobs, source=ROOT):
    work.mkdir(parents=True, exist_ok=True)
    log("cli-memory: building velkan-expand (host, i686)")
    builds = {"x86_64": build_host(work, source)}
    i686 = build_i686(work, source)
    if i686:
        builds["i686"] = i686
    else:
        log("cli-memory: i686 left out: this kernel does not run 32-bit programs")
    big = write_files(work, scale)
    small = write_files(work, callgrind_scale)
    figures = {}
    for arch, command in builds.items():
        for name, path in big.items():
            log(f"cli-memory: {arch} {name}: peak resident memory")
            rss, seconds = peak_rss(command, path)
            size = path.stat().st_size
            figures.setdefault(arch, {})[name] = {"bytes": size, "rss": rss, "rss_ratio": round(rss / size, 2),
                                                  "seconds": round(seconds, 2)}
    from concurrent.futures import ThreadPoolExecutor
    cases = [(arch, name) for arch in builds for name in small]
    log(f"cli-memory: {len(cases)} runs under callgrind (files at {callgrind_scale:g} of the size)")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        counts = list(pool.map(lambda c: instructions(builds[c[0]], small[c[1]], work), cases))
    for (arch, name), count in zip(cases, counts):
        figures[arch][name]["instructions_per_byte"] = round(count / small[name].stat().st_size, 1)
    return figures


def report(figures, before, lines, verdicts):
    lines.append("velkan-expand on big generated files: peak resident memory over the input size, and "
                 "instructions per input byte (callgrind, on the same files at a smaller scale)")
    lines.append(f"{'build':7} {'file':44} {'MB':>6} {'peak MB':>8} {'ratio':>6} {'before':>7} {'s':>6} "
                 f"{'instr/B':>8} {'before':>8}")
    for arch, files in figures.items():
        for name, f in files.items():
            old = (before or {}).get(arch, {}).get(name, {})
            old_ratio = f"{old['rss_ratio']:7.1f}" if old.get("rss_ratio") else "      -"
            old_ipb = f"{old['instructions_per_byte']:8.0f}" if old.get("instructions_per_byte") else "       -"
            lines.append(f"{arch:7} {FILES[name][0]:44} {f['bytes'] / 1e6:6.1f} {f['rss'] / 1e6:8.0f} "
                         f"{f['rss_ratio']:6.1f} {old_ratio} {f['seconds']:6.2f} {f['instructions_per_byte']:8.0f} "
                         f"{old_ipb}")
            verdicts.append((f"velkan-expand {arch} {name}: peak memory {f['rss_ratio']:.1f} x the input "
                             f"<= {TARGET_RSS_RATIO:g}", f["rss_ratio"] <= TARGET_RSS_RATIO))
            if old.get("instructions_per_byte"):
                share = f["instructions_per_byte"] / old["instructions_per_byte"]
                verdicts.append((f"velkan-expand {arch} {name}: instructions per byte {share:.2f} of before "
                                 f"<= {TARGET_INSTRUCTIONS_SHARE}", share <= TARGET_INSTRUCTIONS_SHARE))
    lines.append("")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", default=str(ROOT / "build-bench" / "cli-memory"))
    parser.add_argument("--scale", type=float, default=1.0, help="size of the big files (default 1)")
    parser.add_argument("--callgrind-scale", type=float, default=0.1,
                        help="size of the files counted under callgrind (default 0.1)")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--record-before", action="store_true", help="write the figures into bench/before.json")
    parser.add_argument("--source", default=str(ROOT), help="the tree to build (default this one)")
    args = parser.parse_args()
    figures = measure(Path(args.work).resolve(), args.scale, args.callgrind_scale, args.jobs, Path(args.source))
    recorded = json.loads(BEFORE.read_text()) if BEFORE.exists() else {}
    lines, verdicts = [], []
    report(figures, None if args.record_before else recorded.get("cli_memory"), lines, verdicts)
    lines.append("Targets")
    lines += [f"  [{'met' if ok else 'MISSED':6}] {text}" for text, ok in verdicts]
    print("\n".join(lines))
    if args.record_before:
        recorded["cli_memory"] = figures
        BEFORE.write_text(json.dumps(recorded, indent=1, sort_keys=True) + "\n")
        log(f"recorded {BEFORE}")


if __name__ == "__main__":
    main()
