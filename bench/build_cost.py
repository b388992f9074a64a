"""The build cost: clean cargo builds of a crate that uses velkan-macros and of
one that uses the reference attribute on syn, quote and proc-macro2 (both
measured in the same rounds), the CPU of each step of those builds, the C++
units in compiler instructions, and where the compiler spends them.
"""

import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"

CRATES = ("ours", "reference")
# A consumer with serde's derive, alone and with either attribute: syn is in
# its graph already, as in most real ones.
GRAPH = ("serde", "serde-ours", "serde-reference")
PROFILES = ("debug", "release")
CORES = ("all", "2")
# Debug without incremental compilation: how cargo builds a registry or git
# dependency.
NO_INCREMENTAL = "debug-noinc"
# The C++ source whose text each touched rebuild changes: every unit
# recompiles, side by side.
TOUCHED = ROOT / "src" / "syntax" / "vis.cpp"
# This step's targets, ours over the reference in the same rounds: (label,
# profile, cores, measure, at most).
RATIO_TARGETS = (
    ("debug, all CPUs: wall", "debug", "all", "wall", 1.0),
    ("debug, all CPUs: CPU", "debug", "all", "cpu", 1.2),
    ("debug, 2 CPUs: wall", "debug", "2", "wall", 1.15),
    ("release: wall", "release", "all", "wall", 1.0),
    ("release: CPU", "release", "all", "cpu", 1.2),
    ("debug, CARGO_INCREMENTAL=0: wall", NO_INCREMENTAL, "all", "wall", 1.0),
    ("debug, CARGO_INCREMENTAL=0: CPU", NO_INCREMENTAL, "all", "cpu", 1.2),
)
# The targets were set on a machine about 2.3 times slower than this one, with
# the figures of that day beside them: ours before, and the reference crate.
TARGET = {"cpu": 7.0, "wall": 4.0, "wall_2": 6.0}
THEN_OURS = {"cpu": 11.5, "wall": 6.0, "wall_2": 7.7}
THEN_REFERENCE = {"cpu": 5.8}
THEN_REFERENCE_WALL = 6.2
CONSUMER_SOURCES = {
    "ours": "mod select {\n    velkan_macros::select_priv_declare_output_enum!((_ _));\n}\n\n"
            "fn main() {\n    let mask: select::Mask = 1;\n    let _ = select::Out::<u8, u8>::Disabled;\n"
            "    println!(\"{mask}\");\n}\n",
    "reference": "#[velkan_bench_reference::reparse]\nfn main() {\n    let mask: u8 = 1;\n"
                 "    println!(\"{mask}\");\n}\n",
}
SERDE_ITEMS = ("use serde::{Deserialize, Serialize};\n\n#[derive(Debug, Clone, Serialize, Deserialize)]\n"
               "pub struct Config {\n    pub name: String,\n    pub workers: u32,\n    pub paths: Vec<String>,\n}\n\n"
               "#[derive(Debug, Serialize, Deserialize)]\npub enum Event {\n    Start { at: u64 },\n    Stop(u64),\n"
               "    Idle,\n}\n\n")
SERDE_CONFIG = '    let config = Config { name: "a".into(), workers: 2, paths: vec![] };\n'
CONSUMER_SOURCES.update({
    "serde": SERDE_ITEMS + "fn main() {\n" + SERDE_CONFIG + '    println!("{config:?} {:?}", Event::Idle);\n}\n',
    "serde-ours": SERDE_ITEMS + "#[velkan::main]\nasync fn main() {\n" + SERDE_CONFIG +
                  '    println!("{config:?} {:?}", Event::Idle);\n}\n',
    "serde-reference": SERDE_ITEMS + "#[velkan_bench_reference::reparse]\nfn main() {\n" + SERDE_CONFIG +
                       '    println!("{config:?} {:?}", Event::Idle);\n}\n',
})
SERDE = 'serde = { version = "1.0.152", features = ["derive"] }'
DEPENDENCY = {
    "ours": f'velkan-macros = {{ path = "{ROOT}" }}',
    "reference": f'velkan-bench-reference = {{ path = "{BENCH / "reference-syn"}" }}',
}
DEPENDENCY.update({
    "serde": SERDE,
    "serde-ours": SERDE + f'\nvelkan = {{ path = "{ROOT / "tests/runtime/velkan"}", features = ["rt-multi-thread"] }}',
    "serde-reference": SERDE + "\n" + DEPENDENCY["reference"],
})
# The serde graph's targets, debug with CARGO_INCREMENTAL=0 as a registry
# dependency is built: (label, numerator, denominator, cores, measure, at
# most). "ours" and "reference" alone are the attribute crates' own stacks.
# Each a median of the rounds' ratios.
GRAPH_TARGETS = (
    ("serde graph, 2 CPUs: whole build with ours / with the syn-based attribute, wall",
     "serde-ours", "serde-reference", "2", "wall", 1.05),
    ("serde graph, all CPUs: whole build with ours / with the syn-based attribute, wall",
     "serde-ours", "serde-reference", "all", "wall", 0.95),
    ("ours alone / the syn stack alone: CPU", "ours", "reference", "all", "cpu", 1.25),
    ("ours alone / the syn stack alone: wall, all CPUs", "ours", "reference", "all", "wall", 1.0),
    ("ours alone / the syn stack alone: wall, 2 CPUs", "ours", "reference", "2", "wall", 1.02),
)

# The C++ compiler of the instrumented builds and of the units measured again.
CXX = shutil.which("c++") or "c++"


def crate_gcc_flags():
    """The GCC passes the crate's build leaves out of `-O1`, from the file its
    build script reads (none in a tree from before that file)."""
    path = ROOT / "compiler" / "gcc_passes_left_out.txt"
    lines = path.read_text().splitlines() if path.exists() else []
    return [line for line in lines if line.startswith("-")]


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(cmd, **kw):
    result = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"command failed ({result.returncode}): {' '.join(map(str, cmd))}\n{result.stdout}{result.stderr}")
    return result


class Setup:
    """The consumer crates and the `timed` wrapper, under `work/build-cost`."""

    def __init__(self, work, two_cores):
        self.two_cores = two_cores
        self.dir = work / "build-cost"
        self.dir.mkdir(parents=True, exist_ok=True)
        self.timed = self.dir / "timed"
        run(["cc", "-O2", "-o", self.timed, BENCH / "timed.c"])
        cxx_link = self.dir / "timed-cxx"
        if cxx_link.is_symlink() or cxx_link.exists():
            cxx_link.unlink()
        cxx_link.symlink_to("timed")
        self.timed_cxx = cxx_link
        self.consumers = {}
        for crate in CRATES + GRAPH:
            path = self.dir / f"consumer-{crate}"
            (path / "src").mkdir(parents=True, exist_ok=True)
            (path / "Cargo.toml").write_text(
                f'[package]\nname = "consumer"\nversion = "0.0.0"\nedition = "2021"\n\n'
                f'[dependencies]\n{DEPENDENCY[crate]}\n\n[workspace]\n')
            (path / "src/main.rs").write_text(CONSUMER_SOURCES[crate])
            self.consumers[crate] = path

    def build(self, crate, profile, cores, target, env=None, clean=True):
        """One build, clean unless `clean` is false: wall seconds and the CPU
        seconds of every process it waited for (cargo, rustc, build scripts,
        compilers, linkers)."""
        if clean:
            shutil.rmtree(target, ignore_errors=True)
        cmd = ["cargo", "build", "-q", "--offline", "--target-dir", str(target)]
        if profile == "release":
            cmd.append("--release")
        if profile == NO_INCREMENTAL:
            env = dict(env or os.environ, CARGO_INCREMENTAL="0")
        if cores != "all":
            cmd = ["taskset", "-c", self.two_cores] + cmd
        before = os.times()
        start = time.monotonic()
        run(cmd, cwd=self.consumers[crate], env=env)
        wall = time.monotonic() - start
        after = os.times()
        cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
        return wall, cpu

    def touched_rebuild(self, target, round_number):
        """A debug rebuild of ours after a change to one C++ source's text,
        in a target directory built before; the source is restored after."""
        original = TOUCHED.read_bytes()
        try:
            # A different text each round, so that every round recompiles.
            TOUCHED.write_bytes(original + f"\n// touched {round_number}\n".encode())
            return self.build("ours", "debug", "all", target, clean=False)
        finally:
            TOUCHED.write_bytes(original)


def measure_builds(setup, rounds):
    """Medians over `rounds` of every (crate, profile, cores), and the split
    of each (crate, profile) on all cores from an instrumented build in every
    round; each round in shuffled order so that a change of load touches all
    alike. Returns the build figures, the split and, per profile, the
    OUT_DIR of our build script in the last instrumented build."""
    configs = [(c, p, k) for c in CRATES for p in PROFILES for k in CORES]
    configs += [(c, NO_INCREMENTAL, k) for c in CRATES + GRAPH for k in CORES] + [("ours", "debug", "touch")]
    instrumented = [(c, p, "split") for c in CRATES for p in PROFILES]
    target = setup.dir / "target"
    touch_target = setup.dir / "target-touch"
    # Warm-up, untimed: the lock files, the file cache; the build that the
    # touched rebuilds start from.
    for crate in CRATES + GRAPH:
        setup.build(crate, "debug", "all", target)
    setup.build("ours", "debug", "all", touch_target)
    samples = {config: [] for config in configs}
    splits = {config[:2]: [] for config in instrumented}
    rng = random.Random(11)
    for r in range(rounds):
        order = configs + instrumented
        log(f"  build round {r + 1}/{rounds} ({len(order)} clean builds)")
        rng.shuffle(order)
        for config in order:
            if config[2] == "touch":
                samples[config].append(setup.touched_rebuild(touch_target, r))
            elif config[2] == "split":
                # Each its own target directory: the last one's C++ units stay.
                splits[config[:2]].append(split_build(setup, *config[:2], setup.dir / f"target-{'-'.join(config[:2])}"))
            else:
                samples[config].append(setup.build(*config, target))
    shutil.rmtree(target, ignore_errors=True)
    figures = {}
    for config, values in samples.items():
        walls, cpus = [v[0] for v in values], [v[1] for v in values]
        figures[config] = {"wall": statistics.median(walls), "cpu": statistics.median(cpus),
                           "wall_range": (min(walls), max(walls)), "cpu_range": (min(cpus), max(cpus)),
                           "rounds": values}
    split = {}
    for key, builds in splits.items():
        names = list(builds[-1]["steps"])
        split[key] = {
            "wall": statistics.median(b["wall"] for b in builds),
            "cpu": statistics.median(b["cpu"] for b in builds),
            "steps": {n: {k: statistics.median(b["steps"][n][k] for b in builds if n in b["steps"])
                          for k in ("cpu", "start", "end")} for n in names},
        }
    out_dirs = {profile: next((setup.dir / f"target-ours-{profile}").glob(f"{profile}/build/velkan-macros-*/out/"
                                                                          "core_flags.txt")).parent
                for profile in PROFILES}
    return figures, split, out_dirs


def read_timed_log(path):
    records = []
    for line in path.read_text().splitlines():
        start, end, user, system, rss, code, kind, package, cwd, command = line.split("\t", 9)
        records.append({"start": float(start), "end": float(end), "cpu": float(user) + float(system),
                        "kind": kind, "package": package, "cwd": cwd, "argv": command.split("\x1f")})
    return records


def option(argv, name):
    for i, arg in enumerate(argv):
        if arg == name and i + 1 < len(argv):
            return argv[i + 1]
        if arg.startswith(name + "="):
            return arg[len(name) + 1:]
    return None


def step_name(record):
    """What a logged process was, as a row of the split."""
    argv = record["argv"]
    if record["kind"] == "cxx":
        source = option(argv, "-c")
        return f"C++ {Path(source).name}" if source else "C++ compiler probe (build script)"
    if record["kind"] == "run":
        return f"run {record['package']} build script"
    crate = option(argv, "--crate-name")
    if crate is None or crate == "___":
        return "cargo's rustc queries"
    if crate == "build_script_build":
        return f"compile {record['package']} build.rs"
    if crate == "consumer":
        return "compile the consumer (expanding the macro)"
    return f"compile {crate}"


def split_build(setup, crate, profile, target):
    """One clean build with every rustc, build script run and C++ compile
    logged by `timed`: each step's CPU (a build script's without the
    compilers it ran) and its start and end from the build's start."""
    log_path = setup.dir / f"timed-{crate}-{profile}.log"
    log_path.unlink(missing_ok=True)
    env = dict(os.environ, RUSTC_WRAPPER=str(setup.timed), CXX=str(setup.timed_cxx),
               TIMED_CXX=CXX, TIMED_LOG=str(log_path))
    start = time.time()
    wall, cpu = setup.build(crate, profile, "all", target, env)
    records = read_timed_log(log_path)
    steps = {}
    for record in records:
        name = step_name(record)
        step = steps.setdefault(name, {"cpu": 0.0, "start": record["start"] - start, "end": 0.0, "records": []})
        step["cpu"] += record["cpu"]
        step["start"] = min(step["start"], record["start"] - start)
        step["end"] = max(step["end"], record["end"] - start)
        step["records"].append(record)
    for name, step in steps.items():
        if name.startswith("run "):
            package = step["records"][0]["package"]
            step["cpu"] -= sum(r["cpu"] for r in records if r["kind"] == "cxx" and r["package"] == package)
    nested = sum(r["cpu"] for r in records if r["kind"] == "cxx")
    logged = sum(r["cpu"] for r in records) - nested
    steps["cargo (and what no step above covers)"] = {"cpu": cpu - logged, "start": 0.0, "end": wall, "records": []}
    return {"wall": wall, "cpu": cpu, "steps": steps, "records": records}


def report_split(split, builds, before, lines):
    lines.append("Build cost, step by step: CPU s of each process of one clean build (median of one instrumented "
                 "build per round, all cores), and when it ran (s from the start)")
    lines.append("A build script's CPU is its own, without the C++ compiles it runs; cargo's row is the rest of the "
                 "total. Every step is run through `timed`, one more process start (about 1 ms) each.")
    for crate in CRATES:
        for profile in PROFILES:
            f = split[(crate, profile)]
            plain = builds[(crate, profile, "all")]
            lines.append(f"{crate}, {profile}: {f['cpu']:.2f} CPU s, {f['wall']:.2f} s wall instrumented "
                         f"(uninstrumented median {plain['cpu']:.2f} CPU s, {plain['wall']:.2f} s)")
            then = before.get(f"{crate} {profile}", {})
            lines.append(f"  {'step':52} {'CPU s':>7} {'share':>6} {'from':>6} {'to':>6} {'before':>7}")
            for name, step in sorted(f["steps"].items(), key=lambda kv: (kv[0].startswith("cargo"), kv[1]["start"])):
                old = f"{then[name]:7.3f}" if name in then else "      -"
                lines.append(f"  {name:52} {step['cpu']:7.3f} {step['cpu'] / f['cpu']:6.1%} {step['start']:6.2f} "
                             f"{step['end']:6.2f} {old}")
    lines.append("")


# Units

def crate_units(out_dir):
    """The flags and the units our build script wrote into its OUT_DIR."""
    return (out_dir / "core_flags.txt").read_text().splitlines(), sorted(out_dir.glob("core_unit_*.cpp"))


def cachegrind_counts(prefix):
    """Instructions per program of the cachegrind outputs `prefix.*`."""
    counts = {}
    for path in prefix.parent.glob(prefix.name + ".*"):
        program, total = "?", 0
        for line in path.read_text(errors="replace").splitlines():
            if line.startswith("cmd:"):
                program = Path(line.split()[1]).name
            elif line.startswith("summary:"):
                total = int(line.split()[1])
        counts[program] = counts.get(program, 0) + total
    return counts


def gcc_phases(stderr):
    """-ftime-report: the phases and the timers, user and system CPU s."""
    timers = {}
    pattern = re.compile(r"^ ([^:|][^:]*?)\s*:\s*([\d.]+) \(\s*\d+%\)\s+([\d.]+) \(\s*\d+%\)")
    for line in stderr.splitlines():
        m = pattern.match(line)
        if m and not m.group(1).startswith("TOTAL"):
            timers[m.group(1).strip()] = (float(m.group(2)), float(m.group(3)))
    return timers


def measure_units(out_dir, jobs, work):
    """Per unit: compiler instructions under cachegrind, the whole compile and
    the front end alone (-fsyntax-only: parsing, semantic analysis and the
    template instantiation GCC does there); GCC's own phase timers; and
    clang's -ftime-trace of the same unit."""
    out = work / "units"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    units = {}
    tasks = []
    flags, sources = crate_units(out_dir)
    for source in sources:
        name = source.name
        # The unit files live in the build's OUT_DIR, which the next build removes.
        copy = out / name
        shutil.copy(source, copy)
        argv = [CXX, *flags, "-o", str(out / (source.stem + ".o")), "-c", str(copy)]
        units[name] = {"argv": argv, "cwd": ROOT}
        valgrind = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes"]
        stem = out / Path(name).stem

        def output(cmd, what):
            cmd = list(cmd)
            cmd[cmd.index("-o") + 1] = f"{stem}.{what}.o"
            return cmd

        def counted(cmd, what):
            return (name, what, valgrind + [f"--cachegrind-out-file={out / name}.{what}.%p"] + cmd)

        tasks.append(counted(output(argv, "full"), "full"))
        tasks.append(counted([a for a in argv if a != "-c"] + ["-fsyntax-only"], "syntax"))
        tasks.append(counted(output(argv, "O0") + ["-O0"], "O0"))
        tasks.append((name, "time-report", output(argv, "time-report") + ["-ftime-report"]))
        # build.rs gives GCC passes to leave out only when the compiler is GCC.
        gcc_only = set(crate_gcc_flags())
        clang = output([shutil.which("clang++-14") or "clang++"] + [a for a in argv[1:] if a not in gcc_only], "clang")
        tasks.append((name, "trace", clang + ["-ftime-trace", "-ftime-trace-granularity=10"]))

    def one(task):
        name, what, cmd = task
        result = subprocess.run(cmd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                cwd=units[name]["cwd"])
        if result.returncode != 0:
            log(f"{what} of {name} failed:\n{result.stderr[-2000:]}")
            return task, None
        return task, result.stderr

    log(f"  C++ units: {len(tasks)} compiles, {3 * len(units)} of them under cachegrind")
    # The timed compiles one at a time, before the counted ones run in
    # parallel: their figures are moved by the load.
    timed = [t for t in tasks if t[1] in ("time-report", "trace")]
    results = [one(t) for t in timed]
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results += pool.map(one, [t for t in tasks if t not in timed])
    for (name, what, cmd), stderr in results:
        unit = units[name]
        if stderr is None:
            continue
        if what in ("full", "syntax", "O0"):
            unit[what] = cachegrind_counts(out / f"{name}.{what}")
        elif what == "time-report":
            unit["gcc"] = gcc_phases(stderr)
        else:
            trace = out / (Path(name).stem + ".clang.json")
            unit["clang"] = read_time_trace(trace)
    return units


def elide_arguments(name):
    """`a<b<c>>::f` -> `a<...>::f`: one template, whatever its arguments."""
    out, depth = [], 0
    for ch in name:
        if ch == "<":
            if depth == 0:
                out.append("<...>")
            depth += 1
        elif ch == ">" and depth:
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def demangle(names):
    if not names or not shutil.which("c++filt"):
        return names
    result = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    lines = result.stdout.splitlines()
    return lines if len(lines) == len(names) else names


def read_time_trace(path):
    """clang's totals per activity, and the heaviest headers, instantiations,
    templates and functions, in seconds."""
    events = [e for e in json.loads(path.read_text())["traceEvents"] if e.get("ph") == "X"]
    totals = {e["name"][len("Total "):]: e["dur"] / 1e6 for e in events if e["name"].startswith("Total ")}

    def top(names, key=lambda e: e["args"]["detail"], n=10, within=None):
        sums, counts = {}, {}
        for e in events:
            if e["name"] in names and (within is None or within(e)):
                k = key(e)
                sums[k] = sums.get(k, 0.0) + e["dur"] / 1e6
                counts[k] = counts.get(k, 0) + 1
        best = sorted(sums.items(), key=lambda kv: -kv[1])[:n]
        return [(k, v, counts[k]) for k, v in best]

    instantiations = sorted((e for e in events if e["name"] in ("InstantiateFunction", "InstantiateClass")),
                            key=lambda e: e["ts"])
    # Outermost instantiations only, so that a template's sum does not count
    # what it instantiated in turn.
    outermost, end = set(), -1
    for e in instantiations:
        if e["ts"] >= end:
            outermost.add(id(e))
            end = e["ts"] + e["dur"]
    functions = top({"OptFunction"})
    names = demangle([k for k, _, _ in functions])
    return {
        "totals": totals,
        "own": top({"Source"}, within=lambda e: e["args"]["detail"].startswith(str(ROOT))),
        "headers": top({"Source"}, within=lambda e: not e["args"]["detail"].startswith(str(ROOT))),
        "instantiations": top({"InstantiateFunction", "InstantiateClass"}),
        "templates": top({"InstantiateFunction", "InstantiateClass"}, key=lambda e: elide_arguments(e["args"]["detail"]),
                         within=lambda e: id(e) in outermost),
        "optimised": [(name, v, c) for name, (_, v, c) in zip(names, functions)],
        "generated": top({"CodeGen Function"}),
    }


def short(text, width):
    text = re.sub(r"(?:/[^\s/():]+)*/include/c\+\+/\d+/", "<c++>/", text)
    text = text.replace(str(ROOT) + "/", "")
    return text if len(text) <= width else text[:width - 3] + "..."


def report_units(units, same_flags, lines):
    lines.append("C++ units: compiler instructions (millions; cachegrind, exact), the whole compile and its front end "
                 "(-fsyntax-only)")
    first = next(iter(units.values()))["argv"]
    lines.append(f"  command: {short(' '.join(first), 400)}")
    lines.append(f"  ({'the same in debug and release' if same_flags else 'DIFFERENT between debug and release: debug shown'}"
                 f"; at -O0: the same with -O0 appended, for what the optimiser costs)")
    lines.append(f"  {'unit':18} {'cc1plus':>9} {'front end':>10} {'rest':>9} {'front %':>8} {'as':>7} {'driver':>7} "
                 f"{'at -O0':>8}")
    for name, u in sorted(units.items()):
        if "full" not in u or "syntax" not in u:
            lines.append(f"  {name:18} not measured")
            continue
        full = u["full"].get("cc1plus", 0)
        front = u["syntax"].get("cc1plus", 0)
        driver = sum(v for k, v in u["full"].items() if k not in ("cc1plus", "as"))
        lines.append(f"  {name:18} {full / 1e6:9.0f} {front / 1e6:10.0f} {(full - front) / 1e6:9.0f} "
                     f"{front / full:8.1%} {u['full'].get('as', 0) / 1e6:7.0f} {driver / 1e6:7.1f} "
                     f"{u.get('O0', {}).get('cc1plus', 0) / 1e6:8.0f}")
    lines.append("")
    lines.append("GCC's own timers (-ftime-report; user + system CPU s, moved by the load; most of the system time "
                 "is the timers' own clock reads, a plain compile spends about a tenth of a second there): the phases, "
                 "then the ten largest timers")
    for name, u in sorted(units.items()):
        g = u.get("gcc", {})
        phases = {k: v for k, v in g.items() if k.startswith("phase ")}
        timers = sorted(((k, v) for k, v in g.items() if not k.startswith("phase ")), key=lambda kv: -sum(kv[1]))[:10]
        lines.append(f"  {name}: " + ", ".join(f"{k[6:]} {u:.2f} + {s:.2f}" for k, (u, s) in phases.items()))
        lines.append("    " + ", ".join(f"{k} {u:.2f} + {s:.2f}" for k, (u, s) in timers))
    lines.append("")
    lines.append("clang -ftime-trace of the same units (clang 14, same flags; seconds, moved by the load)")
    for name, u in sorted(units.items()):
        c = u.get("clang")
        if not c:
            continue
        t = c["totals"]
        keys = ["ExecuteCompiler", "Frontend", "Source", "ParseClass", "InstantiateClass", "InstantiateFunction",
                "PerformPendingInstantiations", "CodeGen Function", "Backend", "OptModule", "OptFunction",
                "CodeGenPasses"]
        lines.append(f"  {name}: " + ", ".join(f"{k} {t[k]:.2f}" for k in keys if k in t))
        for title, rows in (("project files (inclusive: a header's cost falls on the first file to include it)",
                             c["own"]),
                            ("library headers (inclusive)", c["headers"]),
                            ("instantiations (inclusive)", c["instantiations"]),
                            ("templates, outermost instantiations summed", c["templates"]),
                            ("functions, LLVM optimisation and machine code (OptFunction, an event for each)",
                             c["optimised"]),
                            ("functions, clang code generation", c["generated"])):
            lines.append(f"    top {title}:")
            for key, seconds, count in rows:
                lines.append(f"      {seconds * 1e3:8.1f} ms {count:5}x  {short(key, 150)}")
    lines.append("")


def same_flags(out_dirs):
    """Whether debug and release compile the units with the same flags."""
    return len({tuple(crate_units(out_dir)[0]) for out_dir in out_dirs.values()}) == 1


# Report

def before_ratios(builds, before, profile, cores, key):
    """Ours now over ours before, raw and normalised by the reference crate
    measured in the same runs; (None, None) without a record."""
    ours, reference = (before or {}).get(f"ours {profile} {cores}"), (before or {}).get(f"reference {profile} {cores}")
    if not ours or not reference:
        return None, None
    now, ref = builds[("ours", profile, cores)][key], builds[("reference", profile, cores)][key]
    return now / ours[key], (now / ref) / (ours[key] / reference[key])


def report_targets(builds, before, lines, verdicts):
    """This step's ratios, ours over the reference of the same rounds, and the
    rebuild after a change to one C++ source."""
    lines.append("Build cost, ours over the reference (medians of the same rounds):")
    for label, profile, cores, key, limit in RATIO_TARGETS:
        o, r = builds[("ours", profile, cores)], builds[("reference", profile, cores)]
        ratio = o[key] / r[key]
        lines.append(f"  {label:36} {ratio:5.2f}  (ours {o[key]:.2f} s, reference {r[key]:.2f} s; target <= {limit})")
        verdicts.append((f"build {label}: {ratio:.2f} of the reference's <= {limit}", ratio <= limit))
    touched = builds[("ours", "debug", "touch")]
    lines.append(f"  rebuild after a change to {TOUCHED.relative_to(ROOT)}: {touched['wall']:.2f} s wall, "
                 f"{touched['cpu']:.2f} CPU s")
    then = (before or {}).get("ours debug touch")
    if then:
        # Normalised by the reference's clean debug build of each run, which
        # the machine's load moves alike.
        reference = builds[("reference", "debug", "all")]
        for key in ("wall", "cpu"):
            ratio = (touched[key] / reference[key]) / (then[key] / then[f"reference_{key}"])
            lines.append(f"    {key} {touched[key] / then[key]:.2f} of before, {ratio:.2f} normalised by the reference")
            # Contributors rebuild the C++ through CMake: what a changed
            # source costs the crate is its wall time.
            if key == "wall":
                verdicts.append((f"build: rebuild after a changed C++ source, {key} {ratio:.2f} of before "
                                 f"(normalised) <= 1.0", ratio <= 1.0))
    lines.append("")


def paired(builds, crate, against, cores, key, combine):
    """The median over the rounds of `combine(crate's build, against's build)`,
    each pair from one round (debug, CARGO_INCREMENTAL=0)."""
    index = 0 if key == "wall" else 1
    pairs = zip(builds[(crate, NO_INCREMENTAL, cores)]["rounds"], builds[(against, NO_INCREMENTAL, cores)]["rounds"])
    return statistics.median(combine(a[index], b[index]) for a, b in pairs)


def report_graph(builds, lines, verdicts):
    """The serde graph and the attribute crates alone, debug with
    CARGO_INCREMENTAL=0, from the same alternating rounds: what each attribute
    adds to serde alone and the ratios, paired round by round."""
    lines.append("Build cost in a real graph: clean debug builds, CARGO_INCREMENTAL=0, medians of the same rounds "
                 "(a consumer with serde's derive, alone, with velkan's `#[velkan::main]` and with the syn-based "
                 "attribute); what a variant adds over serde alone and every ratio are medians of the rounds' own "
                 "differences and ratios")
    added = lambda a, b: a - b
    ratio = lambda a, b: a / b
    for cores in CORES:
        f = {crate: builds[(crate, NO_INCREMENTAL, cores)] for crate in CRATES + GRAPH}
        lines.append(f"  {cores} CPUs: serde alone {f['serde']['wall']:.2f} s, {f['serde']['cpu']:.2f} CPU s")
        for crate, name in (("serde-ours", "with ours"), ("serde-reference", "with the syn-based attribute")):
            lines.append(f"    {name:30} {f[crate]['wall']:5.2f} s {f[crate]['cpu']:6.2f} CPU s; adds "
                         f"{paired(builds, crate, 'serde', cores, 'wall', added):+.2f} s, "
                         f"{paired(builds, crate, 'serde', cores, 'cpu', added):+.2f} CPU s")
        lines.append(f"    with ours / with the syn-based attribute: wall "
                     f"{paired(builds, 'serde-ours', 'serde-reference', cores, 'wall', ratio):.3f}, CPU "
                     f"{paired(builds, 'serde-ours', 'serde-reference', cores, 'cpu', ratio):.3f}")
        lines.append(f"    ours alone {f['ours']['wall']:.2f} s, {f['ours']['cpu']:.2f} CPU s; the syn stack alone "
                     f"{f['reference']['wall']:.2f} s, {f['reference']['cpu']:.2f} CPU s; ours / the syn stack: wall "
                     f"{paired(builds, 'ours', 'reference', cores, 'wall', ratio):.3f}, CPU "
                     f"{paired(builds, 'ours', 'reference', cores, 'cpu', ratio):.3f}")
    for label, crate, against, cores, key, limit in GRAPH_TARGETS:
        value = paired(builds, crate, against, cores, key, ratio)
        lines.append(f"  {label:84} {value:5.3f}  (target <= {limit})")
        verdicts.append((f"build {label}: {value:.3f} <= {limit}", value <= limit))
    lines.append("")


def report_builds(builds, before, lines, verdicts):
    lines.append("Build cost: clean `cargo build` of a crate using velkan-macros (ours) and of one using the "
                 "reference attribute on syn + quote + proc-macro2 (reference), same rounds, medians [min-max]")
    lines.append("/before: ours now over ours recorded before; in brackets the same normalised by the reference "
                 "(ours/ref now over ours/ref before), which the machine's load moves less")
    lines.append(f"{'profile':8} {'cores':>5} {'ours wall':>17} {'ours CPU':>17} {'ref wall':>17} {'ref CPU':>17} "
                 f"{'wall/ref':>8} {'CPU/ref':>8} {'wall/before':>13} {'CPU/before':>13}")
    for profile in PROFILES:
        for cores in CORES:
            o, r = builds[("ours", profile, cores)], builds[("reference", profile, cores)]
            rng = lambda f, k: f"{f[k]:5.2f} [{f[k + '_range'][0]:.2f}-{f[k + '_range'][1]:.2f}]"
            against = []
            for k in ("wall", "cpu"):
                raw, normalised = before_ratios(builds, before, profile, cores, k)
                against.append(f"{raw:5.2f} ({normalised:.2f})" if raw else "-")
            lines.append(f"{profile:8} {cores:>5} {rng(o, 'wall'):>17} {rng(o, 'cpu'):>17} {rng(r, 'wall'):>17} "
                         f"{rng(r, 'cpu'):>17} {o['wall'] / r['wall']:8.2f} {o['cpu'] / r['cpu']:8.2f} "
                         f"{against[0]:>13} {against[1]:>13}")
    lines.append("Targets: 7 CPU s, 4 s wall, 6 s wall on 2 cores, set on a machine about 2.3x slower, where ours took "
                 "11.5 CPU s, 6.0 s, 7.7 s and the reference 5.8 CPU s, 6.2 s.")
    lines.append("Read here as ratios: to ours before (CPU 0.61, wall 0.67, 2-core wall 0.78) and, for the CPU, to "
                 "the reference in the same run (1.21); beyond: CPU below the reference's.")
    o, r = builds[("ours", "debug", "all")], builds[("reference", "debug", "all")]
    lines.append(f"(Then over now: the reference's wall {THEN_REFERENCE_WALL / r['wall']:.1f}x, its CPU "
                 f"{THEN_REFERENCE['cpu'] / r['cpu']:.1f}x, ours {THEN_OURS['wall'] / o['wall']:.1f}x and "
                 f"{THEN_OURS['cpu'] / o['cpu']:.1f}x: the reference's wall figure does not fit, and the wall targets "
                 f"are read against ours before only.)")
    for profile in PROFILES:
        o, o2 = builds[("ours", profile, "all")], builds[("ours", profile, "2")]
        r = builds[("reference", profile, "all")]
        for key, f, limit in (("cpu", o, TARGET["cpu"]), ("wall", o, TARGET["wall"]), ("wall_2", o2, TARGET["wall_2"])):
            measure = "cpu" if key == "cpu" else "wall"
            label = {"cpu": "CPU", "wall": "wall", "wall_2": "2-core wall"}[key]
            verdicts.append((f"build {profile} {label} {f[measure]:.2f} s <= {limit} s (absolute, the slower "
                             f"machine's figure)", f[measure] <= limit))
            _, ratio = before_ratios(builds, before, profile, "2" if key == "wall_2" else "all", measure)
            if ratio:
                wanted = limit / THEN_OURS[key]
                verdicts.append((f"build {profile} {label}: {ratio:.2f} of before (normalised by the reference) "
                                 f"<= {wanted:.2f}", ratio <= wanted))
            if key == "cpu":
                ratio, wanted = f[measure] / r[measure], limit / THEN_REFERENCE[key]
                verdicts.append((f"build {profile} {label}: {ratio:.2f} of the reference's <= {wanted:.2f}",
                                 ratio <= wanted))
        verdicts.append((f"build {profile} CPU below the reference's: {o['cpu']:.2f} < {r['cpu']:.2f} s "
                         f"(the direction beyond)", o["cpu"] < r["cpu"]))
    lines.append("")


def idle_processors(count):
    """The `count` processors least busy over half a second, as taskset's
    list: other work pinned to fixed processors would share them otherwise."""
    def busy():
        times = {}
        for line in Path("/proc/stat").read_text().splitlines():
            name, *fields = line.split()
            if name.startswith("cpu") and name != "cpu":
                times[int(name[3:])] = sum(int(f) for i, f in enumerate(fields) if i not in (3, 4))
        return times
    try:
        first = busy()
        time.sleep(0.5)
        second = busy()
    except (OSError, ValueError):
        return ",".join(str(c) for c in range(count))
    ranked = sorted(second, key=lambda c: (second[c] - first.get(c, 0), c))
    return ",".join(str(c) for c in sorted(ranked[:count]))


def measure(work, rounds, jobs, two_cores, before, lines, verdicts, flush):
    """The whole build-cost part; returns the figures worth keeping as a
    `before`."""
    if two_cores == "idle":
        two_cores = idle_processors(2)
    lines.append(f"Two-core builds on processors {two_cores} (taskset -c)")
    setup = Setup(work, two_cores)
    log("build cost: clean builds")
    builds, split, out_dirs = measure_builds(setup, rounds)
    report_graph(builds, lines, verdicts)
    report_targets(builds, before, lines, verdicts)
    report_builds(builds, before, lines, verdicts)
    report_split(split, builds, (before or {}).get("split", {}), lines)
    flush(lines)
    units = measure_units(out_dirs["debug"], jobs, work / "build-cost")
    report_units(units, same_flags(out_dirs), lines)
    if before and before.get("units"):
        # Summed over the units: their number and split may have changed.
        now = sum(u.get("full", {}).get("cc1plus", 0) for u in units.values())
        front = sum(u.get("syntax", {}).get("cc1plus", 0) for u in units.values())
        then = sum(u["cc1plus"] for u in before["units"].values())
        then_front = sum(u["front"] for u in before["units"].values())
        lines.append(f"All units: cc1plus {now / 1e6:.0f}M instructions, {now / then:.3f} of before ({then / 1e6:.0f}M); "
                     f"front end {front / 1e6:.0f}M, {front / then_front:.3f} of before ({then_front / 1e6:.0f}M)")
        lines.append("")
    flush(lines)
    kept = {f"{c} {p} {k}": {"wall": round(f["wall"], 3), "cpu": round(f["cpu"], 3)} for (c, p, k), f in builds.items()}
    # The touched rebuild with the reference's clean debug build of its run,
    # by which a later run's figure is normalised.
    kept["ours debug touch"].update({f"reference_{k}": v for k, v in kept["reference debug all"].items()})
    kept["units"] = {name: {"cc1plus": u.get("full", {}).get("cc1plus", 0), "front": u.get("syntax", {}).get("cc1plus", 0)}
                     for name, u in units.items()}
    kept["split"] = {f"{c} {p}": {n: round(s["cpu"], 3) for n, s in f["steps"].items()} for (c, p), f in split.items()}
    return kept
