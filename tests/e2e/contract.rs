//! What a runtime must provide, as the crate documentation writes it, held
//! against the expansions: the table on the documentation page lists exactly
//! the public items of the minimal runtime (`tests/runtime/minimal`), and
//! every case that names nothing beyond them runs against that runtime too,
//! as `minimal/<case>`, with the same expectations. An expansion that needs
//! an item the table does not name then fails there.
//!
//! Beside that, the local flavor built by cargo with the cfg declared as the
//! documentation says, and the license text in the package.

use super::{json, Case, Harness, Mode};
use std::collections::BTreeSet;
use std::fmt;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};

const DOCS: &str = "bridge/lib.rs";
const MINIMAL: &str = "tests/runtime/minimal/src/lib.rs";
const TABLE_HEADING: &str = "//! # What a runtime provides";
const LOCAL_MESSAGE: &str = "The local runtime flavor is only available when `velkan_unstable` is set.";

/// A case that checks something of its own instead of compiling a program.
#[derive(Clone, Copy)]
pub(super) struct Check(pub(super) CheckFn);

type CheckFn = fn(&Harness) -> Result<(), String>;

// Written out: rustc 1.63 derives no `Debug` for a function pointer that
// takes a reference.
impl fmt::Debug for Check {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.write_str("Check")
    }
}

/// The cargo package and the library target of the runtime the cases build
/// against.
pub(super) fn runtime_package(minimal: bool) -> (&'static str, &'static str) {
    if minimal {
        ("velkan-minimal", "velkan_minimal")
    } else {
        ("velkan", "velkan")
    }
}

/// The checks of this file, and a copy of each case of `cases` that can
/// build against the minimal runtime.
pub(super) fn cases(root: &Path, cases: &[Case]) -> Vec<Case> {
    let mut out = Vec::new();
    let checks: [(&str, CheckFn); 3] = [
        ("contract/documented_items", documented_items),
        ("contract/license_packaged", license_packaged),
        ("contract/local_flavor_cargo", local_flavor_cargo),
    ];
    for (name, check) in checks {
        let mut case = Case::new(name.into(), root.join(DOCS));
        case.mode = Mode::Build;
        case.check = Some(Check(check));
        out.push(case);
    }
    let items = match documented(root) {
        Ok(items) => items,
        // The `documented_items` check reports it.
        Err(_) => return out,
    };
    for case in cases {
        if case.generated.is_some() || !case.features.iter().all(|f| f == "rt" || f == "rt-multi-thread") {
            continue;
        }
        let source = fs::read_to_string(&case.path).unwrap_or_default();
        if names_only(&source, &case.extern_name, &items) {
            let mut copy = case.clone();
            copy.name = format!("minimal/{}", case.name);
            copy.minimal = true;
            out.push(copy);
        }
    }
    out
}

/// A file of the checkout, with `\n` line ends whatever the checkout has.
fn read(root: &Path, file: &str) -> Result<String, String> {
    let text = fs::read_to_string(root.join(file)).map_err(|e| format!("{file}: {e}"))?;
    Ok(text.replace("\r\n", "\n"))
}

/// The paths in the first column of the documentation's table of what a
/// runtime provides, such as `runtime::Builder::build`.
fn documented(root: &Path) -> Result<BTreeSet<String>, String> {
    let text = read(root, DOCS)?;
    let section = text.split(TABLE_HEADING).nth(1).ok_or(format!("{DOCS} lacks `{TABLE_HEADING}`"))?;
    let mut items = BTreeSet::new();
    for line in section.lines().skip(1).take_while(|l| l.starts_with("//!")).filter(|l| l.starts_with("//! | `")) {
        let first = line.split('|').nth(1).unwrap_or_default();
        items.extend(first.split('`').skip(1).step_by(2).map(String::from));
    }
    if items.is_empty() {
        return Err(format!("no table under `{TABLE_HEADING}` in {DOCS}"));
    }
    Ok(items)
}

/// The public names of the minimal runtime as paths from its root, read
/// from its source: `pub use` lists, exported `macro_rules!`, and the modules,
/// types, enum variants and methods under `pub mod` and `impl` blocks, whose
/// ends are found by rustfmt's indentation.
fn minimal_items(root: &Path) -> Result<BTreeSet<String>, String> {
    let text = read(root, MINIMAL)?;
    let mut items = BTreeSet::new();
    // (indentation, path segment, whether it is an enum's body)
    let mut scopes: Vec<(usize, String, bool)> = Vec::new();
    let mut exported_macro = false;
    for line in text.lines() {
        let indent = line.len() - line.trim_start().len();
        let code = line.trim();
        if code == "}" && scopes.last().map_or(false, |s| s.0 == indent) {
            scopes.pop();
            continue;
        }
        let prefix: Vec<&str> = scopes.iter().map(|s| s.1.as_str()).collect();
        let path = |name: &str| prefix.iter().copied().chain([name]).collect::<Vec<_>>().join("::");
        let word_after = |keyword: &str| {
            code.strip_prefix(keyword).map(|rest| {
                rest.split(|c: char| !(c.is_alphanumeric() || c == '_')).next().unwrap_or_default().to_string()
            })
        };
        if let Some(list) = code.strip_prefix("pub use velkan_macros::{") {
            for name in list.trim_end_matches("};").split(',') {
                items.insert(name.split(" as ").last().unwrap_or_default().trim().to_string());
            }
        } else if code == "#[macro_export]" {
            exported_macro = true;
        } else if let Some(name) = word_after("macro_rules! ") {
            if exported_macro {
                items.insert(name);
            }
            exported_macro = false;
        } else if let Some(name) = word_after("pub mod ") {
            items.insert(path(&name));
            scopes.push((indent, name, false));
        } else if let Some(name) = word_after("impl ") {
            scopes.push((indent, name, false));
        } else if let Some(name) = word_after("pub struct ") {
            items.insert(path(&name));
        } else if let Some(name) = word_after("pub enum ") {
            items.insert(path(&name));
            scopes.push((indent, name, true));
        } else if let Some(name) = word_after("pub fn ") {
            items.insert(path(&name));
        } else if scopes.last().map_or(false, |s| s.2) {
            if let Some(variant) = code.strip_suffix(',') {
                items.insert(path(variant));
            }
        }
    }
    Ok(items)
}

/// Whether every path `source` names under the runtime (`NAME::…`, NAME the
/// runtime's name in the case) is a documented item, or leads to one. A
/// `use` list or an included file is not looked into, so it never counts.
fn names_only(source: &str, runtime: &str, items: &BTreeSet<String>) -> bool {
    if source.contains("include!") {
        return false;
    }
    let is_name = |c: char| c.is_alphanumeric() || c == '_';
    let needle = format!("{runtime}::");
    let mut rest = source;
    while let Some(at) = rest.find(&needle) {
        let before = rest[..at].chars().next_back();
        rest = &rest[at + needle.len()..];
        if before.map_or(false, |c| is_name(c) || c == ':' || c == '$') {
            continue;
        }
        let mut end = 0;
        while end < rest.len() {
            let word = rest[end..].find(|c: char| !is_name(c)).map_or(rest.len(), |n| end + n);
            if word == end {
                break;
            }
            end = word;
            if rest[end..].starts_with("::") && rest[end + 2..].starts_with(is_name) {
                end += 2;
            } else {
                break;
            }
        }
        let path = &rest[..end];
        if path.is_empty() || !items.iter().any(|item| item == path || item.starts_with(&format!("{path}::"))) {
            return false;
        }
    }
    true
}

/// The code block under `## Features` on the documentation page: the
/// re-exports a runtime writes.
fn documented_reexports(root: &Path) -> Result<String, String> {
    let text = read(root, DOCS)?;
    let block = text
        .split("//! ## Features\n")
        .nth(1)
        .and_then(|rest| rest.split("//! ```ignore\n").nth(1))
        .and_then(|rest| rest.split("//! ```\n").next())
        .ok_or(format!("no code block under `## Features` in {DOCS}"))?;
    Ok(block.lines().map(|l| format!("{}\n", l.trim_start_matches("//!").trim_start_matches(' '))).collect())
}

fn documented_items(harness: &Harness) -> Result<(), String> {
    let reexports = documented_reexports(&harness.root)?;
    let source = read(&harness.root, MINIMAL)?;
    if !source.contains(&reexports) {
        return Err(format!("{MINIMAL} does not re-export as the documentation shows:\n{reexports}"));
    }
    let documented = documented(&harness.root)?;
    let provided = minimal_items(&harness.root)?;
    if documented == provided {
        return Ok(());
    }
    let only = |a: &BTreeSet<String>, b: &BTreeSet<String>| a.difference(b).cloned().collect::<Vec<_>>();
    Err(format!(
        "the table in {DOCS} and {MINIMAL} disagree\nonly documented: {:?}\nonly in the minimal runtime: {:?}\n",
        only(&documented, &provided),
        only(&provided, &documented)
    ))
}

fn cargo() -> String {
    std::env::var("CARGO").unwrap_or_else(|_| "cargo".into())
}

fn output_of(command: &mut Command) -> Result<Output, String> {
    command.output().map_err(|e| format!("cannot run {command:?}: {e}"))
}

fn license_packaged(harness: &Harness) -> Result<(), String> {
    let output = output_of(Command::new(cargo()).current_dir(&harness.root).args([
        "package",
        "--list",
        "--offline",
        "--allow-dirty",
        "-p",
        "velkan-macros",
    ]))?;
    let listed = String::from_utf8_lossy(&output.stdout);
    if listed.lines().any(|l| l == "LICENSE") {
        Ok(())
    } else {
        Err(format!("the package carries no LICENSE:\n{listed}{}", String::from_utf8_lossy(&output.stderr)))
    }
}

/// Cargo's minor version, such as 95 for 1.95.0.
fn cargo_minor() -> Result<u32, String> {
    let output = output_of(Command::new(cargo()).arg("--version"))?;
    let text = String::from_utf8_lossy(&output.stdout);
    text.split_whitespace()
        .nth(1)
        .and_then(|v| v.split('.').nth(1))
        .and_then(|m| m.parse().ok())
        .ok_or(format!("cannot read cargo's version from `{}`", text.trim()))
}

/// A program on the local flavor, built by cargo as a user builds it, with
/// the cfg declared as the documentation of the flavor says: with the cfg no
/// warning, without it the expansion's one error. Cargo before 1.74 reads no
/// `[lints]` and rustc before 1.80 checks no cfg names, so there the table is
/// left out, and the check that the undeclared cfg warns needs 1.80.
fn local_flavor_cargo(harness: &Harness) -> Result<(), String> {
    let minor = cargo_minor()?;
    let dir = harness.out_dir.join("contract-local-flavor");
    let declared = dir.join("declared");
    let undeclared = dir.join("undeclared");
    let lints = "[lints.rust]\nunexpected_cfgs = { level = \"warn\", check-cfg = ['cfg(velkan_unstable)'] }\n";
    write_program(harness, &declared, if minor >= 74 { lints } else { "" })?;
    write_program(harness, &undeclared, "")?;
    // A target directory of its own: the crates are dependencies here, not
    // workspace members, and are built as such.
    let target = dir.join("target");

    let with_cfg = cargo_build(&declared, &target, true)?;
    if !with_cfg.success || !with_cfg.diagnostics.is_empty() {
        return Err(format!("with the cfg declared and set, cargo reported:\n{}", with_cfg.text));
    }
    let without_cfg = cargo_build(&declared, &target, false)?;
    let errors: Vec<&(String, String)> =
        without_cfg.diagnostics.iter().filter(|(_, m)| !m.starts_with("aborting")).collect();
    if without_cfg.success || errors.len() != 1 || errors[0] != &("error".to_string(), LOCAL_MESSAGE.to_string()) {
        return Err(format!("without the cfg, expected the one error `{LOCAL_MESSAGE}`:\n{}", without_cfg.text));
    }
    if minor >= 80 {
        let undeclared_cfg = cargo_build(&undeclared, &target, true)?;
        let warned = undeclared_cfg.diagnostics.iter().any(|(level, message)| {
            level == "warning" && message.contains("unexpected `cfg` condition name: `velkan_unstable`")
        });
        if !undeclared_cfg.success || !warned {
            return Err(format!(
                "with the cfg set but not declared, expected rustc's warning:\n{}",
                undeclared_cfg.text
            ));
        }
    }
    Ok(())
}

fn write_program(harness: &Harness, dir: &Path, lints: &str) -> Result<(), String> {
    let (package, _) = runtime_package(true);
    let runtime = harness.root.join("tests/runtime/minimal");
    let manifest = format!(
        "[package]\nname = \"local-flavor\"\nversion = \"0.1.0\"\nedition = \"2021\"\n\n\
         [dependencies]\nvelkan = {{ package = \"{package}\", path = {:?}, features = [\"rt\"] }}\n\n\
         {lints}\n[workspace]\n",
        runtime.to_string_lossy()
    );
    let program = "#[velkan::main(flavor = \"local\")]\nasync fn main() {\n    println!(\"local\");\n}\n";
    let write = |path: PathBuf, text: &str| fs::write(&path, text).map_err(|e| format!("{}: {e}", path.display()));
    fs::create_dir_all(dir.join("src")).map_err(|e| format!("{}: {e}", dir.display()))?;
    // Written afresh by whichever cargo runs the tests: an older one cannot
    // read a newer one's lock file.
    let _ = fs::remove_file(dir.join("Cargo.lock"));
    write(dir.join("Cargo.toml"), &manifest)?;
    write(dir.join("src/main.rs"), program)
}

struct CargoBuild {
    success: bool,
    /// (level, message) of each of rustc's diagnostics.
    diagnostics: Vec<(String, String)>,
    /// What cargo and rustc printed, for the report.
    text: String,
}

/// `cargo rustc` hands `--cfg` to the program alone, so the dependencies
/// are built once for all three builds.
fn cargo_build(dir: &Path, target: &Path, cfg: bool) -> Result<CargoBuild, String> {
    let mut command = Command::new(cargo());
    command.current_dir(dir).args(["rustc", "--offline", "--message-format=json", "--target-dir"]).arg(target).args([
        "--manifest-path",
        "Cargo.toml",
        "--bin",
        "local-flavor",
    ]);
    if cfg {
        command.args(["--", "--cfg", "velkan_unstable"]);
    }
    let output = output_of(&mut command)?;
    let mut diagnostics = Vec::new();
    let mut text = String::from_utf8_lossy(&output.stderr).into_owned();
    for line in String::from_utf8_lossy(&output.stdout).lines() {
        let message = match json::parse(line) {
            Ok(message) => message,
            Err(_) => continue,
        };
        if message.get("reason").as_str() == Some("compiler-message") {
            let diagnostic = message.get("message");
            text += diagnostic.get("rendered").as_str().unwrap_or_default();
            diagnostics.push((
                diagnostic.get("level").as_str().unwrap_or_default().to_string(),
                diagnostic.get("message").as_str().unwrap_or_default().to_string(),
            ));
        }
    }
    Ok(CargoBuild { success: output.status.success(), diagnostics, text })
}
