"""The benchmark suite: expansion inside rustc, the core alone, build cost.

Run it through `bash bench/run`; `bash bench/run --help` lists the options.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import workloads  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"

# Targets, as ratios of our expansion overhead to the identity attribute's.
TARGET_RATIO = {"small": 2.0, "large": 1.5}
TARGET_CORE_SHARE = 0.10
TARGET_DEBUG_BUILD_CPU = 4.0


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
    # -O1, as build.rs compiles the core for the crate.
    run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"])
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


def measure_core(binary, loads, work, repetitions):
    inputs = work / "core-inputs"
    inputs.mkdir(exist_ok=True)
    for w in loads:
        (inputs / f"{w.name}.txt").write_text(workloads.core_input(w))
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


def measure_build(work, repetitions):
    """Clean `cargo build` of a small crate that depends on velkan-macros,
    with the toolchain users have (stable)."""
    crate = work / "build-consumer"
    shutil.rmtree(crate, ignore_errors=True)
    (crate / "src").mkdir(parents=True)
    (crate / "Cargo.toml").write_text(
        '[package]\nname = "consumer"\nversion = "0.0.0"\nedition = "2021"\n\n[dependencies]\n'
        f'velkan-macros = {{ path = "{ROOT}" }}\n\n[workspace]\n')
    (crate / "src/main.rs").write_text(
        "mod select {\n    velkan_macros::select_priv_declare_output_enum!((_ _));\n}\n\n"
        "fn main() {\n    let mask: select::Mask = 1;\n    let _ = select::Out::<u8, u8>::Disabled;\n"
        "    println!(\"{mask}\");\n}\n")
    figures = {}
    for profile, flags in (("debug", []), ("release", ["--release"])):
        samples = []
        for _ in range(repetitions):
            target = work / "build-target"
            shutil.rmtree(target, ignore_errors=True)
            # Children's resource use: cargo, rustc, the build script and the
            # C++ compiler it runs, all waited for.
            before = os.times()
            start = time.monotonic()
            run(["cargo", "build", "-q", "--offline", "--target-dir", target] + flags, cwd=crate)
            wall = time.monotonic() - start
            after = os.times()
            cpu = (after.children_user - before.children_user) + (after.children_system - before.children_system)
            samples.append((wall, cpu))
        figures[profile] = {"wall": statistics.median(s[0] for s in samples),
                            "cpu": statistics.median(s[1] for s in samples)}
        log(f"  build {profile}: {figures[profile]}")
    return figures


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


def report_build(build, lines, verdicts):
    lines.append("Build cost: clean `cargo build` of a crate depending on velkan-macros (median)")
    lines.append(f"{'profile':10} {'wall s':>8} {'CPU s':>8}  target")
    for profile, f in build.items():
        target = ""
        if profile == "debug":
            ok = f["cpu"] < TARGET_DEBUG_BUILD_CPU
            target = f"CPU < {TARGET_DEBUG_BUILD_CPU} s: {verdict(ok)}"
            verdicts.append((f"debug build CPU {f['cpu']:.2f} s < {TARGET_DEBUG_BUILD_CPU}", ok))
        lines.append(f"{profile:10} {f['wall']:8.2f} {f['cpu']:8.2f}  {target}")
    lines.append("")


def flush(lines):
    """Prints the report so far: a failure later loses no figure."""
    if lines:
        print("\n".join(lines), flush=True)
    lines.clear()


def main():
    parser = argparse.ArgumentParser(prog="bench/run", description=__doc__)
    parser.add_argument("--runs", type=int, default=7, help="timed rustc runs per workload and variant (default 7)")
    parser.add_argument("--builds", type=int, default=3, help="clean builds per profile (default 3)")
    parser.add_argument("--scale", type=float, default=1.0, help="shrink the workloads for a quick look")
    parser.add_argument("--profiles", default="default,opt",
                        help="proc-macro builds to time: default (opt-level 0, what cargo gives), opt (opt-level 3)")
    parser.add_argument("--parts", default="expansion,instructions,core,build", help="which parts to run")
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
    if parts & {"expansion", "core", "instructions"}:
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
            flush(lines)
    if "core" in parts:
        core = measure_core(core_binary, loads, work, max(3, args.runs // 2))
        report_core(loads, core, expansion.get("default"), lines, verdicts)
        flush(lines)
    if "build" in parts:
        report_build(measure_build(work, args.builds), lines, verdicts)
        flush(lines)

    lines.append("Targets")
    for text, ok in verdicts:
        lines.append(f"  [{verdict(ok):6}] {text}")
    flush(lines)


if __name__ == "__main__":
    main()
