//! End-to-end tests: rustc compiles each case under `cases/` against the
//! velkan-macros crate and the test runtime `velkan`, then the harness runs
//! what compiled and checks the expectations in the case's `//@` header.
//! README.md beside this file describes the header.
//!
//! Filter cases by name with `VELKAN_E2E_FILTER=part` or a positional
//! argument (`cargo test --test e2e -- part`).

mod contract;
mod deep;
mod json;

use std::collections::{BTreeMap, BTreeSet};
use std::env;
use std::fs;
use std::io::Read;
use std::path::{Path, PathBuf};
use std::process::{Command, ExitCode, Stdio};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;
use std::time::{Duration, Instant};

const RUN_TIMEOUT: Duration = Duration::from_secs(60);

#[derive(Debug, Clone, Copy, PartialEq)]
enum Mode {
    /// Compile a program, run it, check its exit status and output.
    Run,
    /// Compile with `--test`, run the tests, check the summary.
    Test,
    /// Compilation fails with exactly the listed errors.
    Fail,
    /// Compilation succeeds; nothing runs.
    Build,
}

#[derive(Debug, Clone)]
struct Case {
    name: String,
    path: PathBuf,
    /// Source made by the harness, written next to the outputs.
    generated: Option<String>,
    edition: String,
    features: Vec<String>,
    flags: Vec<String>,
    mode: Mode,
    crate_type: Option<String>,
    extern_name: String,
    stdout: Option<String>,
    stdout_contains: Vec<String>,
    exit_code: Option<i32>,
    test_result: Option<String>,
    args: Vec<String>,
    errors: Vec<String>,
    panic_contains: Vec<String>,
    allow_warnings: bool,
    ignore: Option<String>,
    /// Built against the minimal runtime instead of the test runtime.
    minimal: bool,
    /// A check of its own instead of compiling the case.
    check: Option<contract::Check>,
}

impl Case {
    fn new(name: String, path: PathBuf) -> Case {
        Case {
            name,
            path,
            generated: None,
            edition: "2021".into(),
            features: vec!["rt-multi-thread".into()],
            flags: Vec::new(),
            mode: Mode::Run,
            crate_type: None,
            extern_name: "velkan".into(),
            stdout: None,
            stdout_contains: Vec::new(),
            exit_code: None,
            test_result: None,
            args: Vec::new(),
            errors: Vec::new(),
            panic_contains: Vec::new(),
            allow_warnings: false,
            ignore: None,
            minimal: false,
            check: None,
        }
    }

    /// Reads the `//@ key: value` lines at the top of `source`.
    fn read_header(&mut self, source: &str) -> Result<(), String> {
        let mut stdout_lines: Option<Vec<String>> = None;
        for (number, line) in source.lines().enumerate() {
            let line = line.trim_end();
            let directive = match line.strip_prefix("//@") {
                Some(directive) => directive,
                None if line.starts_with("//") || line.is_empty() => continue,
                None => break,
            };
            let directive = directive.strip_prefix(' ').unwrap_or(directive);
            let (key, value) = match directive.split_once(':') {
                Some((key, value)) => (key.trim(), value.strip_prefix(' ').unwrap_or(value)),
                None => (directive.trim(), ""),
            };
            let words = || value.split_whitespace().map(String::from).collect::<Vec<_>>();
            match key {
                "edition" => self.edition = value.trim().to_string(),
                "features" => {
                    self.features = if value.trim() == "none" { Vec::new() } else { words() };
                    self.features.sort();
                }
                "flags" => self.flags.extend(words()),
                "mode" => {
                    self.mode = match value.trim() {
                        "run" => Mode::Run,
                        "test" => Mode::Test,
                        "fail" => Mode::Fail,
                        "build" => Mode::Build,
                        other => return Err(format!("line {}: unknown mode `{other}`", number + 1)),
                    }
                }
                "crate-type" => self.crate_type = Some(value.trim().to_string()),
                "extern" => self.extern_name = value.trim().to_string(),
                "stdout" => stdout_lines.get_or_insert_with(Vec::new).push(value.to_string()),
                "stdout-file" => {
                    let file = self.path.parent().unwrap_or(Path::new(".")).join(value.trim());
                    let text = fs::read_to_string(&file).map_err(|e| format!("{}: {e}", file.display()))?;
                    // A checkout may have turned the file's line ends into CRLF.
                    self.stdout = Some(text.replace("\r\n", "\n"));
                }
                "stdout-contains" => self.stdout_contains.push(value.to_string()),
                "exit-code" => {
                    self.exit_code =
                        Some(value.trim().parse().map_err(|_| format!("line {}: bad exit code", number + 1))?)
                }
                "test-result" => self.test_result = Some(value.trim().to_string()),
                "args" => self.args.extend(words()),
                "error" => self.errors.push(value.trim().to_string()),
                "panic-contains" => self.panic_contains.push(value.to_string()),
                "allow-warnings" => self.allow_warnings = true,
                "ignore" => self.ignore = Some(value.trim().to_string()),
                other => return Err(format!("line {}: unknown directive `{other}`", number + 1)),
            }
        }
        if let Some(lines) = stdout_lines {
            self.stdout = Some(lines.iter().map(|l| format!("{l}\n")).collect());
        }
        if self.mode == Mode::Fail && self.errors.is_empty() {
            return Err("a `fail` case lists the errors it expects".into());
        }
        if self.mode != Mode::Fail && (!self.errors.is_empty() || !self.panic_contains.is_empty()) {
            return Err("`error` and `panic-contains` need `mode: fail`".into());
        }
        Ok(())
    }
}

/// Where cargo put the test runtime and the macro crate for one feature set.
#[derive(Debug, Clone)]
struct RuntimeBuild {
    rlib: PathBuf,
    macros: PathBuf,
    deps: PathBuf,
}

struct Harness {
    root: PathBuf,
    out_dir: PathBuf,
    rustc: String,
    /// Keyed by whether it is the minimal runtime, and the features.
    runtimes: BTreeMap<(bool, Vec<String>), Result<RuntimeBuild, String>>,
}

fn main() -> ExitCode {
    let root = PathBuf::from(env!("CARGO_MANIFEST_DIR"));
    let filter: Vec<String> = env::var("VELKAN_E2E_FILTER")
        .ok()
        .into_iter()
        .chain(env::args().skip(1).filter(|a| !a.starts_with('-')))
        .filter(|f| !f.is_empty())
        .collect();

    let mut cases = Vec::new();
    let mut problems = Vec::new();
    collect_cases(&root.join("tests/e2e/cases"), &mut cases, &mut problems);
    cases.extend(corpus_cases());
    cases.push(deep_case(&root));
    cases.extend(deep::cases(&root));
    let contract_cases = contract::cases(&root, &cases);
    cases.extend(contract_cases);
    cases.retain(|c| filter.is_empty() || filter.iter().any(|f| c.name.contains(f.as_str())));
    cases.sort_by(|a, b| a.name.cmp(&b.name));

    let out_dir = target_dir().join("e2e");
    let _ = fs::create_dir_all(&out_dir);
    let mut harness = Harness {
        root,
        out_dir,
        rustc: env::var("RUSTC").unwrap_or_else(|_| "rustc".into()),
        runtimes: BTreeMap::new(),
    };
    let feature_sets: BTreeSet<(bool, Vec<String>)> = cases
        .iter()
        .filter(|c| c.ignore.is_none() && c.check.is_none())
        .map(|c| (c.minimal, c.features.clone()))
        .collect();
    for key in feature_sets {
        let build = harness.build_runtime(key.0, &key.1);
        harness.runtimes.insert(key, build);
    }

    let started = Instant::now();
    let next = AtomicUsize::new(0);
    let results = Mutex::new(Vec::new());
    let jobs = thread::available_parallelism().map(|n| n.get()).unwrap_or(4).min(cases.len().max(1));
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| {
                while let Some(case) = cases.get(next.fetch_add(1, Ordering::Relaxed)) {
                    let outcome = match &case.ignore {
                        Some(reason) => Outcome::Ignored(reason.clone()),
                        None => match harness.run_case(case) {
                            Ok(()) => Outcome::Passed,
                            Err(report) => Outcome::Failed(report),
                        },
                    };
                    let line = match &outcome {
                        Outcome::Passed => format!("e2e {} ... ok", case.name),
                        Outcome::Ignored(reason) => {
                            format!("e2e {} ... ignored ({reason})", case.name)
                        }
                        Outcome::Failed(_) => format!("e2e {} ... FAILED", case.name),
                    };
                    println!("{line}");
                    results.lock().unwrap().push((case.name.clone(), outcome));
                }
            });
        }
    });

    let mut results = results.into_inner().unwrap();
    results.sort_by(|a, b| a.0.cmp(&b.0));
    let failed: Vec<_> = results
        .iter()
        .filter_map(|(name, o)| if let Outcome::Failed(r) = o { Some((name, r)) } else { None })
        .collect();
    for problem in &problems {
        println!("\nbad case {problem}");
    }
    for (name, report) in &failed {
        println!("\n---- {name} ----\n{report}");
    }
    let ignored = results.iter().filter(|(_, o)| matches!(o, Outcome::Ignored(_))).count();
    println!(
        "\ne2e result: {}. {} passed; {} failed; {} ignored; {} bad; finished in {:.1}s",
        if failed.is_empty() && problems.is_empty() { "ok" } else { "FAILED" },
        results.len() - failed.len() - ignored,
        failed.len(),
        ignored,
        problems.len(),
        started.elapsed().as_secs_f64()
    );
    if failed.is_empty() && problems.is_empty() {
        ExitCode::SUCCESS
    } else {
        ExitCode::FAILURE
    }
}

enum Outcome {
    Passed,
    Ignored(String),
    Failed(String),
}

/// A path with `/` between its components on every host, for names and for
/// comparing paths that rustc prints.
fn slashed(path: &Path) -> String {
    path.to_string_lossy().replace('\\', "/")
}

/// `target/<profile>` of this test executable (`…/deps/e2e-hash`).
fn target_dir() -> PathBuf {
    let exe = env::current_exe().expect("the test executable's path");
    exe.parent().and_then(Path::parent).map(Path::to_path_buf).unwrap_or_else(|| PathBuf::from("target"))
}

fn collect_cases(dir: &Path, cases: &mut Vec<Case>, problems: &mut Vec<String>) {
    let mut files = Vec::new();
    collect_rust_files(dir, &mut files);
    for path in files {
        let relative = path.strip_prefix(dir).unwrap_or(&path).with_extension("");
        let name = slashed(&relative);
        let mut case = Case::new(name.clone(), path.clone());
        let header = fs::read_to_string(&path).map_err(|e| e.to_string()).and_then(|s| case.read_header(&s));
        match header {
            // `edition: 2021 2024` runs the case once in each edition.
            Ok(()) if case.edition.contains(' ') => {
                for edition in case.edition.split_whitespace() {
                    let mut copy = case.clone();
                    copy.name = format!("{name}@{edition}");
                    copy.edition = edition.to_string();
                    cases.push(copy);
                }
            }
            Ok(()) => cases.push(case),
            Err(message) => problems.push(format!("{name}: {message}")),
        }
    }
}

/// Real Rust source from the Debian `librust-*-dev` packages, if installed
/// (or from `VELKAN_E2E_CORPUS`): each file crosses to the core and back
/// with every tree rebuilt, and must come back token for token.
fn corpus_cases() -> Vec<Case> {
    const MAX_FILES: usize = 400;
    const MAX_BYTES: u64 = 256 * 1024;
    let dir = env::var("VELKAN_E2E_CORPUS").unwrap_or_else(|_| "/usr/share/cargo/registry".into());
    // Only the crates listed in tests/corpus/crates: ordinary library code.
    let crates = corpus_crates();
    let mut files = Vec::new();
    collect_rust_files(Path::new(&dir), &mut files);
    files.retain(|f| {
        let top = f.strip_prefix(&dir).ok().and_then(|r| r.iter().next()).and_then(|c| c.to_str()).unwrap_or("");
        crates.iter().any(|name| is_crate_directory(top, name))
    });
    files.retain(|f| fs::metadata(f).map_or(false, |m| m.len() <= MAX_BYTES));
    files.sort();
    // Up to MAX_FILES spread evenly over the whole listing.
    let count = files.len().min(MAX_FILES);
    let picked: Vec<PathBuf> = (0..count).map(|i| files[i * files.len() / count].clone()).collect();
    picked
        .into_iter()
        .filter_map(|file| {
            let text = fs::read_to_string(&file).ok()?;
            if text.starts_with("#!") && !text.starts_with("#![") {
                return None;
            }
            let relative = file.strip_prefix(&dir).unwrap_or(&file).with_extension("");
            let mut case = Case::new(format!("corpus/{}", slashed(&relative)), file.clone());
            case.edition = crate_edition(&file);
            case.features = vec!["crossing-check".into()];
            case.mode = Mode::Build;
            case.crate_type = Some("lib".into());
            case.allow_warnings = true;
            case.generated =
                Some(format!("extern crate velkan;\nvelkan::__crossing_roundtrip! {{ check\n{text}\n}}\n"));
            Some(case)
        })
        .collect()
}

/// 10,000 nested groups of every delimiter cross both ways (rustc itself
/// overflows its stack compiling such nesting, so the payload is only
/// checked, not compiled).
fn deep_case(root: &Path) -> Case {
    const DEPTH: usize = 10_000;
    let mut payload = String::new();
    for (open, close) in [("(", ")"), ("[", "]"), ("{", "}")] {
        payload += &format!("{}x{}\n", open.repeat(DEPTH), close.repeat(DEPTH));
    }
    let mut case = Case::new("crossing/deep".into(), root.join("tests/e2e/main.rs"));
    case.features = vec!["crossing-check".into()];
    case.mode = Mode::Build;
    case.crate_type = Some("lib".into());
    case.generated = Some(format!("velkan::__crossing_roundtrip! {{ check\n{payload}}}\n"));
    case
}

/// The crate names of tests/corpus/crates.
fn corpus_crates() -> Vec<String> {
    let list = Path::new(env!("CARGO_MANIFEST_DIR")).join("tests/corpus/crates");
    let text = fs::read_to_string(list).unwrap_or_default();
    text.lines().map(str::trim).filter(|l| !l.is_empty() && !l.starts_with('#')).map(String::from).collect()
}

/// Whether a registry directory such as `regex-1.7.1` holds crate `name`.
fn is_crate_directory(directory: &str, name: &str) -> bool {
    directory
        .strip_prefix(name)
        .and_then(|rest| rest.strip_prefix('-'))
        .map_or(false, |version| version.starts_with(|c: char| c.is_ascii_digit()))
}

fn collect_rust_files(dir: &Path, files: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(_) => return,
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            collect_rust_files(&path, files);
        } else if path.extension().and_then(|e| e.to_str()) == Some("rs") {
            files.push(path);
        }
    }
}

/// The `edition` of the nearest Cargo.toml above `file`; 2015 without one.
fn crate_edition(file: &Path) -> String {
    for dir in file.ancestors().skip(1) {
        if let Ok(manifest) = fs::read_to_string(dir.join("Cargo.toml")) {
            for line in manifest.lines() {
                if let Some(value) = line.trim().strip_prefix("edition") {
                    let value = value.trim_start().trim_start_matches('=').trim().trim_matches('"');
                    if ["2015", "2018", "2021", "2024"].contains(&value) {
                        return value.to_string();
                    }
                }
            }
            break;
        }
    }
    "2015".into()
}

impl Harness {
    /// Builds the test runtime, or the minimal one, with `features` through
    /// cargo, reading the artifacts' paths from its JSON messages.
    fn build_runtime(&self, minimal: bool, features: &[String]) -> Result<RuntimeBuild, String> {
        let cargo = env::var("CARGO").unwrap_or_else(|_| "cargo".into());
        let (package, library) = contract::runtime_package(minimal);
        let mut command = Command::new(cargo);
        command
            .current_dir(&self.root)
            .args(["build", "--offline", "-p", package, "--message-format=json"])
            .stderr(Stdio::piped())
            .stdout(Stdio::piped());
        if !features.is_empty() {
            command.arg("--features").arg(features.join(","));
        }
        let output = command.output().map_err(|e| format!("cannot run cargo: {e}"))?;
        if !output.status.success() {
            return Err(format!(
                "building the test runtime with features {features:?} failed:\n{}",
                String::from_utf8_lossy(&output.stderr)
            ));
        }
        let (mut rlib, mut macros) = (None, None);
        for line in String::from_utf8_lossy(&output.stdout).lines() {
            let message = match json::parse(line) {
                Ok(message) => message,
                Err(_) => continue,
            };
            if message.get("reason").as_str() != Some("compiler-artifact") {
                continue;
            }
            let files: Vec<PathBuf> =
                message.get("filenames").items().iter().filter_map(|f| f.as_str()).map(PathBuf::from).collect();
            match message.get("target").get("name").as_str() {
                // The copy in `deps/` carries the hash of this feature set;
                // the uplifted `libvelkan.rlib` is shared by all of them.
                Some(name) if name == library => {
                    rlib = files
                        .iter()
                        .find(|f| f.parent().map_or(false, |d| d.ends_with("deps")))
                        .map(|f| f.with_extension("rlib"))
                        .filter(|f| f.exists())
                }
                Some("velkan_macros") => macros = files.into_iter().next(),
                _ => {}
            }
        }
        let rlib = rlib.ok_or("cargo reported no rlib for the test runtime")?;
        let macros = macros.ok_or("cargo reported no artifact for velkan-macros")?;
        let deps = rlib.parent().map(Path::to_path_buf).unwrap_or_default();
        Ok(RuntimeBuild { rlib, macros, deps })
    }

    fn run_case(&self, case: &Case) -> Result<(), String> {
        if let Some(contract::Check(check)) = case.check {
            return check(self);
        }
        let key = (case.minimal, case.features.clone());
        let runtime = self.runtimes.get(&key).ok_or("no runtime build for the case's features")?.clone()?;
        let dir = self.out_dir.join(case.name.replace('/', "-"));
        let _ = fs::remove_dir_all(&dir);
        fs::create_dir_all(&dir).map_err(|e| format!("cannot create {}: {e}", dir.display()))?;
        let source = match &case.generated {
            Some(text) => {
                let file = dir.join("case.rs");
                fs::write(&file, text).map_err(|e| e.to_string())?;
                file
            }
            None => case.path.clone(),
        };
        let binary = dir.join(format!("case{}", env::consts::EXE_SUFFIX));

        let mut command = Command::new(&self.rustc);
        command
            .arg(&source)
            .args(["--edition", &case.edition, "--crate-name", "e2e_case", "--error-format=json"])
            .args(["-C", "debuginfo=0", "--check-cfg", "cfg(velkan_unstable)", "--check-cfg", "cfg(test)"])
            .arg("--extern")
            .arg(format!("{}={}", case.extern_name, runtime.rlib.display()))
            .arg("--extern")
            .arg(format!("velkan_macros={}", runtime.macros.display()))
            .arg("-L")
            .arg(format!("dependency={}", runtime.deps.display()))
            .arg("-o")
            .arg(&binary)
            .args(&case.flags);
        match (case.mode, &case.crate_type) {
            (Mode::Test, _) => {
                command.arg("--test");
            }
            (_, Some(kind)) => {
                command.args(["--crate-type", kind]);
            }
            _ => {}
        }
        let output = command.output().map_err(|e| format!("cannot run {}: {e}", self.rustc))?;
        let stderr = String::from_utf8_lossy(&output.stderr).into_owned();
        let diagnostics = read_diagnostics(&stderr, &source);
        let rendered: String = diagnostics.iter().map(|d| d.rendered.as_str()).collect();

        if case.mode == Mode::Fail {
            if output.status.success() {
                return Err(format!("compiled, but errors were expected\n{rendered}"));
            }
            return check_errors(case, &diagnostics, &rendered);
        }
        if !output.status.success() {
            return Err(format!("rustc failed:\n{rendered}{}", non_json(&stderr)));
        }
        let warnings: Vec<&Diagnostic> = diagnostics.iter().filter(|d| d.level == "warning").collect();
        if !warnings.is_empty() && !case.allow_warnings {
            let text: String = warnings.iter().map(|d| d.rendered.as_str()).collect();
            return Err(format!("rustc warned:\n{text}"));
        }
        if case.mode == Mode::Build {
            return Ok(());
        }

        let (code, stdout, stderr) = run_with_timeout(&binary, &case.args, &dir)?;
        let mut report = String::new();
        let expected_code = match (case.mode, case.exit_code, &case.test_result) {
            (_, Some(code), _) => code,
            (Mode::Test, None, Some(result)) if !result.contains(" 0 failed") => 101,
            _ => 0,
        };
        if code != Some(expected_code) {
            report += &format!("exit status {code:?}, expected {expected_code}\n");
        }
        if let Some(expected) = &case.stdout {
            if &stdout != expected {
                report += &format!("stdout differs (-expected +actual):\n{}", diff(expected, &stdout));
            }
        }
        for needle in &case.stdout_contains {
            if !stdout.contains(needle.as_str()) {
                report += &format!("stdout lacks `{needle}`\n");
            }
        }
        if let Some(result) = &case.test_result {
            let summary = stdout.lines().find(|l| l.starts_with("test result:")).unwrap_or("");
            if !summary.contains(&format!(" {result};")) {
                report += &format!("test summary `{summary}`, expected `{result}`\n");
            }
        }
        if report.is_empty() {
            Ok(())
        } else {
            Err(format!("{report}--- stdout\n{stdout}--- stderr\n{stderr}"))
        }
    }
}

struct Diagnostic {
    level: String,
    /// `LINE:COL: MESSAGE`, with the file in front when it is not the case.
    key: String,
    /// `LINE:COL-LINE:COL: MESSAGE`: the whole primary span.
    range_key: String,
    /// `LINE:COL: [CODE]`, for rustc's own messages, which change between
    /// versions.
    code_key: Option<String>,
    /// Messages of the notes and help below the diagnostic.
    children: Vec<String>,
    rendered: String,
}

fn read_diagnostics(stderr: &str, source: &Path) -> Vec<Diagnostic> {
    let source_name = slashed(source);
    stderr
        .lines()
        .filter_map(|line| json::parse(line).ok())
        .filter(|d| d.get("$message_type").as_str() == Some("diagnostic"))
        .map(|d| {
            let message = d.get("message").as_str().unwrap_or_default().to_string();
            let spans = d.get("spans").items();
            let primary = spans.iter().find(|s| s.get("is_primary").as_bool()).or(spans.first());
            let code = d.get("code").get("code").as_str().map(String::from);
            let (key, range_key, code_key) = match primary {
                Some(span) => {
                    let file = span.get("file_name").as_str().unwrap_or_default().replace('\\', "/");
                    let at = |key: &str| span.get(key).as_u64().unwrap_or(0);
                    let prefix = if file == source_name || source_name.ends_with(&file) {
                        String::new()
                    } else {
                        format!("{file}:")
                    };
                    let start = format!("{prefix}{}:{}", at("line_start"), at("column_start"));
                    let end = format!("{}:{}", at("line_end"), at("column_end"));
                    let code_key = code.map(|code| format!("{start}: [{code}]"));
                    (format!("{start}: {message}"), format!("{start}-{end}: {message}"), code_key)
                }
                None => (message.clone(), message, None),
            };
            let children =
                d.get("children").items().iter().filter_map(|c| c.get("message").as_str()).map(String::from).collect();
            Diagnostic {
                level: d.get("level").as_str().unwrap_or_default().to_string(),
                key,
                range_key,
                code_key,
                children,
                rendered: d.get("rendered").as_str().unwrap_or_default().to_string(),
            }
        })
        .collect()
}

fn check_errors(case: &Case, diagnostics: &[Diagnostic], rendered: &str) -> Result<(), String> {
    let errors: Vec<&Diagnostic> = diagnostics
        .iter()
        .filter(|d| d.level.starts_with("error"))
        .filter(|d| !d.key.starts_with("aborting due to"))
        .collect();
    // An expectation names the start of the primary span, its whole range,
    // or the error code.
    let matches = |d: &Diagnostic, expected: &String| {
        &d.key == expected || &d.range_key == expected || d.code_key.as_ref() == Some(expected)
    };
    let mut unmatched: Vec<&Diagnostic> = errors.clone();
    let mut missing = Vec::new();
    for expected in &case.errors {
        match unmatched.iter().position(|d| matches(d, expected)) {
            Some(i) => {
                unmatched.remove(i);
            }
            None => missing.push(expected.clone()),
        }
    }
    let mut report = String::new();
    if !missing.is_empty() || !unmatched.is_empty() {
        let mut expected = case.errors.clone();
        let mut actual: Vec<String> = errors
            .iter()
            .map(|d| case.errors.iter().find(|e| matches(d, e)).cloned().unwrap_or_else(|| d.key.clone()))
            .collect();
        expected.sort();
        actual.sort();
        report += &format!("errors differ (-expected +actual):\n{}", diff(&lines(&expected), &lines(&actual)));
        if !missing.is_empty() {
            let ranges: Vec<&str> = errors.iter().map(|d| d.range_key.as_str()).collect();
            report += &format!("(with ranges: {ranges:?})\n");
        }
    }
    for needle in &case.panic_contains {
        let found = errors
            .iter()
            .any(|d| d.key.contains("proc macro panicked") && d.children.iter().any(|c| c.contains(needle.as_str())));
        if !found {
            report += &format!("no proc-macro panic carrying `{needle}`\n");
        }
    }
    if report.is_empty() {
        Ok(())
    } else {
        Err(format!("{report}--- rustc\n{rendered}"))
    }
}

fn lines(items: &[String]) -> String {
    items.iter().map(|i| format!("{i}\n")).collect()
}

fn non_json(stderr: &str) -> String {
    stderr.lines().filter(|l| !l.starts_with('{')).map(|l| format!("{l}\n")).collect()
}

/// Runs `binary`, killing it after `RUN_TIMEOUT`; the exit code (None when
/// killed by a signal), stdout and stderr.
fn run_with_timeout(binary: &Path, args: &[String], dir: &Path) -> Result<(Option<i32>, String, String), String> {
    let mut child = Command::new(binary)
        .args(args)
        .current_dir(dir)
        .stdin(Stdio::null())
        .stdout(Stdio::piped())
        .stderr(Stdio::piped())
        .spawn()
        .map_err(|e| format!("cannot run {}: {e}", binary.display()))?;
    let read = |mut pipe: Box<dyn Read + Send>| {
        thread::spawn(move || {
            let mut bytes = Vec::new();
            let _ = pipe.read_to_end(&mut bytes);
            String::from_utf8_lossy(&bytes).into_owned()
        })
    };
    let stdout = read(Box::new(child.stdout.take().expect("piped stdout")));
    let stderr = read(Box::new(child.stderr.take().expect("piped stderr")));
    let started = Instant::now();
    let status = loop {
        if let Some(status) = child.try_wait().map_err(|e| e.to_string())? {
            break status;
        }
        if started.elapsed() > RUN_TIMEOUT {
            let _ = child.kill();
            let _ = child.wait();
            return Err(format!("killed after {}s", RUN_TIMEOUT.as_secs()));
        }
        thread::sleep(Duration::from_millis(5));
    };
    Ok((status.code(), stdout.join().unwrap_or_default(), stderr.join().unwrap_or_default()))
}

/// A line diff: common lines indented, expected-only `-`, actual-only `+`.
fn diff(expected: &str, actual: &str) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] { lcs[i + 1][j + 1] + 1 } else { lcs[i + 1][j].max(lcs[i][j + 1]) };
        }
    }
    let (mut i, mut j, mut out) = (0, 0, String::new());
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            out += &format!("   {}\n", a[i]);
            i += 1;
            j += 1;
        } else if j < b.len() && (i == a.len() || lcs[i][j + 1] >= lcs[i + 1][j]) {
            out += &format!("  +{}\n", b[j]);
            j += 1;
        } else {
            out += &format!("  -{}\n", a[i]);
            i += 1;
        }
    }
    if expected.ends_with('\n') != actual.ends_with('\n') {
        out += "  (the final newline differs)\n";
    }
    out
}
