#!/usr/bin/env python3
"""Large, deep and odd programs compiled twice: by the sanitized rustc against
the sanitized build of the crate, and by the plain nightly rustc against a
plain build. Both must give the same exit status, the same diagnostics and,
for programs that run, the same output; each program must also end as it
says (compile and run, or fail with errors). scripts/test-rustc-sanitizers
runs it with the sanitized environment set; the plain build drops it.
"""

import argparse
import json
import os
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

SANITIZER_ENV = ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "RUSTC", "RUSTC_WORKSPACE_WRAPPER", "CXX", "CXXFLAGS")
FEATURES = "rt-multi-thread,crossing-check"


def nest(depth, inner="x"):
    return "".join(o * depth + inner + c * depth + "\n" for o, c in (("(", ")"), ("[", "]"), ("{", "}")))


def body_100k():
    """One function body of 100,000 statements through `main`. rustc itself
    needs 23 GB for an async body of 100,000 statements that update a local,
    so these only bind."""
    lines = [f"    let _ = {i};" for i in range(100_000)]
    return "\n".join([
        '#[velkan::main(flavor = "current_thread")]',
        "async fn main() {",
        *lines,
        '    println!("done");',
        "}",
    ])


def deep_5000():
    """5,000 nested groups of each delimiter through `main`'s body, a test's
    body and the crossing in both directions."""
    return f"""
macro_rules! ignore {{ ($($t:tt)*) => {{}} }}
velkan::__crossing_roundtrip! {{ check
{nest(5000)}}}
#[velkan::test]
async fn deep_test() {{
    ignore! {{ {nest(5000)} }}
}}
#[velkan::main(flavor = "current_thread")]
async fn main() {{
    ignore! {{ {nest(5000)} }}
    println!("deep");
}}
"""


def deep_5000_errors():
    """5,000 nested groups where the macros read them: errors, not a crash."""
    return f"""
#[velkan::main(flavor = {"(" * 5000}1{")" * 5000})]
async fn main() {{}}
#[velkan::test({"[" * 5000}{"]" * 5000})]
async fn t() {{}}
mod m {{
    velkan::select_priv_declare_output_enum!(({"(" * 5000}_{")" * 5000}));
}}
"""


def invocations_10k():
    """10,000 invocations, 2,500 of each kind that compiles here."""
    parts = []
    for i in range(2_500):
        parts.append(f'#[velkan::main(flavor = "current_thread")]\nasync fn f{i}() -> u64 {{ {i} }}')
        parts.append(f"#[velkan::test]\nasync fn t{i}() {{ assert_eq!(f{i}(), {i}); }}")
        parts.append(f"mod m{i} {{ velkan::select_priv_declare_output_enum!((_ _ _)); }}")
    clean = "\n".join(f"    let velkan::select_priv_clean_pattern!((ref a{i}, mut b{i})) = &pair; "
                      f"total += a{i} + b{i};" for i in range(2_500))
    calls = " + ".join(f"f{i}()" for i in range(0, 2_500, 100))
    parts.append(f"fn main() {{\n    let pair = (1u64, 2u64);\n    let mut total = 0;\n{clean}\n"
                 f"    println!(\"{{}} {{}}\", total, {calls});\n}}")
    return "\n".join(parts)


# Every kind of token rustc hands over: punctuation alone and joint, every
# literal kind with suffixes, lifetimes, raw identifiers, non-ASCII names,
# doc comments (which arrive as attributes) and every delimiter.
TOKENS = r"""
/// outer doc
#[allow(unused, clippy::all)]
fn tokens<'a, T: ?Sized + 'a>(_: &'a T) {
    //! inner doc
    let r#type = 1i8 + 2i16 as i8 - 3u32 as i8 * 4usize as i8 / 5i128 as i8 % 6u8 as i8;
    let floats = (1.0, 2.5e-3f32, 1e10f64, 0x1F, 0o17, 0b1010_1010u8, 1_000_000);
    let texts = ("s", "esc\n\t\\\"\u{1F600}", r"raw", r#"raw "hash""#, r##"two ## "#"##, b"bytes\x7f", br"rb",
                 br#"rb#"#, c"cstr", cr"rc", cr#"rc"#, 'c', '\'', '\u{10FFFF}', b'b', b'\\');
    let größe = "non-ASCII";
    let 变量 = größe;
    let ops = [1 + 2, 3 - 4, 5 * 6, 7 / 8, 9 % 10, 11 ^ 12, 13 & 14, 15 | 16, 17 << 2, 18 >> 1];
    let cmp = (1 == 2, 1 != 2, 1 < 2, 1 > 2, 1 <= 2, 1 >= 2, true && false, true || false, !true);
    let mut m = 0;
    m += 1; m -= 1; m *= 1; m /= 1; m %= 1; m ^= 1; m &= 1; m |= 1; m <<= 1; m >>= 1;
    let range = (0..1, 0..=1, .., ..1, 1..);
    let closure = |x: i32| -> i32 { x };
    let path = ::core::option::Option::<i32>::None;
    let refs = (&&1, &mut 2, &raw const m, &raw mut m as *const i32);
    let _ = (r#type, floats, texts, 变量, ops, cmp, range, closure(1), path, refs, '_label: loop { break '_label; });
    match 1 { 0 | 1 => {}, _ if true => {}, _ => {} }
    let q: Result<(), ()> = (|| { Err(())?; Ok(()) })();
    let _ = (q, [0u8; 3], (), (1,), {}, 1 as f32, #[allow(unused)] 2);
}
"""


def every_token():
    """Every token kind through `main`'s body and the rebuilding crossing."""
    body = TOKENS
    return f"""
{body}
velkan::__crossing_roundtrip! {{ emit
{body.replace("fn tokens", "fn tokens_rebuilt")}
}}
#[velkan::main(flavor = "current_thread")]
async fn main() {{
    {body.replace("fn tokens", "fn tokens_inner")}
    tokens(&1);
    tokens_rebuilt(&1);
    tokens_inner(&1);
    println!("tokens");
}}
"""


# macro_rules! fragments reach a macro inside invisible groups; each kind is
# handed to each macro of the table that reads it.
FRAGMENT_RULES = r"""
macro_rules! entry {
    ($attr:path, $v:vis, $name:ident, $l:lifetime, $t:ty, $p:pat, $pt:ty, $body:block, $m:meta, $flavor:tt,
     $e:expr, $s:stmt) => {
        #[$attr(flavor = $flavor)]
        #[$m]
        $v async fn $name() -> $t { let _: fn($pt) = |$p: $pt| {}; let _: &$l str = ""; $s; let _ = $e; $body }
    };
}
// A `literal` fragment is an invisible group around the literal: no literal
// to the option reader.
macro_rules! literal_option {
    ($attr:path, $lit:literal) => { #[$attr(flavor = $lit)] async fn literal_option() {} };
}
macro_rules! whole_item {
    ($attr:path, $i:item) => { #[$attr] $i };
}
macro_rules! select_pieces {
    ($variants:tt, $p:pat, $sum:expr, $tt:tt) => {
        mod out { velkan::select_priv_declare_output_enum!($variants); }
        fn clean(pair: &(u8, u8)) -> u8 { let velkan::select_priv_clean_pattern!($p) = pair; let _ = $tt; $sum }
    };
}
"""


def fragments():
    """Fragments of every kind through `main`, `main_rt`, `test`, `test_rt`
    and the two select helpers; compiled with --test, so the tests run."""
    return FRAGMENT_RULES + """
entry!(velkan::main, pub, one, 'static, u8, (x, y), (u8, u8), { 1 }, allow(unused), "current_thread", 1 + 1, let z = 2);
entry!(velkan_macros::main_rt, pub(crate), two, 'static, u8, _, u8, { 2 }, doc = "two", "current_thread", [1, 2], ());
entry!(velkan::test, , three, 'static, (), [a, ..], [u8; 2], { assert_eq!(one(), 1) }, allow(dead_code),
       "multi_thread", (), let _ = 1);
entry!(velkan_macros::test_rt, , four, 'static, (), ref w, Option<u8>, { assert_eq!(two(), 2) }, allow(unused),
       "current_thread", "x", {});
whole_item!(velkan::test, async fn five() { assert_eq!(clean(&(2, 3)), 5) });
select_pieces!((_ _ _), (ref a, mut b), *a + *b, PIECE);
const PIECE: u8 = 0;
"""


def fragments_failing():
    """Fragments through the failing variants, which answer with errors."""
    return FRAGMENT_RULES + """
entry!(velkan_macros::main_fail, pub, one, 'static, u8, (x, y), (u8, u8), { 1 }, allow(unused), "current_thread", 1, ());
entry!(velkan_macros::test_fail, , two, 'static, (), _, u8, {}, allow(unused), "current_thread", 2, ());
whole_item!(velkan_macros::main_fail, async fn three() {});
select_pieces!((a), (ref a, mut b), *a + *b, 0);
literal_option!(velkan::main, "current_thread");
literal_option!(velkan::test, "current_thread");
"""


def other_file_spans():
    """Tokens whose spans lie in another file, through every entry attribute
    and the select helpers, with errors that rustc must place there."""
    other = """
#[macro_export]
macro_rules! from_other_file {
    () => {
        #[velkan::main(flavor = "current_thread", worker_threads = 2)]
        async fn bad_options() {}
        #[velkan::test(start_paused = 1)]
        async fn bad_test() {}
        #[velkan::main]
        fn not_async() {}
        mod enum_out { velkan::select_priv_declare_output_enum!(a); }
        #[velkan::main(flavor = "current_thread")]
        async fn good() -> u8 { let velkan::select_priv_clean_pattern!((ref a, _)) = &(1u8, 2u8); *a }
    };
}
"""
    return {"other_file.rs": other}, """
#[macro_use]
mod other_file;
from_other_file!();
fn main() { good(); }
"""


def example():
    return (Path(__file__).resolve().parents[2] / "examples" / "hello.rs").read_text()


# name, source, rustc mode (run, test or fail), what the run must print, more
# rustc flags. A source may come with other files: ({name: text}, main text).
PROGRAMS = [
    ("body_100k", body_100k, "run", "done\n", []),
    ("deep_5000", deep_5000, "run", "deep\n", []),
    ("deep_5000_errors", deep_5000_errors, "fail", None, []),
    ("invocations_10k", invocations_10k, "test", "test result: ok. 2500 passed", []),
    ("every_token", every_token, "run", "tokens\n", []),
    ("fragments", fragments, "test", "test result: ok. 3 passed", []),
    ("fragments_failing", fragments_failing, "fail", None, []),
    ("other_file_spans", other_file_spans, "fail", None, []),
    # rustc's parallel front end.
    ("fragments_threads", fragments, "test", "test result: ok. 3 passed", ["-Z", "threads=8"]),
    ("every_token_threads", every_token, "run", "tokens\n", ["-Z", "threads=8"]),
    ("example", example, "run", "2 + 3 = 5\n", ["--edition", "2021"]),
    ("example_test", example, "test", "test result: ok. 1 passed", ["--edition", "2021"]),
    ("example_mistake", example, "fail", None, ["--edition", "2021", "--cfg", "mistake"]),
]


def build(target_dir, env):
    """The runtime and the crate built by cargo; their paths."""
    command = ["cargo", "+nightly", "build", "--offline", "-q", "-p", "velkan", "--features", FEATURES,
               "--message-format=json", "--target-dir", str(target_dir)]
    result = subprocess.run(command, env=env, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"stress: cargo failed:\n{result.stderr}")
    rlib = macros = None
    for line in result.stdout.splitlines():
        message = json.loads(line)
        if message.get("reason") != "compiler-artifact":
            continue
        files = message["filenames"]
        if message["target"]["name"] == "velkan":
            # The copy in deps/ carries this feature set's hash.
            rlib = next(str(Path(f).with_suffix(".rlib")) for f in files if Path(f).parent.name == "deps")
        elif message["target"]["name"] == "velkan_macros":
            macros = files[0]
    return rlib, macros


def compile_and_run(rustc, env, artifacts, source, mode, flags, out_dir):
    rlib, macros = artifacts
    out_dir.mkdir(parents=True, exist_ok=True)
    binary = out_dir / "program"
    edition = [] if "--edition" in flags else ["--edition", "2024"]
    command = [rustc, str(source), *edition, *flags, "--crate-name", "stress", "--error-format=json",
               "-C", "debuginfo=0", "--extern", f"velkan={rlib}", "--extern",
               f"velkan_macros={macros}", "-L", f"dependency={Path(rlib).parent}", "-o", str(binary)]
    if mode == "test":
        command.append("--test")
    compiled = subprocess.run(command, env=env, capture_output=True, text=True)
    diagnostics = []
    for line in compiled.stderr.splitlines():
        if line.startswith("{"):
            d = json.loads(line)
            spans = [(s["file_name"], s["line_start"], s["column_start"], s["line_end"], s["column_end"])
                     for s in d.get("spans", [])]
            diagnostics.append((d["level"], d["message"], (d.get("code") or {}).get("code"), spans))
    other = [line for line in compiled.stderr.splitlines() if not line.startswith("{")]
    ran = None
    if compiled.returncode == 0 and mode != "fail":
        # Tests one at a time, in order; their time is left out.
        run_args = ["--test-threads=1"] if mode == "test" else []
        result = subprocess.run([str(binary), *run_args], cwd=out_dir, env=env, capture_output=True, text=True,
                                timeout=300)
        ran = (result.returncode, re.sub(r"finished in [0-9.]+s", "finished", result.stdout))
    return {"status": compiled.returncode, "diagnostics": diagnostics, "other": other, "ran": ran}


def main():
    parser = argparse.ArgumentParser()
    for flag in ("--work", "--sanitized-rustc", "--sanitized-target", "--plain-rustc", "--plain-target"):
        parser.add_argument(flag, required=True)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    work = Path(args.work).resolve()
    work.mkdir(parents=True, exist_ok=True)

    sanitized_env = dict(os.environ)
    plain_env = {k: v for k, v in os.environ.items() if k not in SANITIZER_ENV}
    plain_env["RUSTC"] = args.plain_rustc
    sanitized = build(args.sanitized_target, sanitized_env)
    plain = build(args.plain_target, plain_env)

    programs = [p for p in PROGRAMS if not args.names or p[0] in args.names]
    for name, make, _, _, _ in programs:
        source = make()
        if isinstance(source, tuple):
            others, source = source
            for file, text in others.items():
                (work / file).write_text(text)
        (work / f"{name}.rs").write_text(source)
    # Both compilers on every program, as many at once as there are cores.
    jobs = []
    for name, _, mode, _, flags in programs:
        source = work / f"{name}.rs"
        jobs.append((args.sanitized_rustc, sanitized_env, sanitized, source, mode, flags, work / name / "sanitized"))
        jobs.append((args.plain_rustc, plain_env, plain, source, mode, flags, work / name / "plain"))
    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        results = list(pool.map(lambda job: compile_and_run(*job), jobs))

    failures = 0
    for index, (name, _, mode, expected, _) in enumerate(programs):
        source = work / f"{name}.rs"
        a, b = results[2 * index], results[2 * index + 1]
        problems = []
        if a["status"] != b["status"] or a["diagnostics"] != b["diagnostics"]:
            problems.append(f"the sanitized rustc said {a['status']} {a['diagnostics'][:5]}{a['other'][:20]}, "
                            f"the plain one {b['status']} {b['diagnostics'][:5]}")
        if a["ran"] != b["ran"]:
            problems.append(f"the programs differ: {a['ran']!r:.400} against {b['ran']!r:.400}")
        errors = [d for d in b["diagnostics"] if d[0] == "error" and not d[1].startswith("aborting due to")]
        if mode == "fail" and (b["status"] == 0 or not errors):
            problems.append("compiled, but errors were expected")
        if mode != "fail":
            if b["status"] != 0:
                problems.append(f"does not compile: {b['diagnostics'][:5]} {b['other'][:20]}")
            elif b["ran"][0] != 0 or (expected and expected not in b["ran"][1]):
                problems.append(f"ran with status {b['ran'][0]}, expected output {expected!r}: {b['ran'][1]!r:.400}")
        counts = f"{len(errors)} errors" if mode == "fail" else "ran"
        print(f"stress {name} ({source.stat().st_size // 1024} KiB, {counts}) ... {'FAILED' if problems else 'ok'}")
        for problem in problems:
            print(f"    {problem}")
        failures += bool(problems)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
