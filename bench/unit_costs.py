"""What each C++ source of the crate costs to compile, and the unity units
build.rs's table gives for 1 to 4 units.

A source's cost is the compiler's instructions (cachegrind, exact) for the
source alone, less those for its `#include` lines alone: the headers are
parsed once per unit whatever it holds, so what a source adds to a unit is
its own code. The split per unit count is the longest-first greedy one over
those costs, printed as build.rs's table.

    python3 bench/unit_costs.py [--jobs N] [--compiler c++] [--leave-out a.cpp,b.cpp]

`--leave-out` splits as if those sources were left out of the crate too.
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
    """The sources build.rs compiles: all under src/ but NOT_IN_THE_MACROS."""
    text = (ROOT / "build.rs").read_text()
    listing = re.search(r"NOT_IN_THE_MACROS: &\[&str\] = &\[(.*?)\];", text, re.S)
    left_out = set(re.findall(r'"([^"]+)"', listing.group(1))) if listing else set()
    names = sorted(str(p.relative_to(SRC)) for p in SRC.rglob("*.cpp"))
    return [n for n in names if n not in left_out]


def instructions(compiler, text, scratch, name):
    source = scratch / f"{name}.cpp"
    source.write_text(text)
    out = scratch / f"{name}.cachegrind"
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
           f"--cachegrind-out-file={out}.%p", compiler, *FLAGS, *build_cost.crate_gcc_flags(),
           "-c", str(source), "-o", str(scratch / f"{name}.o")]
    subprocess.run(cmd, check=True, stdin=subprocess.DEVNULL, capture_output=True)
    return build_cost.cachegrind_counts(out).get("cc1plus", 0)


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
    args = parser.parse_args()
    sources = [s for s in crate_sources() if s not in args.leave_out.split(",")]
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)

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
    for count in range(1, 5):
        print(f"// {count} unit{'s' if count > 1 else ''}: " +
              ", ".join(f"{total / 1e6:.0f}M" for total, _ in split(costs, count)))
        print("&[" + ", ".join("&[" + ", ".join(f'"{n}"' for n in sorted(names)) + "]"
                               for _, names in split(costs, count)) + "],")


if __name__ == "__main__":
    main()
