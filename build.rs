//! Compiles every `.cpp` under `src/` with `cc`'s compiler and flags into the
//! crate. Ours: `-O1` always (the macros run inside every debug build of their
//! users); unity units, recompiled only when their inputs change; a message
//! for a missing compiler and one for a compiler without C++20. For rustc 1.63.

use std::path::{Path, PathBuf};
use std::{env, fs, process, thread};

const OLDEST_COMPILERS: &str = "g++ 11, clang 13, Apple clang 14 or MSVC 19.29 (Visual Studio 2019 16.11), or later";

fn main() {
    let src = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR")).join("src");
    let out = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let target = env::var("TARGET").expect("TARGET");
    let mut build = cc::Build::new();
    build.cpp(true).cargo_metadata(false).debug(false).include(&src);
    let msvc = build.get_compiler().is_like_msvc();
    if msvc {
        // MSVC's `-O1` optimises for size; `-O2` is its optimisation for speed.
        build.flag("-std:c++20").opt_level(2).flag("-EHsc").flag("-utf-8");
    } else {
        build.flag("-std=c++20").opt_level(1).flag("-Wfatal-errors");
    }
    // Without `cc`'s defaults the core still needs position-independent code
    // (it goes into a shared object), rustc's C runtime on MSVC, and -O.
    let mut flags = String::new();
    if env::var_os("CRATE_CC_NO_DEFAULTS").is_some() {
        let crt =
            if env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().contains("crt-static") { "-MT" } else { "-MD" };
        flags = if msvc {
            format!("{crt} -O2")
        } else {
            format!("-O1 {}", if target.contains("windows") { "" } else { "-fPIC" })
        };
    }
    if probe(&build.get_compiler(), &out) {
        let passes = fs::read_to_string(src.join("gcc_passes_left_out.txt")).expect("read the GCC passes");
        passes.lines().filter(|line| line.starts_with('-')).for_each(|pass| flags += &format!(" {pass}"));
    }
    for flag in flags.split_whitespace() {
        build.flag(flag);
    }
    let tool = build.get_compiler();
    let (files, units) = units(&src, env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(1));

    // `cc` 1.0.73 archives every `Build` it compiles (two `ar` runs of 74 M
    // instructions each): the units run its command at once, archived together.
    let objects: Vec<PathBuf> = (0..units.len()).map(|i| out.join(format!("core_unit_{i}.o"))).collect();
    thread::scope(|scope| {
        for (unit, object) in units.iter().zip(&objects) {
            let (source, stamp) = (object.with_extension("cpp"), object.with_extension("record"));
            let names = unit.iter().map(|&f| format!("#include \"{}\"\n", files[f].0));
            let text: String = ["#include \"compiler_check.hpp\"\n".to_string()].into_iter().chain(names).collect();
            // The command, then the unit's sources and every file that is not a source.
            let mut record = format!("{:?}\n{text}", tool.to_command()).into_bytes();
            for (f, (name, path)) in files.iter().enumerate() {
                if unit.contains(&f) || !name.ends_with(".cpp") {
                    record.extend(name.bytes().chain(fs::read(path).unwrap_or_default()));
                }
            }
            if fs::read(&stamp).ok() == Some(record.clone()) && object.exists() {
                continue;
            }
            let _ = fs::remove_file(&stamp);
            fs::write(&source, &text).expect("write a unit");
            let mut compile = tool.to_command();
            if msvc {
                compile.arg(format!("-Fo{}", object.display()));
            } else {
                compile.arg("-o").arg(object);
            }
            compile.arg("-c").arg(&source);
            let tool = &tool;
            scope.spawn(move || {
                let output =
                    compile.output().unwrap_or_else(|error| fail(&format!("cannot run {:?}: {error}", tool.path())));
                let said = messages(&output, msvc);
                if !output.status.success() {
                    fail(&said);
                }
                said.lines().for_each(|line| println!("cargo:warning={line}"));
                fs::write(stamp, record).expect("write a unit's record");
            });
        }
    });

    let mut archive = cc::Build::new();
    archive.cpp(true).out_dir(&out);
    for object in &objects {
        archive.object(object);
    }
    // The C++ library when `CXXSTDLIB` names none: libc++ when the flags
    // select it; on windows-gnu the static libstdc++, so that rustc loads the
    // macros without the toolchain's DLLs on its path. Otherwise `cc`'s.
    let stdlib = match tool.args().iter().filter_map(|arg| arg.to_str()?.strip_prefix("-stdlib=")).last() {
        Some("libc++") => Some("c++"),
        Some(_) => Some("stdc++"),
        None => Some("static=stdc++").filter(|_| target.ends_with("windows-gnu")),
    };
    if !variable_names("CXXSTDLIB", &target).iter().any(|name| env::var_os(name).is_some()) && stdlib.is_some() {
        archive.cpp_link_stdlib(stdlib);
    }
    archive.compile("velkan_core");

    // Cargo looks at every file under a directory, a new one included; `cc`
    // 1.0.73 prints no rerun lines for the variables it reads.
    println!("cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed={}", src.display());
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "ARFLAGS"] {
        variable_names(var, &target).iter().for_each(|name| println!("cargo:rerun-if-env-changed={name}"));
    }
    println!("cargo:rerun-if-env-changed=CRATE_CC_NO_DEFAULTS\ncargo:rerun-if-env-changed=RUSTC_WRAPPER");
}

/// Every file under `src/` (its path from `src/` with `/`, and its path), and
/// the `.cpp` files in `jobs` units, 3 at most (a fourth costs 19 % more
/// compiler work for 0.2 s of wall time), the heaviest first into the lightest.
fn units(src: &Path, jobs: usize) -> (Vec<(String, PathBuf)>, Vec<Vec<usize>>) {
    let (mut files, mut dirs) = (Vec::new(), vec![src.to_path_buf()]);
    while let Some(dir) = dirs.pop() {
        for path in fs::read_dir(dir).expect("read src/").map(|entry| entry.expect("read src/").path()) {
            let name = path.strip_prefix(src).expect("a file of src/").to_string_lossy().replace('\\', "/");
            if path.is_dir() {
                dirs.push(path)
            } else {
                files.push((name, path))
            }
        }
    }
    files.sort();
    let mut sources: Vec<(u64, usize)> =
        (0..files.len()).filter(|&f| files[f].0.ends_with(".cpp")).map(|f| (weight(&files[f].1), f)).collect();
    sources.sort_by_key(|&(weight, f)| (std::cmp::Reverse(weight), f));
    let mut units = vec![(0, Vec::new()); jobs.clamp(1, 3)];
    for (weight, f) in sources {
        let unit = units.iter_mut().min_by_key(|unit| unit.0).expect("a unit");
        unit.0 += weight;
        unit.1.push(f);
    }
    (files, units.into_iter().map(|unit| unit.1).collect())
}

/// A source's cost in a unit: its bytes but those of number literals, which
/// data tables hold in bulk and a compiler reads cheaply.
fn weight(path: &Path) -> u64 {
    let text = fs::read_to_string(path).unwrap_or_default();
    let words = text.split(|c: char| !c.is_ascii_alphanumeric() && c != '_');
    words.filter(|word| !word.starts_with(|c: char| c.is_ascii_digit())).map(|word| word.len() as u64 + 1).sum()
}

/// Runs the compiler once on the C++20 check (`-E`), ending the build with
/// our message if it cannot run or lacks C++20; whether it is GCC itself
/// (`cc` guesses the family from the name, and `c++` may well be clang).
fn probe(tool: &cc::Tool, out: &Path) -> bool {
    let probe = out.join("probe.cpp");
    let gcc = "#if defined(__GNUC__) && !defined(__clang__) && !defined(__INTEL_COMPILER)\nvelkan_gcc\n#endif\n";
    fs::write(&probe, format!("#include \"compiler_check.hpp\"\n{gcc}")).expect("write the compiler probe");
    let output = tool.to_command().arg("-E").arg(&probe).output().unwrap_or_else(|error| no_compiler(tool, &error));
    if output.status.success() {
        return String::from_utf8_lossy(&output.stdout).lines().any(|line| line == "velkan_gcc");
    }
    let mut messages = messages(&output, tool.is_like_msvc());
    // A compiler older than the check rejects the option itself, and names it.
    let standard = if tool.is_like_msvc() { "-std:c++20" } else { "-std=c++20" };
    if messages.contains(standard) {
        messages += &format!("\nThis compiler does not know `{standard}`: velkan-macros needs {OLDEST_COMPILERS}.");
    }
    fail(&messages)
}

fn fail(messages: &str) -> ! {
    eprintln!("error: velkan-macros could not compile its C++20 core.\n\n{messages}");
    process::exit(1);
}

/// What the compiler said, without blank lines. MSVC writes it to standard
/// output, after the file's name and, when preprocessing, among line markers.
fn messages(output: &process::Output, msvc: bool) -> String {
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    if msvc {
        text.push_str(&String::from_utf8_lossy(&output.stdout));
    }
    let noise = |line: &str| line.trim().is_empty() || msvc && (line.starts_with('#') || line.ends_with(".cpp"));
    text.lines().filter(|line| !noise(line)).map(|line| format!("{line}\n")).collect()
}

/// Ends the build when the compiler could not be started.
fn no_compiler(tool: &cc::Tool, error: &std::io::Error) -> ! {
    let program = PathBuf::from(tool.to_command().get_program());
    let around = if program == tool.path() { String::new() } else { format!(", the wrapper around {:?}", tool.path()) };
    let names = variable_names("CXX", &env::var("TARGET").unwrap_or_default());
    let set: Vec<&str> = names.iter().filter(|name| env::var_os(name).is_some()).map(String::as_str).collect();
    eprintln!(
        "error: velkan-macros compiles a C++20 core, and no C++ compiler could be run.\n\
         \n\
         tried: {program:?}{around} ({error})\n\
         taken from the first set of {}, else the platform's default compiler; set: {}\n\
         \n\
         Install a C++20 compiler ({OLDEST_COMPILERS}), or point CXX at one:\n\
         - Linux: g++ or clang from the distribution (Debian/Ubuntu: `apt install g++`)\n\
         - macOS: the Xcode Command Line Tools (`xcode-select --install`)\n\
         - Windows: Visual Studio Build Tools with the \"Desktop development with C++\" workload, \
           or MSYS2's mingw-w64 toolchain (`pacman -S mingw-w64-ucrt-x86_64-gcc`) for the windows-gnu targets\n\
         - FreeBSD: clang comes with the base system; `pkg install gcc` for g++",
        names.join(", "),
        if set.is_empty() { "none".to_string() } else { set.join(", ") },
    );
    process::exit(1);
}

/// The names under which `cc` looks a tool variable up, in its order.
fn variable_names(var: &str, target: &str) -> [String; 4] {
    let kind = if env::var("HOST").ok().as_deref() == Some(target) { "HOST" } else { "TARGET" };
    [format!("{var}_{target}"), format!("{var}_{}", target.replace('-', "_")), format!("{kind}_{var}"), var.into()]
}
