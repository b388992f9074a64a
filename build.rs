//! Compiles every `.cpp` under `src/` with `cc`'s compiler and flags. Ours: `-O1` always (the macros run
//! inside every debug build of their users); unity units side by side; a message for a missing compiler and
//! one for a compiler without C++20. For rustc 1.63.

use std::path::{Path, PathBuf};
use std::{env, fs, process};

const OLDEST_COMPILERS: &str = "g++ 11, clang 13, Apple clang 14 or MSVC 19.29 (Visual Studio 2019 16.11), or later";

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    // src/ holds the core; compiler/ what this script asks of the compiler.
    let (src, own) = (root.join("src"), root.join("compiler"));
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
            if env::var("CARGO_CFG_TARGET_FEATURE").unwrap_or_default().contains("crt-static") { "T" } else { "D" };
        let pic = if target.contains("windows") { "" } else { " -fPIC" };
        flags = if msvc { format!("-M{crt} -O2") } else { format!("-O1{pic}") };
    }
    if probe(&build.get_compiler(), &own, &out) {
        let passes = fs::read_to_string(own.join("gcc_passes_left_out.txt")).expect("read the GCC passes");
        passes.lines().filter(|line| line.starts_with('-')).for_each(|pass| flags += &format!(" {pass}"));
    }
    for flag in flags.split_whitespace() {
        build.flag(flag);
    }
    if env::var_os("CARGO_FEATURE_CROSSING_CHECK").is_some() {
        build.define("VELKAN_CROSSING_CHECK", None);
    }
    let tool = build.get_compiler();

    // The units' flags, one a line, for whoever compiles a unit again outside cargo (the benchmarks).
    let mut args = String::new();
    tool.args().iter().for_each(|arg| args += &format!("{}\n", arg.to_string_lossy()));
    fs::write(out.join("core_flags.txt"), args).expect("write the units' flags");

    let mut sources = Vec::new();
    list(&src, "", &mut sources);
    // 3 units at most (a fourth costs 19 % more compiler work for 0.2 s of wall time): one for cargo's slot that
    // runs us and one for each free slot of its jobserver, else `NUM_JOBS`; so that a busy build is not slowed
    // by ours. The heaviest source first, each into the lightest unit.
    sources.sort_unstable_by(|a, b| b.0.cmp(&a.0).then(a.1.cmp(&b.1)));
    let jobs = env::var("NUM_JOBS").ok().and_then(|jobs| jobs.parse().ok()).unwrap_or(1_usize).clamp(1, 3);
    #[cfg(all(target_os = "linux", any(target_arch = "x86_64", target_arch = "x86", target_arch = "aarch64")))]
    let slots = free_slots(jobs - 1);
    #[cfg(not(all(target_os = "linux", any(target_arch = "x86_64", target_arch = "x86", target_arch = "aarch64"))))]
    let slots = None::<(fs::File, Vec<u8>)>;
    let mut units = vec![(0, String::new()); slots.as_ref().map_or(jobs, |(_, tokens)| tokens.len() + 1)];
    for (weight, name) in sources {
        let lightest = units.iter_mut().min_by_key(|unit| unit.0).expect("a unit");
        lightest.0 += weight;
        lightest.1 += &format!("#include \"{name}\"\n");
    }
    // The units compile side by side, below the build's priority, each compiler's messages going to a file.
    #[cfg(unix)]
    let _ = unsafe { nice(10) };
    let mut archive = cc::Build::new();
    archive.cpp(true).out_dir(&out);
    let mut running = Vec::new();
    for (i, (_, unit)) in units.iter().enumerate() {
        let [source, object, log] = ["cpp", "o", "log"].map(|extension| out.join(format!("core_unit_{i}.{extension}")));
        fs::write(&source, unit).expect("write a unit");
        let said = fs::File::create(&log).expect("create a unit's log");
        let (flag, path) = if msvc { (format!("-Fo{}", object.display()), None) } else { ("-o".into(), Some(&object)) };
        archive.object(&object);
        let mut compile = tool.to_command();
        compile.arg(flag).args(path).arg("-c").arg(source).stdout(said.try_clone().expect("a unit's log")).stderr(said);
        #[cfg(windows)] // BELOW_NORMAL_PRIORITY_CLASS
        std::os::windows::process::CommandExt::creation_flags(&mut compile, 0x4000);
        let child = compile.spawn().unwrap_or_else(|error| fail(&format!("cannot run {:?}: {error}", tool.path())));
        running.push((child, log));
    }
    let mut done = Vec::new();
    for (mut child, log) in running {
        done.push((child.wait().expect("wait for a compiler"), log));
    }
    if let Some((jobserver, tokens)) = slots {
        let _ = std::io::Write::write_all(&mut &jobserver, &tokens);
    }
    for (status, log) in done {
        let said = messages(&fs::read(log).expect("read a unit's log"), msvc);
        if !status.success() {
            fail(&said);
        }
        said.lines().for_each(|line| println!("cargo:warning={line}"));
    }

    // The C++ library when `CXXSTDLIB` names none: libc++ when the flags select it; on windows-gnu the static
    // libstdc++, so that rustc loads the macros without the toolchain's DLLs on its path. Otherwise `cc`'s.
    let stdlib = match tool.args().iter().filter_map(|arg| arg.to_str()?.strip_prefix("-stdlib=")).next_back() {
        Some(library) => Some(if library == "libc++" { "c++" } else { "stdc++" }),
        None => Some("static=stdc++").filter(|_| target.ends_with("windows-gnu")),
    };
    if !variable_names("CXXSTDLIB", &target).iter().any(|name| env::var_os(name).is_some()) && stdlib.is_some() {
        archive.cpp_link_stdlib(stdlib);
    }
    archive.compile("velkan_core");

    // Cargo looks at every file under a directory, a new one included; `cc`
    // 1.0.73 prints no rerun lines for the variables it reads.
    let [src, own] = [src, own].map(|dir| dir.display().to_string());
    println!("cargo:rerun-if-changed=build.rs\ncargo:rerun-if-changed={src}\ncargo:rerun-if-changed={own}");
    for var in ["CXX", "CXXFLAGS", "CXXSTDLIB", "AR", "ARFLAGS"] {
        variable_names(var, &target).iter().for_each(|name| println!("cargo:rerun-if-env-changed={name}"));
    }
    println!("cargo:rerun-if-env-changed=CRATE_CC_NO_DEFAULTS\ncargo:rerun-if-env-changed=RUSTC_WRAPPER");
}

/// Every `.cpp` file under `dir`, by its path from `src/` with `/`, with its weight: its bytes but those of
/// number literals, which data tables hold in bulk and a compiler reads cheaply.
fn list(dir: &Path, prefix: &str, sources: &mut Vec<(usize, String)>) {
    for entry in fs::read_dir(dir).expect("read src/") {
        let path = entry.expect("read src/").path();
        let name = format!("{prefix}{}", path.file_name().expect("a file name").to_string_lossy());
        if path.is_dir() {
            list(&path, &format!("{name}/"), sources);
        } else if name.ends_with(".cpp") {
            let text = fs::read_to_string(&path).expect("read a source");
            let words = text.split(|c: char| !c.is_ascii_alphanumeric() && c != '_').filter(|w| !w.is_empty());
            let weight = words.filter(|w| !w.as_bytes()[0].is_ascii_digit()).map(|w| w.len() + 1).sum();
            sources.push((weight, name));
        }
    }
}

/// Runs the compiler once on the C++20 check (`-E`), ending the build with
/// our message if it cannot run or lacks C++20; whether it is GCC itself
/// (`cc` guesses the family from the name, and `c++` may well be clang).
fn probe(tool: &cc::Tool, own: &Path, out: &Path) -> bool {
    let probe = out.join("probe.cpp");
    let gcc = "#if defined(__GNUC__) && !defined(__clang__) && !defined(__INTEL_COMPILER)\nvelkan_gcc\n#endif\n";
    fs::write(&probe, format!("#include \"compiler_check.hpp\"\n{gcc}")).expect("write the compiler probe");
    let output = tool.to_command().args(["-E", "-I"]).arg(own).arg(&probe).output();
    let output = output.unwrap_or_else(|error| no_compiler(tool, &error));
    if output.status.success() {
        return String::from_utf8_lossy(&output.stdout).lines().any(|line| line == "velkan_gcc");
    }
    let said = if tool.is_like_msvc() { [output.stderr, output.stdout].concat() } else { output.stderr };
    let mut messages = messages(&said, tool.is_like_msvc());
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
fn messages(said: &[u8], msvc: bool) -> String {
    let noise = |line: &str| line.trim().is_empty() || msvc && (line.starts_with('#') || line.ends_with(".cpp"));
    String::from_utf8_lossy(said).lines().filter(|line| !noise(line)).map(|line| format!("{line}\n")).collect()
}

/// Ends the build when the compiler could not be started.
fn no_compiler(tool: &cc::Tool, error: &std::io::Error) -> ! {
    let program = PathBuf::from(tool.to_command().get_program());
    let around = if program == tool.path() { String::new() } else { format!(", the wrapper around {:?}", tool.path()) };
    let names = variable_names("CXX", &env::var("TARGET").unwrap_or_default());
    let mut set = String::from("none");
    for name in names.iter().filter(|name| env::var_os(name).is_some()) {
        set = if set == "none" { name.clone() } else { format!("{set}, {name}") };
    }
    let [first, second, third, fourth] = &names;
    eprintln!(
        "error: velkan-macros compiles a C++20 core, and no C++ compiler could be run.\n\
         \n\
         tried: {program:?}{around} ({error})\n\
         taken from the first set of {first}, {second}, {third}, {fourth}, \
           else the platform's default compiler; set: {set}\n\
         \n\
         Install a C++20 compiler ({OLDEST_COMPILERS}), or point CXX at one:\n\
         - Linux: g++ or clang from the distribution (Debian/Ubuntu: `apt install g++`)\n\
         - macOS: the Xcode Command Line Tools (`xcode-select --install`)\n\
         - Windows: Visual Studio Build Tools with the \"Desktop development with C++\" workload, \
           or MSYS2's mingw-w64 toolchain (`pacman -S mingw-w64-ucrt-x86_64-gcc`) for the windows-gnu targets\n\
         - FreeBSD: clang comes with the base system; `pkg install gcc` for g++",
    );
    process::exit(1);
}

/// Up to `wanted` free slots of cargo's jobserver, taken without waiting, and the jobserver to give them back to.
/// On Linux: its fifo, or its pipe opened anew through /proc, nonblocking while cargo's end still blocks.
#[cfg(all(target_os = "linux", any(target_arch = "x86_64", target_arch = "x86", target_arch = "aarch64")))]
fn free_slots(wanted: usize) -> Option<(fs::File, Vec<u8>)> {
    use std::{io::Read, os::unix::fs::FileTypeExt, os::unix::fs::OpenOptionsExt};
    let flags = env::var("CARGO_MAKEFLAGS").ok()?;
    let auth = flags.split(' ').filter_map(|flag| flag.strip_prefix("--jobserver-auth=")).next_back()?;
    let path = auth.strip_prefix("fifo:").map_or(format!("/proc/self/fd/{}", auth.split(',').next()?), String::from);
    let jobserver = fs::OpenOptions::new().read(true).write(true).custom_flags(0o4000).open(path).ok()?;
    jobserver.metadata().ok()?.file_type().is_fifo().then_some(())?;
    let mut tokens = vec![0; wanted];
    let taken = (&jobserver).read(&mut tokens).unwrap_or(0);
    tokens.truncate(taken);
    Some((jobserver, tokens))
}

#[cfg(unix)]
extern "C" {
    fn nice(increment: i32) -> i32;
}

/// The names under which `cc` looks a tool variable up, in its order.
fn variable_names(var: &str, target: &str) -> [String; 4] {
    let kind = if env::var("HOST").ok().as_deref() == Some(target) { "HOST" } else { "TARGET" };
    [format!("{var}_{target}"), format!("{var}_{}", target.replace('-', "_")), format!("{kind}_{var}"), var.into()]
}
