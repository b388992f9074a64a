//! Compiles the C++ core under `src/` into a static archive and links it,
//! together with the C++ standard library, into the proc-macro crate.
//!
//! The core is always optimised: users build their programs in debug mode,
//! and the macros run inside every one of those builds. `-O1` rather than
//! `-O2`: it compiles the core in three quarters of the CPU time, and the
//! core then runs about 7 % more instructions, 1 to 2 % of an expansion,
//! while the build is paid in every clean build of every user. The sources are
//! compiled as a few unity translation units, in parallel: each file on its
//! own would parse the same standard headers and instantiate the same
//! templates again, which costs four times the CPU of the core itself.
//! Object files are kept in OUT_DIR and recompiled only when a source, a
//! header it includes, the compiler or the flags change.

use std::env;
use std::ffi::OsString;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::SystemTime;

const FIXED_FLAGS: &[&str] = &["-std=c++20", "-fPIC", "-O1"];
/// Sources under `src/` that no macro reaches, left out of the crate: the
/// printer of token trees as source text serves the command-line expander and
/// the tests. Should a macro come to need one, the crate fails to link.
const NOT_IN_THE_MACROS: &[&str] = &["syntax/print_text.cpp"];
/// The most unity translation units compiled at once.
const MAX_UNITS: usize = 2;

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("src");

    let mut sources = Vec::new();
    let mut headers = Vec::new();
    collect_files(&src, &mut sources, &mut headers);
    sources.retain(|source| !NOT_IN_THE_MACROS.iter().any(|left_out| source.ends_with(left_out)));
    sources.sort();
    headers.sort();
    println!("cargo:rerun-if-changed=build.rs");
    // The directory too, so that a C++ file added to it counts as a change.
    println!("cargo:rerun-if-changed={}", src.display());
    for path in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", path.display());
    }

    let target = env::var("TARGET").unwrap_or_default();
    let compiler = tool(&target, "CXX", "c++");
    let archiver = tool(&target, "AR", "ar");
    let mut flags: Vec<OsString> = FIXED_FLAGS.iter().map(OsString::from).collect();
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    if let Ok(extra) = env::var("CXXFLAGS") {
        flags.extend(extra.split_whitespace().map(OsString::from));
    }
    flags.push(OsString::from("-I"));
    flags.push(src.clone().into_os_string());

    let obj_dir = out_dir.join("obj");
    fs::create_dir_all(&obj_dir).expect("create the object directory");
    // A different compiler or different flags make every object stale.
    let command_line = format!("{compiler:?} {flags:?}");
    let stamp = obj_dir.join("command-line");
    let same_command = fs::read_to_string(&stamp).map(|s| s == command_line).unwrap_or(false);

    let units = write_units(&obj_dir, &sources, jobs().min(MAX_UNITS));
    let objects: Vec<PathBuf> = units.iter().map(|u| u.with_extension("o")).collect();
    let stale: Vec<usize> = (0..units.len()).filter(|&i| !same_command || !up_to_date(&objects[i])).collect();
    compile_all(&compiler, &flags, &units, &objects, &stale);
    fs::write(&stamp, &command_line).expect("write the command-line stamp");

    let archive = out_dir.join("libvelkan_core.a");
    let _ = fs::remove_file(&archive);
    let status = Command::new(&archiver)
        .arg("crs")
        .arg(&archive)
        .args(&objects)
        .status()
        .unwrap_or_else(|e| panic!("cannot run {archiver:?}: {e}"));
    assert!(status.success(), "{archiver:?} failed to build {}", archive.display());

    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static=velkan_core");
    println!("cargo:rustc-link-lib=stdc++");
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

/// The tool named by the first variable set of `<VAR>_<target>`,
/// `<VAR>_<target_with_underscores>`, `HOST_<VAR>` and `<VAR>`, else the
/// default.
fn tool(target: &str, var: &str, default: &str) -> OsString {
    let candidates = [
        format!("{var}_{target}"),
        format!("{var}_{}", target.replace('-', "_")),
        format!("HOST_{var}"),
        var.to_string(),
    ];
    for name in &candidates {
        println!("cargo:rerun-if-env-changed={name}");
    }
    candidates
        .iter()
        .find_map(|name| env::var_os(name).filter(|v| !v.is_empty()))
        .unwrap_or_else(|| OsString::from(default))
}

/// Splits `sources` into `count` unity files of about equal weight, each
/// including its share of the sources, and returns their paths. A unity file
/// is rewritten only when its contents change, so its object stays fresh.
fn write_units(obj_dir: &Path, sources: &[PathBuf], count: usize) -> Vec<PathBuf> {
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
            let text: String = files.iter().map(|f| format!("#include \"{}\"\n", f.display())).collect();
            let unit = obj_dir.join(format!("core_unit_{i}.cpp"));
            if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
                fs::write(&unit, text).expect("write a unity file");
            }
            unit
        })
        .collect()
}

/// About what a source costs to compile: its statements, counted as `;`.
/// Bytes would be a poor measure: a file of data tables is large and
/// compiles in no time.
fn compile_weight(source: &Path) -> u64 {
    let text = fs::read(source).unwrap_or_default();
    text.iter().filter(|&&b| b == b';').count() as u64 + 1
}

/// How many compilers may run at once.
fn jobs() -> usize {
    env::var("NUM_JOBS")
        .ok()
        .and_then(|j| j.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
}

fn modified(path: &Path) -> Option<SystemTime> {
    fs::metadata(path).and_then(|m| m.modified()).ok()
}

/// Whether `object` is newer than every file its dependency file lists.
fn up_to_date(object: &Path) -> bool {
    let Some(built) = modified(object) else {
        return false;
    };
    let Ok(deps) = fs::read_to_string(object.with_extension("d")) else {
        return false;
    };
    let Some((_, files)) = deps.split_once(':') else {
        return false;
    };
    files
        .replace("\\\n", " ")
        .split_whitespace()
        .filter(|f| *f != "\\")
        .all(|f| modified(Path::new(f)).is_some_and(|t| t <= built))
}

/// Compiles the `stale` units, as many at a time as cargo allows jobs.
fn compile_all(compiler: &OsString, flags: &[OsString], sources: &[PathBuf], objects: &[PathBuf], stale: &[usize]) {
    let jobs = jobs().clamp(1, stale.len().max(1));
    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| {
                while let Some(&i) = stale.get(next.fetch_add(1, Ordering::Relaxed)) {
                    let output = Command::new(compiler)
                        .args(flags)
                        .arg("-MMD")
                        .arg("-MF")
                        .arg(objects[i].with_extension("d"))
                        .arg("-c")
                        .arg(&sources[i])
                        .arg("-o")
                        .arg(&objects[i])
                        .output();
                    let report = match output {
                        Ok(out) if out.status.success() => continue,
                        Ok(out) => String::from_utf8_lossy(&out.stderr).into_owned(),
                        Err(e) => format!("cannot run {compiler:?}: {e}"),
                    };
                    failures.lock().unwrap().push(format!("{}:\n{report}", sources[i].display()));
                }
            });
        }
    });
    let failures = failures.into_inner().unwrap();
    if !failures.is_empty() {
        panic!("compiling the C++ core failed:\n{}", failures.join("\n"));
    }
}
