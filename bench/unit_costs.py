"""What each C++ source of the crate costs to compile, and how well the
build script's units are balanced.

A source's cost is the compiler's instructions (cachegrind, exact) for the
source alone, less those for its `#include` lines alone: the headers are
parsed once per unit whatever it holds, so what a source adds to a unit is
its own code. Printed with each source's weight as the build script counts
it, and the longest-first split over the measured costs for 2 to 4 units, to
set against the build script's.

    python3 bench/unit_costs.py [--jobs N] [--compiler c++] [--leave-out a.cpp,b.cpp] [--check]

`--leave-out` splits as if those sources were left out of the crate too;
`--check` builds the crate with 1, 2 and 3 jobs and compiles the units its
build script wrote, to see the balance.
"""

import argparse
import shutil
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import build_cost

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"
# The flags `cc` and build.rs give the units with g++ on Linux.
FLAGS = ["-O1", "-ffunction-sections", "-fdata-sections", "-fPIC", "-m64", "-I", str(SRC), "-Wall", "-Wextra",
         "-std=c++20", "-Wfatal-errors"]


def crate_sources():
    """The sources the crate compiles: every one under src/."""
    return sorted(str(p.relative_to(SRC)) for p in SRC.rglob("*.cpp"))


def weight(name):
    """The build script's weight of a source: its bytes but number literals'."""
    words = "".join(c if c.isascii() and (c.isalnum() or c == "_") else " " for c in (SRC / name).read_text())
    return sum(len(w) + 1 for w in words.split() if not w[0].isdigit())


def instructions(compiler, text, scratch, name):
    source = scratch / f"{name}.cpp"
    source.write_text(text)
    out = scratch / f"{name}.cachegrind"
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
           f"--cachegrind-out-file={out}.%p", compiler, *FLAGS, *build_cost.crate_gcc_flags(),
           "-c", str(source), "-o", str(scratch / f"{name}.o")]
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return build_cost.cachegrind_counts(out).get("cc1plus", 0)


def built_units(jobs, scratch):
    """The texts of the units the build script writes when cargo gives it
    `jobs` jobs: the crate built in a target directory of its own."""
    target = scratch / f"target-{jobs}"
    subprocess.run(["bash", "-c", 'source scripts/cargo-env && exec cargo build --offline -q -j"$0" -p velkan-macros '
                    '--target-dir "$1"', str(jobs), str(target)], cwd=ROOT, check=True, stdin=subprocess.DEVNULL)
    out = next(target.glob("debug/build/velkan-macros-*/out/core_unit_0.cpp")).parent
    texts = [p.read_text() for p in sorted(out.glob("core_unit_*.cpp"))]
    shutil.rmtree(target)
    return texts


def split(costs, count):
    """Longest first into the unit with the least so far."""
    units = [(0, []) for _ in range(count)]
    for name, cost in sorted(costs.items(), key=lambda kv: (-kv[1], kv[0])):
        i = min(range(count), key=lambda u: (units[u][0], u))
        units[i] = (units[i][0] + cost, units[i][1] + [name])
    return units


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--compiler", default="c++")
    parser.add_argument("--leave-out", default="", help="sources, comma-separated, as paths under src/")
    parser.add_argument("--check", action="store_true", help="compile the units the build script writes")
    args = parser.parse_args()
    sources = [s for s in crate_sources() if s not in args.leave_out.split(",")]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        if args.check:
            splits = [built_units(jobs, scratch) for jobs in (1, 2, 3)]
            units = [(len(split), i, text) for split in splits for i, text in enumerate(split)]
            with ThreadPoolExecutor(max_workers=args.jobs) as pool:
                counts = list(pool.map(lambda u: instructions(args.compiler, u[2], scratch, f"unit{u[0]}_{u[1]}"),
                                       units))
            for count in sorted({u[0] for u in units}):
                mine = [c for u, c in zip(units, counts) if u[0] == count]
                print(f"{count} units: " + ", ".join(f"{c / 1e9:.2f} G" for c in mine) +
                      f"; in all {sum(mine) / 1e9:.2f} G, the longest {max(mine) / 1e9:.2f} G")
            return

        def measure(name):
            text = (SRC / name).read_text()
            includes = "".join(line + "\n" for line in text.splitlines() if line.lstrip().startswith("#include"))
            stem = name.replace("/", "_")
            # Included by path, as a unit includes it.
            whole = instructions(args.compiler, f'#include "{name}"\n', scratch, stem)
            headers = instructions(args.compiler, includes, scratch, stem + ".headers")
            return name, max(whole - headers, 0)

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            costs = dict(pool.map(measure, sources))
    print("source instructions (millions), own code without its headers; the build script's weight (bytes):")
    for name, cost in sorted(costs.items(), key=lambda kv: -kv[1]):
        print(f"  {name:36} {cost / 1e6:8.0f} {weight(name):8}")
    weights = {name: weight(name) for name in costs}
    for count in range(2, 5):
        print(f"{count} units by measured cost: " + ", ".join(f"{total / 1e6:.0f}M" for total, _ in split(costs, count)) +
              "; by weight: " + ", ".join(f"{sum(costs[n] for n in names) / 1e6:.0f}M"
                                          for _, names in split(weights, count)))

if __name__ == "__main__":
    main()
