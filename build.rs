//! Compiles every `.cpp` under `src/` with `cc`'s compiler and flags into the
//! crate. Ours: `-O1` always (the macros run inside every debug build of their
//! users); unity units, recompiled only when their inputs change; a message
//! for a missing compiler and one for a compiler without C++20. For rustc 1.63.

use std::path::{Path, PathBuf};
use std::{env, fs, process};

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
    let mut compiles = Vec::new();
    for (unit, object) in units.iter().zip(&objects) {
        let (source, stamp, log) =
            (object.with_extension("cpp"), object.with_extension("record"), object.with_extension("log"));
        let names = unit.1.iter().map(|&f| format!("#include \"{}\"\n", files[f].0));
        let text: String = ["#include \"compiler_check.hpp\"\n".to_string()].into_iter().chain(names).collect();
        // The command, then the unit's sources and every file that is not a source.
        let mut record = format!("{:?}\n{text}", tool.to_command()).into_bytes();
        for (f, (name, path)) in files.iter().enumerate() {
            if unit.1.contains(&f) || !name.ends_with(".cpp") {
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
        // Each compiler's messages go to a file: read after all have ended.
        let file = fs::File::create(&log).expect("create a compiler log");
        compile.arg("-c").arg(&source).stdout(file.try_clone().expect("a compiler log")).stderr(file);
        let child = compile.spawn().unwrap_or_else(|error| fail(&format!("cannot run {:?}: {error}", tool.path())));
        compiles.push((child, log, stamp, record));
    }
    for (mut child, log, stamp, record) in compiles {
        let success = child.wait().map_or(false, |status| status.success());
        let said = messages(&fs::read_to_string(log).unwrap_or_default(), msvc);
        if !success {
            fail(&said);
        }
        said.lines().for_each(|line| println!("cargo:warning={line}"));
        fs::write(stamp, record).expect("write a unit's record");
    }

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
/// compiler work for 0.2 s of wall time), the heaviest first into the lightest,
/// each with its weight.
fn units(src: &Path, jobs: usize) -> (Vec<(String, PathBuf)>, Vec<(u64, Vec<usize>)>) {
    let (mut files, mut dirs) = (Vec::new(), vec![(String::new(), src.to_path_buf())]);
    while let Some((prefix, dir)) = dirs.pop() {
        for entry in fs::read_dir(dir).expect("read src/") {
            let path = entry.expect("read src/").path();
            let name = format!("{prefix}{}", path.file_name().expect("a file name").to_string_lossy());
            if path.is_dir() {
                dirs.push((format!("{name}/"), path));
            } else {
                files.push((name, path));
            }
        }
    }
    let (mut units, mut left) = (Vec::new(), Vec::new());
    (0..jobs.clamp(1, 3)).for_each(|_| units.push((0, Vec::new())));
    for (f, (name, path)) in files.iter().enumerate() {
        if name.ends_with(".cpp") {
            left.push((weight(path), f));
        }
    }
    // Plain loops: generic sorts and adapters cost more to compile than
    // these take to run.
    while !left.is_empty() {
        let mut i = 0;
        for j in 1..left.len() {
            if left[j].0 > left[i].0 || left[j].0 == left[i].0 && files[left[j].1].0 < files[left[i].1].0 {
                i = j;
            }
        }
        let (weight, f) = left.swap_remove(i);
        let mut u = 0;
        for k in 1..units.len() {
            if units[k].0 < units[u].0 {
                u = k;
            }
        }
        units[u].0 += weight;
        units[u].1.push(f);
    }
    (files, units)
}

/// A source's cost in a unit: its bytes but those of number literals, which
/// data tables hold in bulk and a compiler reads cheaply.
fn weight(path: &Path) -> u64 {
    let (mut weight, mut word, mut number) = (0, 0, false);
    for &byte in fs::read(path).unwrap_or_default().iter().chain(b" ") {
        if byte.is_ascii_alphanumeric() || byte == b'_' {
            number |= word == 0 && byte.is_ascii_digit();
            word += 1;
        } else {
            weight += if number || word == 0 { 0 } else { word + 1 };
            (word, number) = (0, false);
        }
    }
    weight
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
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    if tool.is_like_msvc() {
        text.push_str(&String::from_utf8_lossy(&output.stdout));
    }
    let mut messages = messages(&text, tool.is_like_msvc());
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
fn messages(text: &str, msvc: bool) -> String {
    let noise = |line: &str| line.trim().is_empty() || msvc && (line.starts_with('#') || line.ends_with(".cpp"));
    text.lines().filter(|line| !noise(line)).map(|line| format!("{line}\n")).collect()
}

/// Ends the build when the compiler could not be started.
fn no_compiler(tool: &cc::Tool, error: &std::io::Error) -> ! {
    let program = PathBuf::from(tool.to_command().get_program());
    let around = if program == tool.path() { String::new() } else { format!(", the wrapper around {:?}", tool.path()) };
    let (mut names, mut set) = (String::new(), String::new());
    for name in variable_names("CXX", &env::var("TARGET").unwrap_or_default()) {
        if env::var_os(&name).is_some() {
            set += if set.is_empty() { "" } else { ", " };
            set += &name;
        }
        names += if names.is_empty() { "" } else { ", " };
        names += &name;
    }
    eprintln!(
        "error: velkan-macros compiles a C++20 core, and no C++ compiler could be run.\n\
         \n\
         tried: {program:?}{around} ({error})\n\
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
    [format!("{var}_{target}"), format!("{var}_{}", target.replace('-', "_")), format!("{kind}_{var}"), var.into()]
}
