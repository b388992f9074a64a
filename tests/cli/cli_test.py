#!/usr/bin/env python3
"""Runs velkan-expand on small inputs and checks its output, its messages and
its exit status.

    python3 tests/cli/cli_test.py build/velkan-expand
    python3 tests/cli/cli_test.py qemu-s390x-static -L /usr/s390x-linux-gnu build/velkan-expand

The arguments are the command that runs velkan-expand: the program, after an
emulator when it is built for another machine.
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import cli_run  # noqa: E402
from cli_run import check, write  # noqa: E402

MAIN_FAIL = "The #[velkan::main] macro requires rt or rt-multi-thread."
TEST_FAIL = "The #[velkan::test] macro requires rt or rt-multi-thread."


def run(*args, stdin=b""):
    return cli_run.run_text(args, stdin)


def pos(file, line, column):
    return {"file": file, "line": line, "column": column}


def failing_variants(tmp):
    # Exactly one error at the call site, whatever the arguments and item.
    items = ["async fn main() {}", "fn f(x: u8) -> u8 { x }", "struct S;", "", "garbage ( ] ) [", "1 2 3"]
    argument_texts = [None, "", "flavor = \"current_thread\"", "worker_threads = 0, x", "#!$ ,,"]
    for name, message in (("main_fail", MAIN_FAIL), ("test_fail", TEST_FAIL)):
        for item in items:
            for arguments in argument_texts:
                case = f"{name} item={item!r} args={arguments!r}"
                path = write(tmp, "item.rs", item)
                extra = [] if arguments is None else ["--args", arguments]
                code, out, err = run("--macro", name, *extra, "--json", path)
                if "does not lex" in err:
                    check(case, code == 2, f"lex failure should exit 2, got {code}")
                    continue
                check(case, code == 1, f"exit {code}, stderr {err}")
                result = json.loads(out)
                check(case, result["errors"] == [{"message": message, "start": None, "end": None}], out)
                check(case, result["aborted"] is None, out)
                check(case, result["output"] == f'::core::compile_error!{{ "{message}" }}', result["output"])
        # On stderr the call site is the whole input, from its first line on.
        path = write(tmp, "item.rs", "async fn main()\n{}")
        code, out, err = run("--macro", name, path)
        check(f"{name} plain", code == 1 and out == f'::core::compile_error!{{ "{message}" }}\n', out)
        check(f"{name} plain stderr", err == f"error: {message}\n --> {path}:1:1\n  |\n1 | async fn main()\n"
              f"  | {'^' * 15}\n\n", err)


def scan_mode(tmp):
    source = (
        "use std::io;\n"
        "mod tests {\n"
        "    #[velkan::test_fail(flavor = \"x\")]\n"
        "    #[inline]\n"
        "    pub async fn t() { velkan::select_priv_clean_pattern!(ref x); }\n"
        "    fn other() { x::main_fail!(); velkan::main_fail!(y); }\n"
        "}\n"
        "#[velkan_macros::main_fail] fn main() {}\n"
        "#[cfg(test)] fn kept() {}\n"
    )
    path = write(tmp, "scan.rs", source)
    code, out, err = run("--json", path)
    check("scan exit", code == 1, f"{code} {err}")
    result = json.loads(out)
    check("scan errors", result["errors"] == [
        {"message": TEST_FAIL, "start": pos(path, 3, 5), "end": pos(path, 3, 39)},
        {"message": MAIN_FAIL, "start": pos(path, 8, 1), "end": pos(path, 8, 28)},
    ], json.dumps(result["errors"]))
    output = result["output"]
    # The items of the failing variants are gone; everything else stays.
    for kept in ("use std::io;", "x::main_fail!();", "velkan::main_fail!(y);", "#[cfg(test)]", "fn kept() {}"):
        check(f"scan keeps {kept}", kept in output, output)
    for gone in ("async fn t", "select_priv_clean_pattern", "fn main"):
        check(f"scan drops {gone}", gone not in output, output)

    # The item runs to its body: brace groups in generics, after `=` and
    # after a macro's `!` come before it.
    items = {
        "const default": "async fn f<const B: bool = { true }>() -> u8 { body() }",
        "const argument": "async fn f() -> Foo<{ 3 }> where [u8; { 1 }]: Sized, F: Fn() -> Bar<{ 2 }> { body() }",
        "type macro": "async fn f() -> m!{} { body() }",
        "never type": "async fn f() -> ! { body() }",
        "never type after a closure type": "async fn f() -> impl Fn() -> ! { body() }",
        "initializer": "static S: u8 = { body() };",
    }
    for name, item in items.items():
        code, out, err = run("--json", write(tmp, "item_end.rs", f"#[velkan::main_fail]\n{item}\nfn kept() {{}}\n"))
        result = json.loads(out)
        check(f"scan item end: {name}", code == 1 and len(result["errors"]) == 1 and "body" not in result["output"]
              and result["output"].endswith("fn kept() {}"), out)

    # A macro definition is not expanded: what it holds is expanded where it is used.
    definition = "macro_rules! m {\n    () => { velkan::main_fail!(); #[velkan::main_fail] fn f() {} };\n}"
    code, out, err = run("--json", write(tmp, "definition.rs", definition))
    result = json.loads(out)
    check("scan skips macro_rules", code == 0 and result["errors"] == [] and "main_fail" in result["output"], out)

    # Only a path that starts with `velkan` or `velkan_macros` names a macro of ours.
    paths = {
        "m::velkan::select_priv_clean_pattern!(ref a)": None,
        "crate::velkan::select_priv_clean_pattern!(ref a)": None,
        "<T>::velkan::select_priv_clean_pattern!(ref a)": None,
        "r#m::velkan_macros::select_priv_clean_pattern!(ref a)": None,
        "let ::velkan::select_priv_clean_pattern!(ref a)": "let a",
        "(::velkan_macros::select_priv_clean_pattern!(ref a))": "(a)",
        "&velkan::select_priv_clean_pattern!(ref a)": "&a",
    }
    for text, expanded in paths.items():
        code, out, err = run("-", stdin=text.encode())
        check(f"scan path {text}", code == 0 and out == (expanded or text) + "\n", f"{code} {out!r} {err!r}")

    # The `;` after `m!(…)` and `m![…]` goes with an expansion that ends in an
    # item; after a pattern or an expression it stays.
    semicolons = {
        "mod m { velkan::select_priv_declare_output_enum!(()); }":
            "mod m {\n    pub(super) enum Out< > { Disabled, }\n    pub(super) type Mask = u8;\n}",
        "velkan::select_priv_declare_output_enum![()]; struct S;":
            "pub(super) enum Out< > { Disabled, }\npub(super) type Mask = u8;\nstruct S;",
        "fn f() { velkan::select_priv_clean_pattern!(ref y); }": "fn f() {\n    y;\n}",
    }
    for text, expanded in semicolons.items():
        code, out, err = run("-", stdin=text.encode())
        check(f"scan semicolon {text}", code == 0 and out == expanded + "\n", f"{code} {out!r} {err!r}")
    code, out, err = run("-", stdin=b"struct S; velkan::select_priv_declare_output_enum!(a); struct T;")
    check("scan semicolon of an aborted invocation", code == 1 and out == "struct S;\nstruct T;\n", f"{code} {out!r} {err!r}")

    code, out, err = run(path)
    check("scan plain stderr", f"error: {TEST_FAIL}\n --> {path}:3:5\n" in err, err)
    check("scan plain underline", "  |     " + "^" * 34 + "\n" in err, err)

    # Standard input is `<stdin>`; a file without invocations comes back whole.
    code, out, err = run("--json", "-", stdin=b"#[velkan::main_fail]\nfn f() {}")
    check("stdin", json.loads(out)["errors"][0]["start"] == pos("<stdin>", 1, 1), out)
    code, out, err = run("-", stdin=b"fn f() -> u8 { 1 }")
    check("no invocations", code == 0 and out == "fn f() -> u8 { 1 }\n" and err == "", f"{code} {out!r} {err!r}")


def compile_errors_in_output(tmp):
    # Errors already in the text are reported too, their messages decoded
    # and escaped for JSON.
    path = write(tmp, "errors.rs", 'fn f() { ::core::compile_error!{ "a \\"q\\" \\\\ \\n \\u{e9} tab\\t" } }')
    code, out, err = run("--json", path)
    result = json.loads(out)
    check("decoded message", code == 1 and result["errors"][0]["message"] == 'a "q" \\ \n é tab\t', out)
    # rustc reports the invocation up to its closing brace.
    check("error span", result["errors"][0]["start"] == pos(path, 1, 10) and result["errors"][0]["end"] == pos(path, 1, 64), out)


    # As rustc prints it: the arrow and the bars in a gutter as wide as the
    # line number.
    path = write(tmp, "line12.rs", "\n" * 11 + 'fn f() { ::core::compile_error!{ "boom" } }\n')
    code, out, err = run(path)
    check("gutter", code == 1 and err == f"error: boom\n  --> {path}:12:10\n   |\n"
          f"12 | fn f() {{ ::core::compile_error!{{ \"boom\" }} }}\n   |          {'^' * 32}\n\n", err)


def aborted(tmp):
    path = write(tmp, "bad.rs", "")
    code, out, err = run("--macro", "select_priv_declare_output_enum", "--json", path)
    result = json.loads(out)
    check("aborted json", code == 1 and result["aborted"] == "unexpected macro input" and result["output"] == "", out)
    code, out, err = run("--macro", "select_priv_declare_output_enum", path)
    check("aborted plain", code == 1 and out == "" and err == "error: unexpected macro input\n", f"{out!r} {err!r}")


def bad_input(tmp):
    good = write(tmp, "good.rs", "fn f() {}")
    cases = {
        "no file": [],
        "two files": [good, good],
        "unknown option": ["--frobnicate", good],
        "unknown macro": ["--macro", "nope", good],
        "missing macro name": ["--macro"],
        "args without macro": ["--args", "x", good],
        "args for function-like": ["--macro", "select_priv_clean_pattern", "--args", "x", good],
        "unreadable": [os.path.join(tmp, "missing.rs")],
        "invalid utf-8": [write(tmp, "latin1.rs", b"fn caf\xe9() {}")],
        "binary": [write(tmp, "binary.rs", b"fn f() {}\0\x01\x02")],
        "directory": [tmp],
    }
    for name, args in cases.items():
        code, out, err = run(*args)
        check(f"bad input: {name}", code == 2 and err.strip() != "", f"exit {code}, stderr {err!r}")

    lex_errors = {
        "fn f() {\n  let s = \"open;\n}": (2, 11, "unterminated double quote string"),
        "fn f() { (] }": (1, 11, "mismatched closing delimiter: `]`"),
        "fn f() {": (1, 8, "unclosed delimiter"),
        "a\n\n  \\": (3, 3, "unknown start of token: \\"),
        "x € y": (1, 3, "unknown start of token: \\u{20ac}"),
        "/* open": (1, 1, "unterminated block comment"),
    }
    for text, (line, column, message) in lex_errors.items():
        path = write(tmp, "lex.rs", text)
        code, out, err = run(path)
        check(f"lex error {message}", code == 2 and f"error: {message}\n --> {path}:{line}:{column}\n" in err, f"{code} {err!r}")
    code, out, err = run("--macro", "main_fail", "--args", "a \"open", good)
    check("lex error in args", code == 2 and "<args>:1:3" in err, err)


def bytes_and_names(tmp):
    # The input is read as bytes: a Ctrl-Z is one more character (here one
    # that does not lex), not the end of the input; CRLF lines are read as
    # they are, and no CR is added to what is written.
    code, out, err = run("--macro", "main", "-", stdin=b"async fn main() {}\x1a garbage ( ]")
    check("Ctrl-Z in stdin", code == 2 and out == "" and err.startswith(
        "error: unknown start of token: \\u{1a}\n --> <stdin>:1:19\n  |\n1 | async fn main() {}\x1a garbage ( ]\n"),
        f"{code} {out!r} {err!r}")
    path = write(tmp, "ctrl-z.rs", b"fn f() {}\x1a")
    code, out, err = run("--json", path)
    check("Ctrl-Z in a file", code == 2 and out == "" and f" --> {path}:1:10\n" in err, f"{code} {out!r} {err!r}")
    code, out, err = run("-", stdin=b"fn f() {}\r\n#[velkan::main_fail]\r\nfn g() {}\r\n")
    check("CRLF", code == 1 and out == f'fn f() {{}}\n::core::compile_error!{{ "{MAIN_FAIL}" }}\n' and
          err == f"error: {MAIN_FAIL}\n --> <stdin>:2:1\n  |\n2 | #[velkan::main_fail]\n  | {'^' * 20}\n\n",
          f"{code} {out!r} {err!r}")

    # File names and arguments beyond ASCII, in messages and in JSON as the
    # UTF-8 they were given in.
    os.makedirs(os.path.join(tmp, "in dir"), exist_ok=True)
    for name in ("文件.rs", "é.rs", "in dir/ünï cödé.rs", "🦀.rs"):
        path = write(tmp, name, "#[velkan::main_fail]\nfn main() {}\n")
        code, out, err = run("--json", path)
        check(f"file name {name} in JSON", code == 1 and json.loads(out)["errors"] == [
            {"message": MAIN_FAIL, "start": pos(path, 1, 1), "end": pos(path, 1, 21)}], f"{code} {out!r} {err!r}")
        code, out, err = run(path)
        check(f"file name {name} in messages", code == 1 and f"error: {MAIN_FAIL}\n --> {path}:1:1\n" in err,
              f"{code} {err!r}")
    missing = os.path.join(tmp, "缺.rs")
    code, out, err = run(missing)
    check("missing file name", code == 2 and err == f"velkan-expand: cannot read {missing}\n", f"{code} {err!r}")
    item = write(tmp, "entry.rs", "async fn main() {}")
    code, out, err = run("--macro", "main", "--args", 'flavor = "cürrent_thread"', "--json", item)
    message = "No such runtime flavor `cürrent_thread`. The runtime flavors are `current_thread`, `local`, and `multi_thread`."
    check("arguments beyond ASCII", code == 1 and json.loads(out)["errors"] == [
        {"message": message, "start": pos("<args>", 1, 10), "end": pos("<args>", 1, 26)}], f"{code} {out!r} {err!r}")
    code, out, err = run("--macro", "main", "--args", 'crate = "välkan"', item)
    check("crate name beyond ASCII", code == 0 and "return välkan::runtime::Builder::new_multi_thread()" in out,
          f"{code} {out!r} {err!r}")


def deep_nesting(tmp):
    depth = 10000
    path = write(tmp, "deep.rs", "fn f() { " + "(" * depth + "velkan::main_fail!()" + ")" * depth + " }")
    code, out, err = run(path)
    check("deep nesting", code == 0 and out.count("(") == depth + 2, f"{code} {err[:200]}")


def entry_attributes(tmp):
    # `main` and `test` show the same expansions and errors as under rustc.
    item = write(tmp, "entry.rs", "async fn main() { run().await; }")
    code, out, err = run("--macro", "main", "--args", 'flavor = "current_thread"', item)
    check("main expansion", code == 0 and err == "" and out.startswith("fn main() {\n    let body = async {\n"), out)
    check("main runner", "return velkan::runtime::Builder::new_current_thread().enable_all().build()"
          '.expect("Failed building the Runtime").block_on(body);' in out, out)

    code, out, err = run("--macro", "test", "--args", "worker_threads = 0", "--json", item)
    result = json.loads(out)
    check("test error", code == 1 and result["errors"] == [
        {"message": "`worker_threads` may not be 0.", "start": pos("<args>", 1, 18), "end": pos("<args>", 1, 19)}], out)
    check("test fallback", result["output"].startswith("#[::core::prelude::v1::test]\nfn main() {") and
          "new_current_thread()" in result["output"], result["output"])

    code, out, err = run("--macro", "main_rt", "--json", item)
    result = json.loads(out)
    check("main_rt default flavor", code == 1 and result["errors"] == [{
        "message": "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.",
        "start": None, "end": None}], out)

    code, out, err = run("--macro", "main", "--json", write(tmp, "struct.rs", "struct S;"))
    result = json.loads(out)
    check("not a function", code == 1 and result["output"].startswith("struct S;") and
          [e["message"] for e in result["errors"]] == ["expected `fn`, found keyword `struct`"], out)

    source = "#[velkan::main(worker_threads = 2)]\nasync fn main() {}\n#[velkan::test]\n#[test]\nasync fn t() {}\n"
    path = write(tmp, "scan_entry.rs", source)
    code, out, err = run("--json", path)
    result = json.loads(out)
    check("scan main", "new_multi_thread().worker_threads(2usize)" in result["output"], result["output"])
    check("scan second test attribute", code == 1 and result["errors"] == [{
        "message": "second test attribute is supplied, consider removing or changing the order of your test attributes",
        "start": pos(path, 4, 1), "end": pos(path, 4, 8)}], out)


def agrees_with_rustc(tmp):
    # Every error that scan mode finds in an end-to-end case that must fail
    # is one that rustc reports there, at the same line and column. Cases
    # built with other features or another crate name reach other rows.
    import glob
    import re
    cases = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "cases")
    seen = 0
    for path in sorted(glob.glob(os.path.join(cases, "**", "*.rs"), recursive=True)):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if not re.search(r"^//@ mode: fail$", text, re.M) or re.search(r"^//@ (features|extern):", text, re.M):
            continue
        # Where the case gives the end of the span too, that must agree.
        expected = {}
        for m in re.finditer(r"^//@ error: (\d+):(\d+)(?:-(\d+):(\d+))?: (.*)$", text, re.M):
            expected[(int(m[1]), int(m[2]), m[5])] = (int(m[3]), int(m[4])) if m[3] else None
        code, out, err = run("--json", path)
        check(f"rustc agreement {path}", code in (0, 1), err)
        if code not in (0, 1):
            continue
        for error in json.loads(out)["errors"]:
            start, end = error["start"], error["end"]
            key = start and (start["line"], start["column"], error["message"])
            found = key in expected and expected[key] in (None, end and (end["line"], end["column"]))
            check(f"rustc agreement {path}", found, json.dumps(error))
            seen += 1
    check("rustc agreement", seen >= 20, f"only {seen} errors compared")


with tempfile.TemporaryDirectory() as tmp:
    for test in (failing_variants, scan_mode, compile_errors_in_output, aborted, bad_input, bytes_and_names, deep_nesting,
                 entry_attributes, agrees_with_rustc):
        test(tmp)

cli_run.finish()
