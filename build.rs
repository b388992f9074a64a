//! Compiles the C++ core under `src/` into a static archive and links it,
//! together with the C++ standard library, into the proc-macro crate.
//!
//! The `cc` crate knows each host family's conventions: which compiler to
//! run (MSVC found without a developer prompt, wrappers such as `ccache` or
//! `RUSTC_WRAPPER=sccache`), `CXXFLAGS` and its target-specific forms, the
//! archiver, and which C++ standard library to link. What is ours:
//!
//! - The core is always optimised: users build their programs in debug mode,
//!   and the macros run inside every one of those builds. `-O1` rather than
//!   `-O2`: it compiles the core in three quarters of the CPU time for a few
//!   per cent more instructions at run time.
//! - The sources are compiled as a few unity translation units, in parallel
//!   within cargo's job count: each file on its own would parse the same
//!   standard headers and instantiate the same templates again.
//! - A unit is recompiled only when its own sources, the headers they
//!   include, the compiler or the flags change. That is decided by a
//!   fingerprint of their contents, not by the compiler's dependency files,
//!   which differ between compiler families and quote paths with drive
//!   letters and spaces in their own ways.
//!
//! Written for the oldest rustc the crate supports (see `rust-version`).

use std::collections::BTreeSet;
use std::env;
use std::ffi::OsString;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

/// Sources under `src/` that no macro reaches, left out of the crate: the
/// printer of token trees as source text and the span maps of whole lexed
/// files serve the command-line expander and the tests. Should a macro come to
/// need one, the crate fails to link.
const NOT_IN_THE_MACROS: &[&str] = &["syntax/lexer.cpp", "syntax/print_text.cpp", "syntax/span_map.cpp"];
/// `-O1` passes left out when the compiler is GCC; see `compiler`.
const GCC_PASSES_NOT_WORTH_THEIR_COST: &[&str] = &[
    "-fno-tree-loop-optimize",
    "-fno-tree-pta",
    "-fno-dse",
    "-fno-tree-ch",
    "-fno-tree-ccp",
    "-fno-forward-propagate",
    "-fno-dce",
    "-fno-if-conversion",
    "-fno-move-loop-invariants",
    "-fno-cprop-registers",
    "-fno-tree-dse",
    "-fno-tree-bit-ccp",
];
/// The most unity translation units compiled at once.
const MAX_UNITS: usize = 2;
/// Included first by every unit, so that a compiler without C++20 stops with
/// one message instead of pages of template errors.
const COMPILER_CHECK: &str = "compiler_check.hpp";
/// The oldest compilers known to compile the core, as that check names them.
const OLDEST_COMPILERS: &str = "g++ 11, clang 13, Apple clang 14 or MSVC 19.29 (Visual Studio 2019 16.11), or later";
/// The variables `cc` reads to choose and drive the compiler. Cargo reruns the
/// build script when one of them changes.
const TOOL_VARIABLES: &[&str] = &["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "ARFLAGS"];
const PLAIN_VARIABLES: &[&str] = &["CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let target = env::var("TARGET").unwrap_or_default();
    let src = root.join("src");

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect_files(&src, &mut sources, &mut headers);
    sources.retain(|source| !NOT_IN_THE_MACROS.iter().any(|left_out| source.ends_with(left_out)));
    sources.sort();
    headers.sort();

    let compiler = compiler(&src, &out_dir, &target);
    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir).expect("create the object directory");
    let units = write_units(&src, &obj_dir, &sources, jobs().min(MAX_UNITS), compiler.object_extension());
    let stale: Vec<&Unit> = units.iter().filter(|unit| !unit.is_fresh(&compiler)).collect();
    compile_all(&compiler, &stale);

    let mut archive = cc::Build::new();
    archive.cpp(true).out_dir(&out_dir);
    for unit in &units {
        archive.object(&unit.object);
    }
    if let Some(stdlib) = cpp_stdlib(&target, &compiler) {
        archive.cpp_link_stdlib(Some(stdlib.as_str()));
    }
    archive.compile("velkan_core");

    // Printed last: a failure above then shows its message first.
    println!("cargo:rerun-if-changed=build.rs");
    // The directory too, so that a C++ file added to it counts as a change.
    println!("cargo:rerun-if-changed={}", src.display());
    for path in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", path.display());
    }
    for name in tool_variable_names(&target) {
        println!("cargo:rerun-if-env-changed={name}");
    }
}

/// Every `.cpp` under `dir`, and every header, recursively.
fn collect_files(dir: &Path, sources: &mut Vec<PathBuf>, headers: &mut Vec<PathBuf>) {
    let entries = fs::read_dir(dir).unwrap_or_else(|e| panic!("cannot read {}: {e}", dir.display()));
    for entry in entries {
        let path = entry.expect("directory entry").path();
        if path.is_dir() {
            collect_files(&path, sources, headers);
            continue;
        }
        match path.extension().and_then(|e| e.to_str()) {
            Some("cpp") => sources.push(path),
            Some("hpp" | "h") => headers.push(path),
            _ => {}
        }
    }
}

/// The names under which `cc` looks a tool variable up, in its order:
/// `<VAR>_<target>`, `<VAR>_<target_with_underscores>`, `HOST_<VAR>` (or
/// `TARGET_<VAR>` when cross-compiling), `<VAR>`.
fn variable_names(var: &str, target: &str) -> [String; 4] {
    let kind = if env::var("HOST").ok().as_deref() == Some(target) { "HOST" } else { "TARGET" };
    [format!("{var}_{target}"), format!("{var}_{}", target.replace('-', "_")), format!("{kind}_{var}"), var.to_string()]
}

/// Every variable `cc` may consult for a tool.
fn tool_variable_names(target: &str) -> Vec<String> {
    let mut names: Vec<String> = TOOL_VARIABLES.iter().flat_map(|var| variable_names(var, target)).collect();
    names.extend(PLAIN_VARIABLES.iter().map(|name| name.to_string()));
    names
}

/// The C++ compiler as `cc` finds it for this target, with our flags.
struct Compiler {
    tool: cc::Tool,
    msvc: bool,
    /// The option that selects C++20.
    standard: &'static str,
}

impl Compiler {
    fn object_extension(&self) -> &'static str {
        if self.msvc {
            "obj"
        } else {
            "o"
        }
    }

    /// The whole command line without the input and output, which decides
    /// whether an object is still valid: with a wrapper and the words that
    /// came with the compiler in `CXX` (`CXX="g++ -m32"`), which `cc` keeps
    /// apart from `args()`.
    fn description(&self) -> String {
        let command = self.tool.to_command();
        format!("{:?} {:?}", command.get_program(), command.get_args().collect::<Vec<_>>())
    }

    /// What is started: the compiler, or the wrapper that runs it.
    fn program(&self) -> PathBuf {
        PathBuf::from(self.tool.to_command().get_program())
    }

    /// Every argument the compiler receives before the input and output.
    fn arguments(&self) -> Vec<OsString> {
        self.tool.to_command().get_args().map(OsString::from).collect()
    }

    fn compile_command(&self, unit: &Unit) -> Command {
        let mut command = self.tool.to_command();
        command.arg("-c").arg(&unit.source);
        if self.msvc {
            let mut output = OsString::from("-Fo");
            output.push(&unit.object);
            command.arg(output);
        } else {
            command.arg("-o").arg(&unit.object);
        }
        command
    }
}

fn compiler(src: &Path, out_dir: &Path, target: &str) -> Compiler {
    let mut build = cc::Build::new();
    // Our own messages come first on failure; `cc` would print what it looked
    // up as cargo directives.
    build.cpp(true).cargo_metadata(false).debug(false).include(src);
    let msvc = build.get_compiler().is_like_msvc();
    let standard = if msvc { "-std:c++20" } else { "-std=c++20" };
    build.flag(standard);
    if msvc {
        // MSVC's `-O1` optimises for size; `-O2` is its optimisation for speed.
        build.opt_level(2).flag("-EHsc").flag("-utf-8");
    } else {
        build.opt_level(1).flag("-Wfatal-errors");
        if build.get_compiler().is_like_gnu() && is_gcc(&build.get_compiler(), out_dir) {
            // GCC passes that cost a third of the core's compile at `-O1` and
            // buy it nothing measurable at run time (within 1 % on every
            // benchmark workload, some faster).
            for flag in GCC_PASSES_NOT_WORTH_THEIR_COST {
                build.flag(flag);
            }
        }
    }
    // `CRATE_CC_NO_DEFAULTS` leaves the target's flags to the user, and with
    // them three that the core needs whatever the target: position-independent
    // code (it is linked into a shared object), the C runtime rustc links on
    // MSVC, and the optimisation.
    if env::var_os("CRATE_CC_NO_DEFAULTS").is_some() {
        if msvc {
            let static_crt =
                env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().split(',').any(|f| f == "crt-static");
            build.flag(if static_crt { "-MT" } else { "-MD" }).flag("-O2");
        } else {
            build.flag("-O1");
            if !target.contains("windows") {
                build.flag("-fPIC");
            }
        }
    }
    Compiler { tool: build.get_compiler(), msvc, standard }
}

/// Whether the compiler is GCC itself and takes the passes to leave out. `cc`
/// guesses the family from the program's name, and a `c++` or a wrapper
/// script may well be clang, which refuses GCC's pass options: one
/// preprocessor check with those options settles it.
fn is_gcc(tool: &cc::Tool, out_dir: &Path) -> bool {
    let probe = out_dir.join("gcc_probe.cpp");
    let text = "#if !defined(__GNUC__) || defined(__clang__) || defined(__INTEL_COMPILER)\n#error not GCC\n#endif\n";
    if fs::write(&probe, text).is_err() {
        return false;
    }
    let mut command = tool.to_command();
    command.args(GCC_PASSES_NOT_WORTH_THEIR_COST).arg("-fsyntax-only").arg(&probe);
    command.stdout(Stdio::null()).stderr(Stdio::null());
    command.status().map(|status| status.success()).unwrap_or(false)
}

/// The C++ standard library to link when `CXXSTDLIB` does not name one:
/// libc++ when the flags select it (clang on Linux with `-stdlib=libc++`);
/// on windows-gnu the static libstdc++, so that rustc loads the macros
/// without the toolchain's DLLs on its search path. Otherwise what `cc`
/// chooses for the target.
fn cpp_stdlib(target: &str, compiler: &Compiler) -> Option<String> {
    if variable_names("CXXSTDLIB", target).iter().any(|name| env::var_os(name).is_some()) {
        return None;
    }
    let args = compiler.arguments();
    if let Some(last) = args.iter().rev().find_map(|arg| arg.to_str().and_then(|a| a.strip_prefix("-stdlib="))) {
        return Some(if last == "libc++" { "c++" } else { "stdc++" }.to_string());
    }
    if target.contains("windows-gnu") {
        return Some("static=stdc++".to_string());
    }
    None
}

/// One unity translation unit: a generated source including its share of the
/// core's sources, its object, and the fingerprint of what the object was
/// built from.
struct Unit {
    source: PathBuf,
    object: PathBuf,
    stamp: PathBuf,
    /// The core's files that the unit includes, directly or through headers.
    inputs: BTreeSet<PathBuf>,
}

impl Unit {
    fn fingerprint(&self, compiler: &Compiler) -> String {
        let mut hash = Fnv::new();
        hash.write(compiler.description().as_bytes());
        for input in &self.inputs {
            hash.write(input.to_string_lossy().as_bytes());
            hash.write(&fs::read(input).unwrap_or_default());
        }
        format!("{:016x}", hash.0)
    }

    fn is_fresh(&self, compiler: &Compiler) -> bool {
        self.object.exists() && fs::read_to_string(&self.stamp).ok() == Some(self.fingerprint(compiler))
    }
}

/// 64-bit FNV-1a: stable across Rust releases, unlike the standard hasher.
struct Fnv(u64);

impl Fnv {
    fn new() -> Fnv {
        Fnv(0xcbf2_9ce4_8422_2325)
    }

    fn write(&mut self, bytes: &[u8]) {
        for &byte in bytes {
            self.0 = (self.0 ^ u64::from(byte)).wrapping_mul(0x0100_0000_01b3);
        }
        // A separator, so that moving bytes between inputs changes the hash.
        self.0 = (self.0 ^ 0xff).wrapping_mul(0x0100_0000_01b3);
    }
}

/// Splits `sources` into `count` unity files of about equal weight, each
/// including its share of the sources, and returns them. A unity file is
/// rewritten only when its contents change.
fn write_units(src: &Path, obj_dir: &Path, sources: &[PathBuf], count: usize, object_extension: &str) -> Vec<Unit> {
    let count = count.clamp(1, sources.len().max(1));
    let mut weighted: Vec<(u64, &PathBuf)> = sources.iter().map(|s| (compile_weight(s), s)).collect();
    weighted.sort_by_key(|(weight, _)| std::cmp::Reverse(*weight));
    let mut shares: Vec<(u64, Vec<&PathBuf>)> = vec![(0, Vec::new()); count];
    for (weight, source) in weighted {
        let smallest = shares.iter_mut().min_by_key(|(total, _)| *total).expect("at least one unit");
        smallest.0 += weight;
        smallest.1.push(source);
    }
    shares
        .into_iter()
        .enumerate()
        .map(|(i, (_, mut files))| {
            files.sort();
            // Paths relative to `src/`, which is on the include path: the text
            // stays the same wherever the checkout lies.
            let mut text = format!("#include \"{COMPILER_CHECK}\"\n");
            let mut inputs = BTreeSet::new();
            for file in files {
                let relative = file.strip_prefix(src).unwrap_or(file);
                let name: Vec<String> =
                    relative.components().map(|c| c.as_os_str().to_string_lossy().into_owned()).collect();
                text.push_str(&format!("#include \"{}\"\n", name.join("/")));
                include_closure(src, file, &mut inputs);
            }
            include_closure(src, &src.join(COMPILER_CHECK), &mut inputs);
            let source = obj_dir.join(format!("core_unit_{i}.cpp"));
            if fs::read_to_string(&source).ok().as_deref() != Some(text.as_str()) {
                fs::write(&source, text).expect("write a unity file");
            }
            Unit {
                object: source.with_extension(object_extension),
                stamp: source.with_extension("fingerprint"),
                source,
                inputs,
            }
        })
        .collect()
}

/// Adds `file` and every file of the core it includes with `#include "..."`,
/// resolved beside the including file or under `src/`, to `inputs`.
fn include_closure(src: &Path, file: &Path, inputs: &mut BTreeSet<PathBuf>) {
    if !inputs.insert(file.to_path_buf()) {
        return;
    }
    let text = fs::read_to_string(file).unwrap_or_default();
    for name in text.lines().filter_map(quoted_include) {
        let beside = file.parent().map(|dir| dir.join(name));
        let found = beside.filter(|path| path.is_file()).or_else(|| Some(src.join(name)).filter(|path| path.is_file()));
        if let Some(path) = found {
            include_closure(src, &path, inputs);
        }
    }
}

/// The name in a line `#include "name"`.
fn quoted_include(line: &str) -> Option<&str> {
    let rest = line.trim_start().strip_prefix('#')?.trim_start().strip_prefix("include")?;
    let rest = rest.trim_start().strip_prefix('"')?;
    rest.find('"').map(|end| &rest[..end])
}

/// About what a source costs to compile: its calls and declarations, counted
/// as `(` outside line comments. Of the simple counts this follows the
/// compiler's work per file most closely (`;` undercounts expression-heavy
/// parsers); bytes would be a poor measure: a file of data tables is large
/// and compiles in no time.
fn compile_weight(source: &Path) -> u64 {
    let text = fs::read_to_string(source).unwrap_or_default();
    let code = text.lines().map(|line| line.split("//").next().unwrap_or(""));
    code.map(|line| line.matches('(').count() as u64).sum::<u64>() + 1
}

/// How many compilers may run at once.
fn jobs() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
}

/// Compiles the `stale` units, as many at a time as cargo allows jobs. The
/// compiler's warnings reach cargo; a failure ends the build with the
/// compiler's own output.
fn compile_all(compiler: &Compiler, stale: &[&Unit]) {
    let jobs = jobs().clamp(1, stale.len().max(1));
    let next = AtomicUsize::new(0);
    let results: Mutex<Vec<(usize, io::Result<Output>)>> = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| {
                let mut index = next.fetch_add(1, Ordering::Relaxed);
                while let Some(unit) = stale.get(index) {
                    let _ = fs::remove_file(&unit.stamp);
                    let output = compiler.compile_command(unit).output();
                    results.lock().unwrap_or_else(|e| e.into_inner()).push((index, output));
                    index = next.fetch_add(1, Ordering::Relaxed);
                }
            });
        }
    });
    let mut results = results.into_inner().unwrap_or_else(|e| e.into_inner());
    results.sort_by_key(|(index, _)| *index);

    let mut failures: Vec<(String, String)> = Vec::new();
    for (index, output) in results {
        let unit = stale[index];
        match output {
            Ok(output) if output.status.success() => {
                for line in diagnostics(compiler, unit, &output) {
                    println!("cargo:warning={line}");
                }
                let _ = fs::write(&unit.stamp, unit.fingerprint(compiler));
            }
            Ok(output) => {
                // The same message from every unit (a compiler without C++20
                // stops at the check each unit includes first) is shown once.
                let text = diagnostics(compiler, unit, &output).join("\n");
                let key = text.replace(unit.source.to_string_lossy().as_ref(), "");
                if !failures.iter().any(|(_, seen)| *seen == key) {
                    failures.push((text, key));
                }
            }
            Err(error) if error.kind() == io::ErrorKind::NotFound => no_compiler(compiler, &error),
            Err(error) => failures.push((format!("cannot run {:?}: {error}", compiler.program()), String::new())),
        }
    }
    if !failures.is_empty() {
        let texts: Vec<String> = failures.into_iter().map(|(text, _)| text).collect();
        eprintln!("error: velkan-macros could not compile its C++20 core.\n");
        eprintln!("{}", texts.join("\n\n"));
        // A compiler older than the check in the core rejects the option
        // itself, and names it in its message.
        if texts.iter().any(|text| text.contains(compiler.standard)) {
            eprintln!("\nThis compiler does not know `{}`: velkan-macros needs {OLDEST_COMPILERS}.", compiler.standard);
        }
        std::process::exit(1);
    }
}

/// What the compiler printed about a unit. MSVC writes its messages to
/// standard output, after the name of the file it compiles.
fn diagnostics(compiler: &Compiler, unit: &Unit, output: &Output) -> Vec<String> {
    let unit_name = unit.source.file_name().map(|n| n.to_string_lossy().into_owned()).unwrap_or_default();
    let stdout = String::from_utf8_lossy(&output.stdout);
    let stderr = String::from_utf8_lossy(&output.stderr);
    let from_stdout = stdout.lines().filter(|line| compiler.msvc && line.trim() != unit_name);
    from_stdout.chain(stderr.lines()).filter(|line| !line.trim().is_empty()).map(str::to_string).collect()
}

/// Ends the build when no C++ compiler could be started.
fn no_compiler(compiler: &Compiler, error: &io::Error) -> ! {
    let variables = variable_names("CXX", &env::var("TARGET").unwrap_or_default());
    let set: Vec<&String> = variables.iter().filter(|name| env::var_os(name).is_some()).collect();
    let program = compiler.program();
    let tried = if program.as_os_str() == compiler.tool.path().as_os_str() {
        format!("{program:?}")
    } else {
        format!("{program:?}, the wrapper around {:?}", compiler.tool.path())
    };
    eprintln!(
        "error: velkan-macros compiles a C++20 core, and no C++ compiler could be run.\n\
         \n\
         tried: {tried} ({error})\n\
         taken from the first set of {}, else the platform's default compiler; set: {}\n\
         \n\
         Install a C++20 compiler ({OLDEST_COMPILERS}), or point CXX at one:\n\
         - Linux: g++ or clang from the distribution (Debian/Ubuntu: `apt install g++`)\n\
         - macOS: the Xcode Command Line Tools (`xcode-select --install`)\n\
         - Windows: Visual Studio Build Tools with the \"Desktop development with C++\" workload, \
           or MSYS2's mingw-w64 toolchain (`pacman -S mingw-w64-ucrt-x86_64-gcc`) for the windows-gnu targets\n\
         - FreeBSD: clang comes with the base system; `pkg install gcc` for g++",
        variables.join(", "),
        if set.is_empty() { "none".to_string() } else { set.iter().map(|s| s.as_str()).collect::<Vec<_>>().join(", ") },
    );
    std::process::exit(1);
}
