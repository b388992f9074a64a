//! Deep and large input through rustc, generated at test time: 10,000 nested
//! groups in each place our macros read, a body of a million tokens and a
//! pattern of 100,000. rustc must never crash and must get either the right
//! expansion or a clear error.
//!
//! rustc's own parser overflows its 8 MiB stack on much shallower nesting
//! than 10,000 (rustc 1.95 on x86_64, found by bisection on plain code with no
//! macro: parenthesised expressions at 1,189 levels, nested blocks at 784,
//! array expressions at 1,039, parenthesised patterns at 2,420; types and
//! the token trees inside an attribute's or a macro's delimiters take 10,000
//! and more, though types in a signature slowly). Wherever rustc parses or
//! checks what passes through us, the cases stay below those depths, at the
//! `RUSTC_*` constants; wherever it does not (attribute arguments, the group
//! of `select_priv_declare_output_enum`, items the failing variants drop)
//! they go to 10,000.

use super::{Case, Mode};
use std::path::Path;

const DEEP: usize = 10_000;
/// Below rustc's own limits (see above), with room for what the expansion
/// wraps around the body.
const RUSTC_EXPR_DEPTH: usize = 900;
const RUSTC_BLOCK_DEPTH: usize = 600;
const RUSTC_PATTERN_DEPTH: usize = 1_800;
/// rustc checks a signature's nested types in time quadratic in their depth
/// (62 s at 10,000 levels, 0.6 s at 1,000, with no macro involved).
const RUSTC_SIGNATURE_DEPTH: usize = 1_000;

/// Where our parser's depth bound stops a deep type (at its 257th nested
/// parenthesis) and a deep expression (at its 129th): the column of the
/// error, counted from the first parenthesis.
const TYPE_BOUND: usize = 257;
const EXPR_BOUND: usize = 129;

fn nest(open: &str, close: &str, depth: usize, inner: &str) -> String {
    format!("{}{inner}{}", open.repeat(depth), close.repeat(depth))
}

fn case(root: &Path, name: &str, mode: Mode, source: String) -> Case {
    let mut case = Case::new(format!("deep/{name}"), root.join("tests/e2e/deep.rs"));
    case.mode = mode;
    case.generated = Some(source);
    case
}

fn failing(root: &Path, name: &str, source: String, errors: &[String]) -> Case {
    let mut case = case(root, name, Mode::Fail, source);
    case.errors = errors.to_vec();
    case
}

pub(super) fn cases(root: &Path) -> Vec<Case> {
    let mut cases = Vec::new();
    let deep_parens = |inner: &str| nest("(", ")", DEEP, inner);

    // Attribute arguments: rustc hands the deep group over unparsed; our
    // parser stops at its bound and reports it, the function is still
    // generated with the default configuration (so `main` exists).
    let prefix = "#[velkan::main(flavor = ";
    cases.push(failing(
        root,
        "arguments_value",
        format!("{prefix}{})]\nasync fn main() {{}}\n", deep_parens("\"current_thread\"")),
        &[format!("1:{}: nesting too deep", prefix.len() + EXPR_BOUND)],
    ));
    cases.push(failing(
        root,
        "arguments_group",
        format!("#[velkan::test({})]\nasync fn t() {{}}\nfn main() {{}}\n", deep_parens("")),
        &["1:16: expected identifier, found `(`".to_string()],
    ));

    // The signature: we stop at our bound, and the item comes back as it
    // was, with the error.
    let signature_parens = |inner: &str| nest("(", ")", RUSTC_SIGNATURE_DEPTH, inner);
    let prefix = "async fn f(x: ";
    cases.push(failing(
        root,
        "signature_parameter",
        format!("#[velkan::main]\n{prefix}{}) {{}}\nfn main() {{}}\n", signature_parens("u8")),
        &[format!("2:{}: nesting too deep", prefix.len() + TYPE_BOUND)],
    ));
    let prefix = "async fn f() -> ";
    cases.push(failing(
        root,
        "signature_return",
        format!("#[velkan::test]\n{prefix}{} {{ 1 }}\nfn main() {{}}\n", signature_parens("u8")),
        &[format!("2:{}: nesting too deep", prefix.len() + TYPE_BOUND)],
    ));

    // The failing variants drop an item however deep.
    let mut fail = failing(
        root,
        "failing_variant",
        format!("#[velkan::main]\nasync fn f(x: {}) {{}}\nfn main() {{}}\n", deep_parens("u8")),
        &["1:1: The #[velkan::main] macro requires rt or rt-multi-thread.".to_string()],
    );
    fail.features = Vec::new();
    cases.push(fail);

    // The body is carried through as tokens: deep to just below rustc's
    // limits, the program compiles and runs.
    let body = format!(
        "    let v = {};\n    let w = {};\n    println!(\"{{v}} {{w}}\");\n",
        nest("(", ")", RUSTC_EXPR_DEPTH, "1"),
        nest("{", "}", RUSTC_BLOCK_DEPTH, "2")
    );
    let lints = "#![allow(unused_parens, unused_braces)]\n";
    let mut main =
        case(root, "body_main", Mode::Run, format!("{lints}#[velkan::main]\nasync fn main() {{\n{body}}}\n"));
    main.stdout = Some("1 2\n".into());
    cases.push(main);
    let mut test =
        case(root, "body_test", Mode::Test, format!("{lints}#[velkan::test]\nasync fn deep() {{\n{body}}}\n"));
    test.test_result = Some("ok. 1 passed; 0 failed".into());
    test.flags = vec!["--check-cfg".into(), "cfg(test)".into()];
    cases.push(test);

    // A body of a million tokens.
    let elements = "1u8, ".repeat(500_000);
    let mut long = case(
        root,
        "body_million_tokens",
        Mode::Run,
        format!("#[velkan::main(flavor = \"current_thread\")]\nasync fn main() {{\n    let v = [{elements}];\n    println!(\"{{}}\", v.len());\n}}\n"),
    );
    long.stdout = Some("500000\n".into());
    cases.push(long);

    // Patterns: below our bound the cleaner removes `ref` / `mut` (the
    // binding is by value); deeper, up to rustc's limit, the pattern comes
    // back unchanged and still compiles.
    let shallow = 60;
    let pattern = nest("(", ",)", shallow, "ref x");
    let value = nest("(", ",)", shallow, "5u8");
    let deep_pattern = nest("(", ")", RUSTC_PATTERN_DEPTH, "mut y");
    let mut patterns = case(
        root,
        "patterns",
        Mode::Run,
        format!(
            "fn main() {{\n    let velkan::select_priv_clean_pattern!({pattern}) = {value};\n    let x: u8 = x;\n    \
             let velkan::select_priv_clean_pattern!({deep_pattern}) = 6u8;\n    y += 1;\n    println!(\"{{x}} {{y}}\");\n}}\n"
        ),
    );
    patterns.stdout = Some("5 7\n".into());
    patterns.allow_warnings = true; // rustc's lint on parentheses around a pattern
    cases.push(patterns);

    // A pattern of 100,000 tokens: 2,000 bindings and a macro invocation
    // holding the rest, which rustc expands to `_`.
    let bindings: String = (0..2_000).map(|i| format!("ref _a{i}, ")).collect();
    let filler = "t ".repeat(94_000);
    let mut large = case(
        root,
        "pattern_100k_tokens",
        Mode::Run,
        format!(
            "macro_rules! wild {{ ($($t:tt)*) => {{ _ }} }}\n\
             fn main() {{\n    let velkan::select_priv_clean_pattern!(([{bindings}], wild!({filler}), mut n)) = ([7u8; 2000], 0u8, 1u8);\n    \
             let last: u8 = _a1999;\n    let n: u8 = n + last;\n    println!(\"{{n}}\");\n}}\n"
        ),
    );
    large.stdout = Some("8\n".into());
    cases.push(large);

    // The group of `select_priv_declare_output_enum`: only the number of its
    // trees matters, however deep they nest; a million trees abort.
    let mut declare = case(
        root,
        "select_group",
        Mode::Run,
        format!(
            "mod inner {{\n    velkan::select_priv_declare_output_enum!((a {} c));\n}}\n\
             fn main() {{\n    let mask: inner::Mask = 0b111;\n    let out: inner::Out<(), u8, ()> = inner::Out::_1(mask);\n    \
             if let inner::Out::_1(m) = out {{ println!(\"{{m}}\"); }}\n}}\n",
            nest("[", "]", DEEP, "b")
        ),
    );
    declare.stdout = Some("7\n".into());
    declare.allow_warnings = true;
    cases.push(declare);
    let mut many = failing(
        root,
        "select_group_million_trees",
        format!(
            "mod inner {{\n    velkan::select_priv_declare_output_enum!(({}));\n}}\nfn main() {{}}\n",
            "b ".repeat(1_000_000)
        ),
        &["2:5: proc macro panicked".to_string()],
    );
    many.panic_contains = vec!["up to 64 branches supported".into()];
    cases.push(many);

    cases
}
