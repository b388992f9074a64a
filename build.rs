//! Compiles the C++ core under `src/` and links it, with the C++ standard
//! library, into the proc-macro crate. `cc` knows each platform's conventions
//! (the compiler, wrappers such as `ccache` or `RUSTC_WRAPPER=sccache`,
//! `CXXFLAGS`, the archiver, the C++ library); what is ours:
//!
//! - The core is always optimised: users build their programs in debug mode,
//!   and the macros run inside every one of those builds. `-O1` rather than
//!   `-O2`: it compiles in three quarters of the CPU time for a few per cent
//!   more instructions at run time.
//! - The sources are compiled as unity units, as many at once as cargo's job
//!   count makes worth their cost: each file on its own would parse the same
//!   standard headers again.
//! - A unit is recompiled only when its sources, the headers they include,
//!   the compiler or the flags change, decided by a record of their contents
//!   beside its object: compilers' dependency files differ between families
//!   and quote drive letters and spaces in their own ways.
//! - One message for a missing compiler and one for a compiler without C++20.
//!
//! Written for the oldest rustc the crate supports (see `rust-version`).

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process;

/// The units' sources, for 1, 2 and 3 units, balanced by what the compiler
/// spends on each source's own code (`python3 bench/unit_costs.py` measures
/// it with g++ and prints the splits; `--check` compiles these units). A
/// source missing here goes into the last unit; a listed one that is gone or
/// left out is skipped.
#[rustfmt::skip]
const UNITS: &[&[&[&str]]] = &[
    // Everything.
    &[&[]],
    &[
        &["entry/build_config.cpp", "entry/configuration.cpp", "entry/driver.cpp", "entry/item_fn.cpp",
          "select/declare_output_enum.cpp", "syntax/cursor.cpp", "syntax/error.cpp", "syntax/lit.cpp", "syntax/pat.cpp",
          "syntax/ty.cpp", "syntax/vis.cpp"],
        &["bridge/c_abi.cpp", "entry/parse_knobs.cpp", "lib/macro_table.cpp", "select/clean_pattern.cpp",
          "syntax/attr.cpp", "syntax/builder.cpp", "syntax/expr.cpp", "syntax/generics.cpp", "syntax/path.cpp",
          "syntax/signature.cpp", "syntax/token.cpp", "syntax/unicode.cpp", "syntax/unicode_tables.cpp"],
    ],
    &[
        &["entry/build_config.cpp", "entry/driver.cpp", "lib/macro_table.cpp", "syntax/pat.cpp", "syntax/signature.cpp",
          "syntax/ty.cpp", "syntax/vis.cpp"],
        &["bridge/c_abi.cpp", "select/clean_pattern.cpp", "syntax/attr.cpp", "syntax/builder.cpp", "syntax/cursor.cpp",
          "syntax/error.cpp", "syntax/lit.cpp", "syntax/path.cpp", "syntax/unicode_tables.cpp"],
        &["entry/configuration.cpp", "entry/item_fn.cpp", "entry/parse_knobs.cpp", "select/declare_output_enum.cpp",
          "syntax/expr.cpp", "syntax/generics.cpp", "syntax/token.cpp", "syntax/unicode.cpp"],
    ],
];
/// `-O1` passes left out when the compiler is GCC, which the probe tells:
/// they cost a third of the core's compile and buy it nothing measurable at
/// run time (within 1 % on every benchmark workload, some faster).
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
/// Stops a compiler without C++20 with one message; included first by the
/// probe and by every unit.
const COMPILER_CHECK: &str = "compiler_check.hpp";
const OLDEST_COMPILERS: &str = "g++ 11, clang 13, Apple clang 14 or MSVC 19.29 (Visual Studio 2019 16.11), or later";
/// The variables `cc` reads to choose and drive the compiler.
const TOOL_VARIABLES: &[&str] = &["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "ARFLAGS"];
const PLAIN_VARIABLES: &[&str] = &["CRATE_CC_NO_DEFAULTS", "RUSTC_WRAPPER"];

fn main() {
    let src = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR")).join("src");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let target = env::var("TARGET").unwrap_or_default();

    let tool = compiler(&src, &target);
    let msvc = tool.is_like_msvc();
    let gcc = probe(&tool, &out_dir);
    let command = || {
        let mut command = tool.to_command();
        if gcc {
            command.args(GCC_PASSES_NOT_WORTH_THEIR_COST);
        }
        command
    };
    // A fourth unit would cost 3.9 G more compiler instructions (19 %) for
    // 0.7 G less in the longest unit: measured, 1.1 CPU s for 0.2 s of wall
    // time, where the third gives 0.4 s for 0.9 CPU s.
    let split = match env::var("NUM_JOBS").as_deref() {
        Ok("1") | Err(_) => UNITS[0],
        Ok("2") => UNITS[1],
        Ok(_) => UNITS[2],
    };
    let units = units(&src, &out_dir.join("obj"), &format!("{:?}", command()), split);

    // `cc` compiles only into an archive of the files it was given: one per
    // unit, two `ar` runs each (0.7 CPU s for four units here). The units are
    // compiled here, all at once, each compiler's messages going to a file
    // beside its object, and archived once below.
    let (mut compiles, mut failed) = (Vec::new(), String::new());
    for unit in &units {
        if !unit.is_fresh() {
            let _ = fs::remove_file(&unit.stamp);
            let mut compile = command();
            if msvc {
                let mut output = OsString::from("-Fo");
                output.push(&unit.object);
                compile.arg(output);
            } else {
                compile.arg("-o").arg(&unit.object);
            }
            let log = fs::File::create(unit.source.with_extension("log")).expect("create a compiler log");
            compile.arg("-c").arg(&unit.source).stdout(log.try_clone().expect("a compiler log")).stderr(log);
            match compile.spawn() {
                Ok(child) => compiles.push((unit, child)),
                Err(error) => failed.push_str(&format!("cannot run {:?}: {error}\n", tool.path())),
            }
        }
    }
    for (unit, mut child) in compiles {
        let success = child.wait().map_or(false, |status| status.success());
        let messages = messages(&fs::read_to_string(unit.source.with_extension("log")).unwrap_or_default(), msvc);
        if success {
            for line in messages.lines() {
                println!("cargo:warning={line}");
            }
            let _ = fs::write(&unit.stamp, &unit.record);
        } else {
            failed.push_str(&messages);
            failed.push('\n');
        }
    }
    if !failed.is_empty() {
        eprintln!("error: velkan-macros could not compile its C++20 core.\n\n{failed}");
        process::exit(1);
    }

    let mut archive = cc::Build::new();
    archive.cpp(true).out_dir(&out_dir);
    for unit in &units {
        archive.object(&unit.object);
    }
    if let Some(stdlib) = cpp_stdlib(&target, &tool) {
        archive.cpp_link_stdlib(Some(stdlib));
    }
    archive.compile("velkan_core");

    println!("cargo:rerun-if-changed=build.rs");
    // Cargo looks at every file under a directory, a new one included.
    println!("cargo:rerun-if-changed={}", src.display());
    for var in TOOL_VARIABLES {
        for name in variable_names(var, &target) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    for name in PLAIN_VARIABLES {
        println!("cargo:rerun-if-env-changed={name}");
    }
}

/// The compiler as `cc` finds it, with our flags.
fn compiler(src: &Path, target: &str) -> cc::Tool {
    let mut build = cc::Build::new();
    // Only the compiler is taken from it: what `cc` prints of its look-ups
    // stays out of a failed build's output.
    build.cpp(true).cargo_metadata(false).debug(false).include(src);
    let msvc = build.get_compiler().is_like_msvc();
    if msvc {
        // MSVC's `-O1` optimises for size; `-O2` is its optimisation for speed.
        build.flag("-std:c++20").opt_level(2).flag("-EHsc").flag("-utf-8");
    } else {
        build.flag("-std=c++20").opt_level(1).flag("-Wfatal-errors");
    }
    // `CRATE_CC_NO_DEFAULTS` leaves the target's flags to the user, and with
    // them three that the core needs: position-independent code (it goes into
    // a shared object), the C runtime rustc links on MSVC, the optimisation.
    if env::var_os("CRATE_CC_NO_DEFAULTS").is_some() {
        if !msvc {
            build.flag("-O1");
            if !target.split('-').any(|part| part == "windows") {
                build.flag("-fPIC");
            }
        } else if env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().split(',').any(|f| f == "crt-static") {
            build.flag("-MT").flag("-O2");
        } else {
            build.flag("-MD").flag("-O2");
        }
    }
    build.get_compiler()
}

/// Runs the compiler once, preprocessing the C++20 check, and ends the build
/// with our message if it cannot run or lacks C++20. Returns whether it is
/// GCC itself, which takes the passes to leave out: `cc` guesses the family
/// from the program's name, and a `c++` or a wrapper may well be clang.
fn probe(tool: &cc::Tool, out_dir: &Path) -> bool {
    let probe = out_dir.join("probe.cpp");
    let gcc = "#if defined(__GNUC__) && !defined(__clang__) && !defined(__INTEL_COMPILER)\nvelkan_gcc\n#endif\n";
    fs::write(&probe, format!("#include \"{COMPILER_CHECK}\"\n{gcc}")).expect("write the compiler probe");
    let output = match tool.to_command().arg("-E").arg(&probe).output() {
        Ok(output) => output,
        Err(error) => no_compiler(tool, &error),
    };
    if output.status.success() {
        return String::from_utf8_lossy(&output.stdout).lines().any(|line| line == "velkan_gcc");
    }
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    if tool.is_like_msvc() {
        text.push_str(&String::from_utf8_lossy(&output.stdout));
    }
    let messages = messages(&text, tool.is_like_msvc());
    eprintln!("error: velkan-macros could not compile its C++20 core.\n\n{messages}");
    // A compiler older than the check rejects the option itself, and names it.
    let standard = if tool.is_like_msvc() { "-std:c++20" } else { "-std=c++20" };
    if messages.contains(standard) {
        eprintln!("This compiler does not know `{standard}`: velkan-macros needs {OLDEST_COMPILERS}.");
    }
    process::exit(1);
}

/// What the compiler said, without blank lines. MSVC writes its messages to
/// standard output, after the name of the file and, when preprocessing,
/// among line markers.
fn messages(text: &str, msvc: bool) -> String {
    let mut messages = String::new();
    for line in text.lines() {
        let noise = msvc && (line.starts_with('#') || line.ends_with(".cpp") && !line.contains(' '));
        if !line.trim().is_empty() && !noise {
            messages.push_str(line);
            messages.push('\n');
        }
    }
    messages
}

/// Ends the build when the compiler could not be started.
fn no_compiler(tool: &cc::Tool, error: &std::io::Error) -> ! {
    let program = PathBuf::from(tool.to_command().get_program());
    let mut tried = format!("{program:?}");
    if program != tool.path() {
        tried.push_str(&format!(", the wrapper around {:?}", tool.path()));
    }
    let (mut names, mut set) = (String::new(), String::new());
    for name in variable_names("CXX", &env::var("TARGET").unwrap_or_default()) {
        if env::var_os(&name).is_some() {
            set.push_str(if set.is_empty() { "" } else { ", " });
            set.push_str(&name);
        }
        names.push_str(if names.is_empty() { "" } else { ", " });
        names.push_str(&name);
    }
    eprintln!(
        "error: velkan-macros compiles a C++20 core, and no C++ compiler could be run.\n\
         \n\
         tried: {tried} ({error})\n\
         taken from the first set of {names}, else the platform's default compiler; set: {}\n\
         \n\
         Install a C++20 compiler ({OLDEST_COMPILERS}), or point CXX at one:\n\
         - Linux: g++ or clang from the distribution (Debian/Ubuntu: `apt install g++`)\n\
         - macOS: the Xcode Command Line Tools (`xcode-select --install`)\n\
         - Windows: Visual Studio Build Tools with the \"Desktop development with C++\" workload, \
           or MSYS2's mingw-w64 toolchain (`pacman -S mingw-w64-ucrt-x86_64-gcc`) for the windows-gnu targets\n\
         - FreeBSD: clang comes with the base system; `pkg install gcc` for g++",
        if set.is_empty() { "none" } else { &set },
    );
    process::exit(1);
}

/// The names under which `cc` looks a tool variable up, in its order.
fn variable_names(var: &str, target: &str) -> [String; 4] {
    let kind = if env::var("HOST").ok().as_deref() == Some(target) { "HOST" } else { "TARGET" };
    let mut underscored = format!("{var}_");
    for c in target.chars() {
        underscored.push(if c == '-' { '_' } else { c });
    }
    [format!("{var}_{target}"), underscored, format!("{kind}_{var}"), var.to_string()]
}

/// The C++ library when `CXXSTDLIB` names none: libc++ when the flags select
/// it (clang on Linux with `-stdlib=libc++`); on windows-gnu the static
/// libstdc++, so that rustc loads the macros without the toolchain's DLLs on
/// its path. Otherwise `cc`'s choice for the target.
fn cpp_stdlib(target: &str, tool: &cc::Tool) -> Option<&'static str> {
    for name in variable_names("CXXSTDLIB", target) {
        if env::var_os(name).is_some() {
            return None;
        }
    }
    let mut chosen = if target.ends_with("windows-gnu") { Some("static=stdc++") } else { None };
    for arg in tool.to_command().get_args() {
        match arg.to_str() {
            Some("-stdlib=libc++") => chosen = Some("c++"),
            Some(arg) if arg.starts_with("-stdlib=") => chosen = Some("stdc++"),
            _ => {}
        }
    }
    chosen
}

/// A unity unit: its generated source, and the stamp beside its object that
/// records what the object was built from.
struct Unit {
    source: PathBuf,
    object: PathBuf,
    stamp: PathBuf,
    /// The compiler's command, then the path and contents of every file of
    /// the core the unit includes: the object is fresh while they are the
    /// same.
    record: Vec<u8>,
}

impl Unit {
    fn is_fresh(&self) -> bool {
        self.object.exists() && fs::read(&self.stamp).ok().as_ref() == Some(&self.record)
    }
}

/// The units of `split`, their sources written to `dir` (each only when its
/// text changes).
fn units(src: &Path, dir: &Path, compiler: &str, split: &[&[&str]]) -> Vec<Unit> {
    let mut sources = Vec::new();
    collect_sources(src, "", &mut sources);
    fs::create_dir_all(dir).expect("create the units' directory");
    let mut units = Vec::new();
    for (i, listed) in split.iter().enumerate() {
        let mut names = Vec::new();
        for name in listed.iter() {
            if sources.iter().any(|source| source == name) {
                names.push(*name);
            }
        }
        for source in &sources {
            if i + 1 == split.len() && !split.iter().any(|unit| unit.contains(&source.as_str())) {
                names.push(source);
            }
        }
        // Paths relative to `src/`, which is on the include path: the text
        // is the same wherever the checkout lies.
        let mut text = format!("#include \"{COMPILER_CHECK}\"\n");
        let mut inputs = Vec::new();
        include_closure(src, &src.join(COMPILER_CHECK), &mut inputs);
        for name in names {
            text.push_str(&format!("#include \"{name}\"\n"));
            include_closure(src, &src.join(name), &mut inputs);
        }
        let source = dir.join(format!("core_unit_{i}.cpp"));
        if fs::read(&source).ok().as_deref() != Some(text.as_bytes()) {
            fs::write(&source, text).expect("write a unit");
        }
        let mut record = String::from(compiler).into_bytes();
        for (path, contents) in &inputs {
            record.extend_from_slice(format!("\n{}\n", path.display()).as_bytes());
            record.extend_from_slice(contents);
        }
        units.push(Unit { object: source.with_extension("o"), stamp: source.with_extension("record"), source, record });
    }
    units
}

/// Every `.cpp` under `src/` + `prefix`, as its path from `src/` with `/`.
fn collect_sources(src: &Path, prefix: &str, sources: &mut Vec<String>) {
    for entry in fs::read_dir(src.join(prefix)).expect("read src/") {
        let name = format!("{prefix}{}", entry.expect("a directory entry").file_name().to_string_lossy());
        if src.join(&name).is_dir() {
            collect_sources(src, &format!("{name}/"), sources);
        } else if name.ends_with(".cpp") {
            sources.push(name);
        }
    }
}

/// Adds `file` and every file of the core it includes with `#include "..."`,
/// found beside it or under `src/`, to `inputs`, each with its contents.
fn include_closure(src: &Path, file: &Path, inputs: &mut Vec<(PathBuf, Vec<u8>)>) {
    if inputs.iter().any(|(input, _)| input == file) {
        return;
    }
    let contents = fs::read(file).unwrap_or_default();
    let text = String::from_utf8_lossy(&contents).into_owned();
    inputs.push((file.to_path_buf(), contents));
    for line in text.lines() {
        let quoted = line.trim_start().strip_prefix("#include").map(str::trim_start).and_then(|r| r.strip_prefix('"'));
        if let Some(name) = quoted.and_then(|rest| rest.split('"').next()) {
            let beside = file.with_file_name(name);
            let path = if beside.is_file() { beside } else { src.join(name) };
            if path.is_file() {
                include_closure(src, &path, inputs);
            }
        }
    }
}
