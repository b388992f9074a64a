"""What each C++ source of the crate costs to compile, and how well the
build script's units are balanced.

A source's cost is the compiler's instructions (cachegrind, exact) for the
source alone, less those for its `#include` lines alone: the headers are
parsed once per unit whatever it holds, so what a source adds to a unit is
its own code. The sources, their flags and the build script's units are what
the build script wrote into its OUT_DIR when cargo built the crate with 1, 2
and 3 jobs (nothing else running, so every job slot is free). Printed with the
measured cost of each unit the build script made, set against the
longest-first split over the measured costs.

    python3 bench/unit_costs.py [--jobs N] [--compiler c++] [--leave-out a.cpp,b.cpp] [--check]

`--leave-out` splits as if those sources were left out of the crate too;
`--check` compiles the units the build script wrote, to see the balance.
"""

import argparse
import re
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import build_cost

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"


def built_units(jobs, scratch):
    """The flags and the units' sources (paths from src/) the build script
    writes when cargo gives it `jobs` jobs: the crate built in a target
    directory of its own."""
    target = scratch / f"target-{jobs}"
    subprocess.run(["bash", "-c", 'source scripts/cargo-env && exec cargo build --offline -q -j"$0" -p velkan-macros '
                    '--target-dir "$1"', str(jobs), str(target)], cwd=ROOT, check=True, stdin=subprocess.DEVNULL)
    out = next(target.glob("debug/build/velkan-macros-*/out/core_flags.txt")).parent
    flags, units = build_cost.crate_units(out)
    return flags, [re.findall(r'^#include "(.*)"$', unit.read_text(), re.M) for unit in units]


def instructions(compiler, flags, text, scratch, name):
    source = scratch / f"{name}.cpp"
    source.write_text(text)
    out = scratch / f"{name}.cachegrind"
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
           f"--cachegrind-out-file={out}.%p", compiler, *flags, "-c", str(source), "-o", str(scratch / f"{name}.o")]
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return build_cost.cachegrind_counts(out).get("cc1plus", 0)


def unit_text(sources):
    return "".join(f'#include "{name}"\n' for name in sources)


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
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        built = {jobs: built_units(jobs, scratch) for jobs in (1, 2, 3)}
        flags = built[1][0]
        if args.check:
            units = [(len(units), i, sources) for _, units in built.values() for i, sources in enumerate(units)]
            with ThreadPoolExecutor(max_workers=args.jobs) as pool:
                counts = list(pool.map(lambda u: instructions(args.compiler, flags, unit_text(u[2]), scratch,
                                                              f"unit{u[0]}_{u[1]}"), units))
            for count in sorted({u[0] for u in units}):
                mine = [c for u, c in zip(units, counts) if u[0] == count]
                print(f"{count} units: " + ", ".join(f"{c / 1e9:.2f} G" for c in mine) +
                      f"; in all {sum(mine) / 1e9:.2f} G, the longest {max(mine) / 1e9:.2f} G")
            return
        sources = [s for s in built[1][1][0] if s not in args.leave_out.split(",")]

        def measure(name):
            text = (SRC / name).read_text()
            includes = "".join(line + "\n" for line in text.splitlines() if line.lstrip().startswith("#include"))
            stem = name.replace("/", "_")
            # Included by path, as a unit includes it.
            whole = instructions(args.compiler, flags, unit_text([name]), scratch, stem)
            headers = instructions(args.compiler, flags, includes, scratch, stem + ".headers")
            return name, max(whole - headers, 0)

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            costs = dict(pool.map(measure, sources))
    print("source instructions (millions), own code without its headers:")
    for name, cost in sorted(costs.items(), key=lambda kv: -kv[1]):
        print(f"  {name:36} {cost / 1e6:8.0f}")
    for count in range(2, 5):
        line = f"{count} units by measured cost: " + ", ".join(f"{total / 1e6:.0f}M" for total, _ in split(costs, count))
        if count in built:
            line += "; the build script's: " + ", ".join(f"{sum(costs.get(n, 0) for n in unit) / 1e6:.0f}M"
                                                         for unit in built[count][1])
        print(line)


if __name__ == "__main__":
    main()
