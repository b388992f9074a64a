"""The benchmark suite: expansion inside rustc, the core alone, build cost.

Run it through `bash bench/run`; `bash bench/run --help` lists the options.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_cost  # noqa: E402
import cli_memory  # noqa: E402
import workloads  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"

# Targets, as ratios of our expansion overhead to the identity attribute's.
TARGET_RATIO = {"small": 2.0, "large": 1.5}
TARGET_CORE_SHARE = 0.10
# The core's instructions per invocation, at most this much of the recorded
# figures before the build was made cheaper.
TARGET_CORE_INSTRUCTIONS = 1.05
# The workloads the instruction target applies to.
TARGETED_CORE_WORKLOADS = {"small_main", "large", "clean_pattern", "output_enum"}
BEFORE = BENCH / "before.json"


def log(message):
    print(message, file=sys.stderr, flush=True)


def run(cmd, stdout=subprocess.PIPE, **kw):
    result = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE, text=True, **kw)
    if result.returncode != 0:
        sys.exit(f"command failed ({result.returncode}): {' '.join(map(str, cmd))}\n{result.stdout or ''}{result.stderr}")
    return result


def nightly_tool(name):
    return run(["rustup", "which", name, "--toolchain", "nightly"]).stdout.strip()


class Tools:
    """The proc-macro dylibs and the runtime, all built by one nightly toolchain
    (rustc loads only proc macros built by itself)."""

    def __init__(self, work, profile):
        self.rustc = nightly_tool("rustc")
        self.cargo = nightly_tool("cargo")
        self.profile = profile
        self.target = work / f"target-{profile}"
        # Cargo builds proc macros that are dependencies with the profile's
        # `build-override`, opt-level 0 by default in every profile; "opt" is
        # what a `build-override` with opt-level 3 gives.
        env = dict(os.environ, RUSTC=self.rustc)
        if profile != "default":
            env["CARGO_PROFILE_RELEASE_BUILD_OVERRIDE_OPT_LEVEL"] = "3"
        flags = [] if profile == "default" else ["--release"]
        out = "debug" if profile == "default" else "release"
        log(f"building the proc macros ({profile})")
        run([self.cargo, "build", "-q", "--manifest-path", BENCH / "macros/Cargo.toml", "--target-dir", self.target]
            + flags, env=env)
        # The runtime and the very velkan-macros dylib it was built against,
        # as cargo names them.
        built = run([self.cargo, "build", "-q", "--manifest-path", ROOT / "Cargo.toml", "--target-dir", self.target,
                     "-p", "velkan", "--features", "rt,rt-multi-thread", "--message-format=json"] + flags, env=env)
        artifacts = {}
        for line in built.stdout.splitlines():
            message = json.loads(line)
            if message.get("reason") == "compiler-artifact":
                artifacts[message["target"]["name"]] = Path(message["filenames"][0])
        self.out = self.target / out
        self.bench_macros = self.out / "libvelkan_bench_macros.so"
        self.velkan_macros = artifacts.get("velkan_macros", Path("velkan_macros: no artifact"))
        self.velkan = artifacts.get("velkan", Path("velkan: no artifact"))
        for path in (self.bench_macros, self.velkan_macros, self.velkan):
            if not path.exists():
                sys.exit(f"missing {path}")

    def rustc_cmd(self, source, check=False):
        # Timed runs stop after expansion and name resolution: rustc prints the
        # expanded crate (to nowhere) instead of type-checking it. A checked
        # run type-checks as well.
        stop = ["--emit=metadata", "-o", str(source.with_suffix(".rmeta"))] if check else ["-Z", "unpretty=expanded"]
        return [self.rustc, "--edition", "2021", "--crate-type", "lib", "--crate-name", "workload",
                *stop, "--cap-lints", "allow", "-Z", "time-passes", "-Z", "time-passes-format=json",
                "-L", f"dependency={self.out / 'deps'}",
                "--extern", f"velkan_bench_macros={self.bench_macros}",
                "--extern", f"velkan_macros={self.velkan_macros}",
                "--extern", f"velkan={self.velkan}", str(source)]


def front_end_seconds(stderr):
    """parse_crate + macro_expand_crate from rustc's pass timing."""
    passes = {}
    for line in stderr.splitlines():
        if line.startswith("time: {"):
            record = json.loads(line[len("time: "):])
            passes[record["pass"]] = passes.get(record["pass"], 0.0) + record["time"]
    try:
        return passes["parse_crate"] + passes["macro_expand_crate"]
    except KeyError:
        sys.exit("rustc printed no parse_crate/macro_expand_crate timing:\n" + stderr)


def measure_expansion(tools, loads, work, runs):
    """Median front-end seconds per (workload, variant) and the median of the
    overheads over `none`, paired run by run so that drift cancels."""
    sources = {}
    broken = set()
    for w in loads:
        for variant, text in w.sources.items():
            path = work / f"{w.name}.{variant}.rs"
            path.write_text(text)
            sources[(w.name, variant)] = path
    # One checked run of each: every variant must compile (this is also the
    # warm-up of the file cache and of rustc's own libraries). rustc needs
    # minutes to type-check the large async bodies, so those stop after
    # expansion and name resolution here too.
    for key, path in sources.items():
        check = next(w for w in loads if w.name == key[0]).kind != "large"
        result = subprocess.run(tools.rustc_cmd(path, check), stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode != 0:
            messages = "\n".join(line for line in result.stderr.splitlines() if not line.startswith("time: "))
            log(f"workload {key[0]} ({key[1]}) does not compile; it is left out:\n{messages[:1200]}")
            broken.add(key)
    times = {key: [] for key in sources if key not in broken}
    rng = random.Random(7)
    for r in range(runs):
        log(f"  expansion round {r + 1}/{runs} ({tools.profile})")
        for w in loads:
            order = list(w.sources)
            rng.shuffle(order)
            for variant in order:
                if (w.name, variant) in broken:
                    continue
                path = sources[(w.name, variant)]
                result = run(tools.rustc_cmd(path), stdout=subprocess.DEVNULL)
                times[(w.name, variant)].append(front_end_seconds(result.stderr))
    figures = {}
    for w in loads:
        if (w.name, "none") in broken:
            sys.exit(f"workload {w.name} does not compile without macros")
        base = times[(w.name, "none")]
        row = {"none": statistics.median(base)}
        for variant in list(w.sources)[1:]:
            own = times.get((w.name, variant))
            if own is None:
                row[variant] = None
                continue
            row[variant] = statistics.median([a - b for a, b in zip(own, base)])
            row[variant + "_spread"] = (min(own) - statistics.median(base), max(own) - statistics.median(base))
        figures[w.name] = row
    return figures


INCLUSIVE = {
    "expand_crate": "<rustc_expand::expand::MacroExpander>::expand_crate",
    "crossing": "velkan_macros::crossing::expand",
    "core": "velkan_expand",
    "callback": "velkan_macros::crossing::expand_group",
}


def callgrind_inclusive(out_file):
    """Inclusive instruction counts of the functions in INCLUSIVE."""
    text = run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file]).stdout
    counts = {}
    for line in text.splitlines():
        parts = line.split(None, 2)
        if len(parts) < 3 or not parts[0][0].isdigit():
            continue
        name = parts[2].split(":", 1)[-1].split(" [", 1)[0].strip()
        for key, wanted in INCLUSIVE.items():
            if name == wanted and key not in counts:
                counts[key] = int(parts[0].replace(",", ""))
    return counts


def measure_instructions(tools, loads, work, jobs):
    """Instructions counted by callgrind in rustc's macro expansion, which do
    not drift with the machine's load: per invocation over no macro, and for
    ours split into rustc, the Rust crossing (with the rustc calls it makes)
    and the C++ core."""
    from concurrent.futures import ThreadPoolExecutor
    cases = []
    for w in loads:
        for variant, text in w.sources.items():
            path = work / f"{w.name}.{variant}.rs"
            path.write_text(text)
            cases.append((w.name, variant, path))

    def one(case):
        name, variant, path = case
        out = path.with_suffix(".callgrind")
        run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", *tools.rustc_cmd(path)],
            stdout=subprocess.DEVNULL)
        return (name, variant), callgrind_inclusive(out)

    log(f"  counting instructions ({tools.profile}, {len(cases)} rustc runs under callgrind)")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        counts = dict(pool.map(one, cases))
    figures = {}
    for w in loads:
        base = counts[(w.name, "none")]["expand_crate"]
        row = {v: (counts[(w.name, v)]["expand_crate"] - base) / w.invocations for v in w.sources if v != "none"}
        ours = counts[(w.name, "ours")]
        core = ours.get("core", 0) - ours.get("callback", 0)
        row["core"] = core / w.invocations
        row["crossing"] = (ours.get("crossing", 0) - core) / w.invocations
        row["rustc"] = row["ours"] - row["core"] - row["crossing"]
        figures[w.name] = row
    return figures


def report_instructions(loads, figures, profile, lines, verdicts):
    lines.append(f"Instructions in rustc's macro expansion per invocation over no macro (thousands; callgrind, "
                 f"proc macros built {profile_text(profile)})")
    lines.append("ours = rustc (reading our output and serving our calls) + crossing (Rust side, with the rustc calls "
                 "it makes) + core (C++)")
    lines.append(f"{'workload':42} {'identity':>9} {'walk':>9} {'emitted':>9} {'ours':>9} {'rustc':>9} "
                 f"{'crossing':>9} {'core':>9} {'ours/id':>8} {'emit/id':>8}")
    for w in loads:
        f = figures[w.name]
        k = lambda v: f"{f[v] / 1e3:9.1f}" if f.get(v) is not None else "        -"
        emitted = f.get("emitted", f["identity"] if w.core_kind == "function" else None)
        emit_ratio = f"{emitted / f['identity']:8.2f}" if emitted is not None else "       -"
        lines.append(f"{w.title:42} {k('identity')} {k('walk')} {k('emitted')} {k('ours')} {k('rustc')} "
                     f"{k('crossing')} {k('core')} {f['ours'] / f['identity']:8.2f} {emit_ratio}")
        ratio = f["ours"] / f["identity"]
        if w.kind in TARGET_RATIO:
            limit = TARGET_RATIO[w.kind]
            verdicts.append((f"{w.name} ({profile}, instructions): ours/identity {ratio:.2f} <= {limit}", ratio <= limit))
        verdicts.append((f"{w.name} ({profile}, instructions): ours {f['ours'] / 1e3:.0f}k below walk "
                         f"{f['walk'] / 1e3:.0f}k", f["ours"] < f["walk"]))
        share = f["core"] / f["ours"]
        verdicts.append((f"{w.name} ({profile}, instructions): core share {share:.3f} < {TARGET_CORE_SHARE}",
                         share < TARGET_CORE_SHARE))
    lines.append("")


def build_cmake_targets(build_dir):
    """The core benchmark and the command-line expander, as the C++ build
    makes them (optimised like the crate's build script)."""
    log("building the core benchmark and velkan-expand")
    # -O1 and the GCC passes left out, as build.rs compiles the core for the
    # crate (the C++ compiler here is GCC).
    flags = " ".join(["-O1", "-g", "-DNDEBUG"] + build_cost.crate_gcc_flags())
    run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         f"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO={flags}"])
    run(["ninja", "-C", build_dir, "velkan_core_bench", "velkan-expand"])
    return build_dir / "bench" / "velkan_core_bench", build_dir / "velkan-expand"


def add_emitted_variants(expander, loads, work):
    for w in loads:
        if w.core_kind != "attribute":
            continue
        path = work / f"{w.name}.ours.rs"
        path.write_text(w.sources["ours"])
        result = subprocess.run([expander, path], stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode != 0:
            log(f"velkan-expand failed on {path}; no emitted variant:\n{result.stderr[:1000]}")
            continue
        workloads.add_emitted(w, result.stdout)


def write_core_inputs(loads, work):
    """The workloads as the core benchmark reads them; returns the directory."""
    inputs = work / "core-inputs"
    inputs.mkdir(exist_ok=True)
    for w in loads:
        (inputs / f"{w.name}.txt").write_text(workloads.core_input(w))
    return inputs


def measure_core(binary, loads, work, repetitions):
    inputs = write_core_inputs(loads, work)
    out = work / "core.json"
    run([binary, f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         f"--benchmark_out={out}", "--benchmark_out_format=json", "--benchmark_min_time=0.2"],
        env=dict(os.environ, VELKAN_BENCH_INPUTS=str(inputs)))
    figures = {}
    for b in json.loads(out.read_text())["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/")[-1]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        figures[name] = {"seconds": b["real_time"] * scale, "allocations": b["allocations"],
                         "bytes": b["bytes_allocated"]}
    return figures


def measure_core_instructions(binary, loads, work, jobs):
    """Instructions per invocation of the core alone, exact (callgrind): each
    workload's invocations once as in the core benchmark, counted inside
    `counted_pass` only."""
    inputs = write_core_inputs(loads, work)

    def one(w):
        out = work / f"core-{w.name}.callgrind"
        run(["valgrind", "--tool=callgrind", "--toggle-collect=*counted_pass*", f"--callgrind-out-file={out}",
             binary], stdout=subprocess.DEVNULL, env=dict(os.environ, VELKAN_BENCH_INPUTS=str(inputs),
                                                          VELKAN_BENCH_COUNT=w.name))
        total = next(int(line.split()[1]) for line in out.read_text().splitlines() if line.startswith("summary:"))
        return w.name, round(total / w.invocations, 1)

    from concurrent.futures import ThreadPoolExecutor
    log(f"  counting the core's instructions ({len(loads)} workloads under callgrind)")
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return dict(pool.map(one, loads))


def report_against_before(title, figures, before, lines, verdicts):
    """One line of ratios to the recorded figures, if any; the build's
    changes must not make expansion dearer."""
    if not before:
        return
    ratios = {name: value / before[name] for name, value in figures.items() if before.get(name)}
    lines.append(f"{title}, ratio to before: " + ", ".join(f"{n} {r:.3f}" for n, r in ratios.items()))
    for name, ratio in ratios.items():
        verdicts.append((f"{name}: {title.lower()} {ratio:.3f} of before <= {TARGET_CORE_INSTRUCTIONS}",
                         ratio <= TARGET_CORE_INSTRUCTIONS))
    lines.append("")


def report_core_instructions(loads, counts, before, lines, verdicts):
    lines.append("The core alone, instructions per invocation (thousands; callgrind, exact; as the core benchmark "
                 "runs it, copying the input streams included)")
    lines.append(f"{'workload':44} {'instructions':>13} {'before':>13} {'ratio':>7}  target")
    old = (before or {}).get("core_instructions", {})
    for w in loads:
        value, prior = counts[w.name], old.get(w.name)
        ratio = value / prior if prior else None
        target = ""
        if ratio is not None and w.name in TARGETED_CORE_WORKLOADS:
            ok = ratio <= TARGET_CORE_INSTRUCTIONS
            target = f"<= {TARGET_CORE_INSTRUCTIONS} x before: {verdict(ok)}"
            verdicts.append((f"{w.name}: core instructions {ratio:.3f} of before <= {TARGET_CORE_INSTRUCTIONS}", ok))
        lines.append(f"{w.title:44} {value / 1e3:13.1f} {prior / 1e3 if prior else float('nan'):13.1f} "
                     f"{ratio if ratio else float('nan'):7.3f}  {target}")
    lines.append("")


def fmt_ms(seconds):
    return f"{seconds * 1e3:8.2f}"


def verdict(ok):
    return "met" if ok else "MISSED"


def report_expansion(loads, figures, profile, lines, verdicts):
    lines.append(f"Expansion inside rustc, proc macros built {profile_text(profile)}.")
    lines.append("Overhead in ms over no macro of rustc's front end (parse + macro expansion), medians; "
                 "`emitted`: ours' output through the identity attribute;")
    lines.append("`making`: ours minus emitted (for select, minus identity, which is given the output) "
                 "per invocation, the crossing and the core.")
    lines.append(f"{'workload':42} {'none':>8} {'identity':>8} {'walk':>8} {'ours':>8} {'emitted':>8} "
                 f"{'ours/id':>7} {'walk/id':>7} {'ours us':>8} {'making us':>9}  target")
    for w in loads:
        f = figures[w.name]
        missing = [v for v in ("identity", "walk", "ours") if f.get(v) is None]
        if missing:
            lines.append(f"{w.title:42} {fmt_ms(f['none'])}  not measured: {', '.join(missing)} does not compile")
            verdicts.append((f"{w.name} ({profile}): {', '.join(missing)} does not compile", False))
            continue
        ratio = f["ours"] / f["identity"] if f["identity"] > 0 else float("inf")
        walk_ratio = f["walk"] / f["identity"] if f["identity"] > 0 else float("inf")
        per_call = f["ours"] / w.invocations * 1e6
        emitted = f.get("emitted") if w.core_kind == "attribute" else f["identity"]
        making = f"{(f['ours'] - emitted) / w.invocations * 1e6:9.1f}" if emitted is not None else "        -"
        emitted_text = fmt_ms(f["emitted"]) if f.get("emitted") is not None else "       -"
        targets = []
        if w.kind in TARGET_RATIO:
            limit = TARGET_RATIO[w.kind]
            ok = ratio <= limit
            targets.append(f"ours/id <= {limit}: {verdict(ok)}")
            verdicts.append((f"{w.name} ({profile}): ours/identity {ratio:.2f} <= {limit}", ok))
        ok = f["ours"] < f["walk"]
        targets.append(f"below walk: {verdict(ok)}")
        verdicts.append((f"{w.name} ({profile}): ours {f['ours'] * 1e3:.2f} ms below walk {f['walk'] * 1e3:.2f} ms", ok))
        lines.append(f"{w.title:42} {fmt_ms(f['none'])} {fmt_ms(f['identity'])} {fmt_ms(f['walk'])} "
                     f"{fmt_ms(f['ours'])} {emitted_text} {ratio:7.2f} {walk_ratio:7.2f} {per_call:8.1f} {making}  "
                     f"{'; '.join(targets)}")
    lines.append("")


def profile_text(profile):
    return "as cargo builds them by default (opt-level 0)" if profile == "default" else "with opt-level 3"


def report_core(loads, core, expansion, lines, verdicts):
    lines.append("The core alone (Google Benchmark, median per invocation), and its share of our expansion overhead")
    lines.append(f"{'workload':44} {'core us':>9} {'allocs':>8} {'bytes':>9} {'expansion us':>13} {'share':>7}  target")
    for w in loads:
        c = core.get(w.name)
        if c is None:
            lines.append(f"{w.title:44} (no core figure)")
            continue
        ours = expansion[w.name]["ours"] if expansion else None
        per_call = ours / w.invocations if ours else None
        share = c["seconds"] / per_call if per_call and per_call > 0 else None
        share_text = f"{share:7.3f}" if share is not None else "      -"
        target = ""
        if share is not None:
            ok = share < TARGET_CORE_SHARE
            target = f"share < {TARGET_CORE_SHARE}: {verdict(ok)}"
            verdicts.append((f"{w.name}: core share {share:.3f} < {TARGET_CORE_SHARE}", ok))
        lines.append(f"{w.title:44} {c['seconds'] * 1e6:9.2f} {c['allocations']:8.1f} {c['bytes']:9.0f} "
                     f"{per_call * 1e6 if per_call else float('nan'):13.1f} {share_text}  {target}")
    lines.append("")


def flush(lines):
    """Prints the report so far: a failure later loses no figure."""
    if lines:
        print("\n".join(lines), flush=True)
    lines.clear()


def main():
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__)
    parser.add_argument("--runs", type=int, default=7, help="timed rustc runs per workload and variant (default 7)")
    parser.add_argument("--builds", type=int, default=5,
                        help="rounds of clean builds, each of both crates, both profiles, all and 2 cores, debug "
                             "without incremental compilation, a rebuild of ours after a change to one C++ source, "
                             "and one instrumented build of each crate and profile (default 5)")
    parser.add_argument("--two-cores", default="idle",
                        help="processors of the two-core builds, as taskset's list, or `idle`: the two least busy "
                             "when the build part starts (default)")
    parser.add_argument("--before", default=str(BEFORE),
                        help="figures recorded before the build was made cheaper, for the ratios (default bench/before.json)")
    parser.add_argument("--record-before", action="store_true",
                        help="write the figures of the parts run (build, core-instructions, instructions) into "
                             "--before, keeping those of the others")
    parser.add_argument("--scale", type=float, default=1.0, help="shrink the workloads for a quick look")
    parser.add_argument("--profiles", default="default,opt",
                        help="proc-macro builds to time: default (opt-level 0, what cargo gives), opt (opt-level 3)")
    parser.add_argument("--parts", default="expansion,instructions,core,core-instructions,build,cli-memory",
                        help="which parts to run (default all, about 12 minutes; cli-memory: velkan-expand's peak "
                             "memory and instructions per byte on big files, x86_64 and i686; "
                             "`build,core-instructions,instructions` is what the build cost needs, about 5)")
    parser.add_argument("--instructions-scale", type=float, default=0.1,
                        help="workload size for the callgrind counts, relative to --scale (default 0.1)")
    parser.add_argument("--jobs", type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)),
                        help="callgrind runs at a time")
    parser.add_argument("--work", default=os.environ.get("VELKAN_BENCH_DIR", str(ROOT / "build-bench")),
                        help="scratch directory (default build-bench/ in the repository)")
    args = parser.parse_args()
    parts = set(args.parts.split(","))
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)
    loads = workloads.all_workloads(args.scale)

    lines, verdicts = [], []
    expansion = {}
    load = os.getloadavg()[0]
    lines.append(f"Machine: {os.cpu_count()} processors, load average {load:.1f} at the start; "
                 f"{args.runs} timed runs of each rustc case")
    lines.append("")
    # The recorded figures are of the default workload sizes.
    full_size = args.scale == 1.0 and args.instructions_scale == 0.1
    if args.record_before and not full_size:
        sys.exit("--record-before needs the default --scale and --instructions-scale")
    before_path = Path(args.before)
    before = json.loads(before_path.read_text()) if before_path.exists() and not args.record_before else None
    record = {}
    if parts & {"expansion", "core", "instructions", "core-instructions"}:
        core_binary, expander = build_cmake_targets(work / "cmake")
        (work / "workloads").mkdir(exist_ok=True)
        add_emitted_variants(expander, loads, work / "workloads")
    if "expansion" in parts:
        # All builds first, then all timing.
        all_tools = [Tools(work, profile) for profile in args.profiles.split(",")]
        for tools in all_tools:
            expansion[tools.profile] = measure_expansion(tools, loads, work / "workloads", args.runs)
            report_expansion(loads, expansion[tools.profile], tools.profile, lines, verdicts)
            flush(lines)
    if "instructions" in parts:
        scaled = workloads.all_workloads(args.scale * args.instructions_scale)
        add_emitted_variants(expander, scaled, work / "workloads")
        for profile in args.profiles.split(","):
            tools = Tools(work, profile)
            (work / "instructions").mkdir(exist_ok=True)
            figures = measure_instructions(tools, scaled, work / "instructions", args.jobs)
            report_instructions(scaled, figures, profile, lines, verdicts)
            ours = {w.name: round(figures[w.name]["ours"], 1) for w in scaled}
            report_against_before(f"Our expansion instructions per invocation ({profile})", ours,
                                  (before or {}).get("expansion_instructions", {}).get(profile) if full_size else None,
                                  lines, verdicts)
            record.setdefault("expansion_instructions", {})[profile] = ours
            flush(lines)
    if "core" in parts:
        core = measure_core(core_binary, loads, work, max(3, args.runs // 2))
        report_core(loads, core, expansion.get("default"), lines, verdicts)
        flush(lines)
    if "core-instructions" in parts:
        counts = measure_core_instructions(core_binary, loads, work, args.jobs)
        report_core_instructions(loads, counts, before if full_size else None, lines, verdicts)
        record["core_instructions"] = counts
        flush(lines)
    if "cli-memory" in parts:
        figures = cli_memory.measure(work / "cli-memory", args.scale, args.scale * args.instructions_scale, args.jobs)
        cli_memory.report(figures, (before or {}).get("cli_memory") if full_size else None, lines, verdicts)
        record["cli_memory"] = figures
        flush(lines)
    if "build" in parts:
        record["build"] = build_cost.measure(work, args.builds, args.jobs, args.two_cores, (before or {}).get("build"),
                                             lines, verdicts, flush)
    if args.record_before:
        record["recorded"] = (f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, load average {load:.1f} at "
                              f"the start, {os.getloadavg()[0]:.1f} at the end")
        # Merged into what is there: a run of some parts keeps the others' figures.
        kept = json.loads(before_path.read_text()) if before_path.exists() else {}
        kept.update(record)
        before_path.write_text(json.dumps(kept, indent=1, sort_keys=True) + "\n")
        log(f"recorded {before_path}")

    lines.append("Targets")
    for text, ok in verdicts:
        lines.append(f"  [{verdict(ok):6}] {text}")
    flush(lines)


if __name__ == "__main__":
    main()
