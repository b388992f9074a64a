"""What each C++ source of the crate costs to compile, and the unity units
build.rs's table gives for 1 to 4 units.

A source's cost is the compiler's instructions (cachegrind, exact) for the
source alone, less those for its `#include` lines alone: the headers are
parsed once per unit whatever it holds, so what a source adds to a unit is
its own code. The split per unit count is the longest-first greedy one over
those costs, printed as build.rs's table.

    python3 bench/unit_costs.py [--jobs N] [--compiler c++] [--leave-out a.cpp,b.cpp] [--check]

`--leave-out` splits as if those sources were left out of the crate too;
`--check` compiles the units of build.rs's table instead and prints what
each costs, to see the balance.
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
# The flags `cc` and build.rs give the units with g++ on Linux.
FLAGS = ["-O1", "-ffunction-sections", "-fdata-sections", "-fPIC", "-m64", "-I", str(SRC), "-Wall", "-Wextra",
         "-std=c++20", "-Wfatal-errors"]


def crate_sources():
    """The sources build.rs compiles: every one under src/."""
    return sorted(str(p.relative_to(SRC)) for p in SRC.rglob("*.cpp"))


def instructions(compiler, text, scratch, name):
    source = scratch / f"{name}.cpp"
    source.write_text(text)
    out = scratch / f"{name}.cachegrind"
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
           f"--cachegrind-out-file={out}.%p", compiler, *FLAGS, *build_cost.crate_gcc_flags(),
           "-c", str(source), "-o", str(scratch / f"{name}.o")]
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return build_cost.cachegrind_counts(out).get("cc1plus", 0)


def table_units():
    """build.rs's splits, for 1, 2, ... units: each unit's listed sources that
    the crate compiles, the last with those not listed."""
    text = (ROOT / "build.rs").read_text()
    start = text.index("const UNITS")
    table = text[start:text.index("\n];", start)]
    sources = crate_sources()
    # The entry for one unit, `&[&[]]`, lists nothing.
    splits = [[list(sources)]] if "&[&[]]" in table else []
    for block in table.split("\n    &[\n")[1:]:
        units = [[n for n in re.findall(r'"([^"]+)"', unit) if n in sources]
                 for unit in re.findall(r"&\[([^\[\]]*)\]", block)]
        listed = {n for unit in units for n in unit}
        units[-1] += [n for n in sources if n not in listed]
        splits.append(units)
    return splits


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
    parser.add_argument("--check", action="store_true", help="compile the units of build.rs's table")
    args = parser.parse_args()
    sources = [s for s in crate_sources() if s not in args.leave_out.split(",")]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        if args.check:
            units = [(len(split), i, unit) for split in table_units() for i, unit in enumerate(split)]
            text = lambda unit: '#include "compiler_check.hpp"\n' + "".join(f'#include "{n}"\n' for n in unit)
            with ThreadPoolExecutor(max_workers=args.jobs) as pool:
                counts = list(pool.map(lambda u: instructions(args.compiler, text(u[2]), scratch, f"unit{u[0]}_{u[1]}"),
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
    print("source instructions (millions), own code without its headers:")
    for name, cost in sorted(costs.items(), key=lambda kv: -kv[1]):
        print(f"  {name:36} {cost / 1e6:8.0f}")
    print("The splits as build.rs's table takes them (its entry for one unit is `&[&[]]`):")
    for count in range(2, 5):
        units = split(costs, count)
        print(f"    // {count} units: " + ", ".join(f"{total / 1e6:.0f}M" for total, _ in units))
        print("    &[")
        for _, names in units:
            line = "        &["
            names = sorted(names)
            for i, name in enumerate(names):
                piece = f'"{name}"' + (", " if i + 1 < len(names) else "],")
                if len(line) + len(piece.rstrip()) > 120:
                    print(line.rstrip())
                    line = "          "
                line += piece
            print(line)
        print("    ],")

if __name__ == "__main__":
    main()
