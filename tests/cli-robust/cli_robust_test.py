#!/usr/bin/env python3
"""velkan-expand on input that is not Rust source, and on very deep and very
long input, through every macro and the file scan.

    python3 tests/cli-robust/cli_robust_test.py build/velkan-expand
    python3 tests/cli-robust/cli_robust_test.py qemu-s390x-static -L /usr/s390x-linux-gnu build/velkan-expand

The arguments are the command that runs velkan-expand: the program, after an
emulator when it is built for another machine.

Every run must end with status 0, 1 or 2 and no sanitizer report. Input that
cannot be read or lexed ends with status 2 and one line of error on stderr
naming the problem.
"""
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import cli_run  # noqa: E402
from cli_run import check, write  # noqa: E402

DEEP = 10000
ROWS = cli_run.macros()
MACROS = [name for name, _ in ROWS]
ATTRIBUTES = [name for name, attribute in ROWS if attribute]
SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer")


def run(args, stdin=b""):
    return cli_run.run_text(args, stdin, timeout=300)


def run_checked(name, args, stdin=b""):
    code, out, err = run(args, stdin)
    check(name, code in (0, 1, 2), f"status {code} (a signal is negative), stderr {err[-400:]!r}")
    check(name, not any(mark in err for mark in SANITIZER_MARKS), err[-2000:])
    return code, out, err


def expect_bad_input(name, args, stdin=b"", mentions=None):
    code, out, err = run_checked(name, args, stdin)
    check(name, code == 2, f"status {code}, stderr {err[-300:]!r}")
    check(name, out == "", f"output on bad input: {out[:200]!r}")
    first = err.split("\n", 1)[0]
    check(name, first.startswith(("error: ", "velkan-expand: ")) and len(first) < 200, f"stderr {err[:300]!r}")
    if mentions:
        check(name, mentions in err, f"{mentions!r} not in {err[:300]!r}")


def unreadable(tmp):
    good = write(tmp, "good.rs", "fn f() {}")
    expect_bad_input("missing file", [os.path.join(tmp, "missing.rs")], mentions="missing.rs")
    expect_bad_input("path through a file", [os.path.join(good, "x.rs")], mentions="x.rs")
    # Refused by a check of the file's type, whatever reading one would give
    # with the C++ library at hand; opening a FIFO would block.
    expect_bad_input("directory", [tmp], mentions="is a directory")
    expect_bad_input("directory with a macro", ["--macro", "main", tmp], mentions="is a directory")
    if not cli_run.WINDOWS:
        fifo = os.path.join(tmp, "fifo.rs")
        os.mkfifo(fifo)
        expect_bad_input("FIFO", [fifo], mentions="not a regular file")
    link = os.path.join(tmp, "dangling.rs")
    os.symlink(os.path.join(tmp, "nowhere"), link)
    expect_bad_input("dangling symbolic link", [link], mentions="dangling.rs")
    if os.geteuid() != 0:  # root reads a file whatever its mode
        locked = write(tmp, "locked.rs", "fn f() {}")
        os.chmod(locked, 0)
        expect_bad_input("file without read permission", [locked], mentions="locked.rs")


INVALID_UTF8 = {
    "lone continuation byte": b"fn f() {} \x80",
    "overlong slash": b"fn f() { \xc0\xaf }",
    "surrogate": b"let s = \"\xed\xa0\x80\";",
    "beyond U+10FFFF": b"// \xf4\x90\x80\x80\nfn f() {}",
    "truncated at the end": b"fn f() {} \xe2\x82",
    "latin-1 in an identifier": b"fn caf\xe9() {}",
    "in a block comment": b"/* \xff */ fn f() {}",
    "in a raw string": b"r#\"\xfe\"#",
}

BINARY = {
    "NUL between tokens": b"fn\x00f() {}",
    "NUL in a string": b"let s = \"a\x00b\";",
    "NUL first": b"\x00",
    "control characters": b"fn f() { \x01\x02\x1b }",
    "an ELF header": b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)),
}

UNBALANCED = {
    "unclosed": "fn f() {",
    "unopened": "fn f() }",
    "mismatched": "fn f() { (] }",
    "deeply unclosed": "(" * DEEP,
    "deeply unopened": ")" * DEEP,
    "mismatched at depth": "(" * DEEP + "]" + ")" * DEEP,
    "unterminated string": "let s = \"open",
    "unterminated block comment": "/* /* */",
    "unterminated raw string": "r##\"x\"#",
}


def not_rust_source(tmp):
    for table in (INVALID_UTF8, BINARY, UNBALANCED):
        for what, data in table.items():
            path = write(tmp, "bad.rs", data)
            expect_bad_input(f"{what} (file)", [path])
            expect_bad_input(f"{what} (stdin)", ["-"], stdin=data if isinstance(data, bytes) else data.encode())
            expect_bad_input(f"{what} (with --macro)", ["--macro", "select_priv_clean_pattern", path])
            # A Windows command line is UTF-16: it holds no NUL and no byte that is not UTF-8.
            if isinstance(data, str) or (b"\x00" not in data and not (cli_run.WINDOWS and table is INVALID_UTF8)):
                arguments = data if isinstance(data, str) else os.fsdecode(data)
                expect_bad_input(f"{what} (in --args)", ["--macro", "main", "--args", arguments, write(tmp, "ok.rs", "async fn main() {}")])


def empty(tmp):
    # Nothing to expand is not an error for the file scan; with --macro, the
    # macro gives its own answer to an empty invocation.
    for what, data in {"empty": b"", "blank": b" \n\t\n", "byte-order mark only": b"\xef\xbb\xbf",
                       "comment only": b"// nothing\n/* here */"}.items():
        code, out, err = run_checked(f"{what} file", [write(tmp, "empty.rs", data)])
        check(f"{what} file", code == 0 and out.strip() == "", f"{code} {out!r} {err!r}")
        code, out, err = run_checked(f"{what} stdin", ["-"], stdin=data)
        check(f"{what} stdin", code == 0 and out.strip() == "", f"{code} {out!r} {err!r}")
    path = write(tmp, "empty.rs", b"")
    code, out, err = run_checked("empty output enum input", ["--macro", "select_priv_declare_output_enum", path])
    check("empty output enum input", code == 1 and "unexpected macro input" in err, f"{code} {err!r}")
    code, out, err = run_checked("empty pattern", ["--macro", "select_priv_clean_pattern", path])
    check("empty pattern", code == 0 and out.strip() == "", f"{code} {out!r} {err!r}")
    for name in ATTRIBUTES:
        code, out, err = run_checked(f"empty item for {name}", ["--macro", name, path])
        check(f"empty item for {name}", code == 1 and err.startswith("error: "), f"{code} {err!r}")


def deep_and_long(tmp):
    deep_parens = "(" * DEEP + "x" + ")" * DEEP
    inputs = {
        "deep group": deep_parens,
        "deep braces": "{" * DEEP + "}" * DEEP,
        "deep body": "async fn main() { " + deep_parens + " }",
        "deep parameter type": "async fn main(x: " + deep_parens + ") {}",
        "deep attribute": "#[doc = " + deep_parens + "] async fn main() {}",
        "reference chain": "&" * DEEP + "mut x",
        "long body": "async fn main() { " + "x; " * 500000 + "}",
        "long pattern": "(" + "ref a, " * 33334 + ")",
    }
    for what, text in inputs.items():
        path = write(tmp, "deep.rs", text)
        for name in MACROS:
            run_checked(f"{what} through {name}", ["--macro", name, path])
            if name in ATTRIBUTES:
                run_checked(f"{what} as arguments of {name}", ["--macro", name, "--args", deep_parens, path])
    # The file scan over invocations standing deep inside an item.
    scan = "fn f() { " + "[" * DEEP + "velkan::select_priv_clean_pattern!(ref x)" + "]" * DEEP + " }\n"
    code, out, err = run_checked("scan of a deep file", [write(tmp, "scan.rs", scan)])
    check("scan of a deep file", code == 0 and out.count("[") == DEEP, f"{code} {err[:300]!r}")


with tempfile.TemporaryDirectory() as tmp:
    for test in (unreadable, not_rust_source, empty, deep_and_long):
        test(tmp)

cli_run.finish()
