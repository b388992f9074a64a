"""The benchmark workloads: Rust sources for rustc, and the same invocations as
plain text records for the core benchmark.

Every workload comes in four variants that lead to the same kind of program:
  none      the code written out, no macro at all;
  identity  each invocation through a macro that returns its input;
  walk      each invocation through a macro that rebuilds every token;
  ours      each invocation through velkan-macros.

The attribute workloads give every variant the same annotated function. The
select support macros take input that is not code by itself (a pattern full of
binding modifiers, a row of branch placeholders), so there the three baselines
are given what ours expands to, and every variant compiles to one program.
"""

from dataclasses import dataclass, field

# Realistic branch patterns of a `select!` arm, as written by users, with what
# the pattern cleaner makes of them.
PATTERNS = [
    ("Some(ref x)", "Some(x)", "Option<String>"),
    ("(ref mut a, b)", "(a, b)", "(String, u32)"),
    ("Ok(Foo { ref a, b: mut c, .. })", "Ok(Foo { a, b: c, .. })", "Result<Foo, Error>"),
    ("Some(v)", "Some(v)", "Option<u64>"),
    ("Err(ref e)", "Err(e)", "Result<u32, Error>"),
    ("mut msg", "msg", "String"),
    ("Ok(mut n)", "Ok(n)", "Result<usize, Error>"),
    ("Some((ref key, mut value))", "Some((key, value))", "Option<(String, u32)>"),
    ("Message::Data { ref payload, len: mut n }", "Message::Data { payload, len: n }", "Message"),
    ("&mut State { ref mut count, .. }", "&State { count, .. }", "State"),
    ("[ref first, .., mut last]", "[first, .., last]", "[u8; 4]"),
    ("Some(Event::Read(ref buf, n))", "Some(Event::Read(buf, n))", "Option<Event>"),
    ("x @ Some(ref y)", "x @ Some(y)", "Option<u8>"),
    ("Ok(())", "Ok(())", "Result<(), Error>"),
    ("None", "None", "Option<u16>"),
    ("Some(ref a | ref a)", "Some(a | a)", "Option<i32>"),
]

PATTERN_TYPES = """\
pub struct Error;
pub struct Foo { pub a: String, pub b: u32, pub c: u32 }
pub enum Message { Data { payload: Vec<u8>, len: usize }, Close }
pub struct State { pub count: u32, pub name: String }
pub enum Event { Read(Vec<u8>, usize), Write(usize) }
"""

MACROS = {
    "identity": ("::velkan_bench_macros::identity", "::velkan_bench_macros::identity_fn"),
    "walk": ("::velkan_bench_macros::walk", "::velkan_bench_macros::walk_fn"),
}
VARIANTS = ["none", "identity", "walk", "ours"]


@dataclass
class Workload:
    name: str
    title: str
    kind: str  # "small", "large" or "select": which target applies
    invocations: int
    sources: dict = field(default_factory=dict)  # variant -> Rust source
    core_kind: str = ""  # "attribute" or "function"
    core_macro: str = ""  # the macro table row the core benchmark calls
    core_records: list = field(default_factory=list)  # per invocation: (args, item) or input


def _attribute(variant, ours, args):
    if variant == "none":
        return ""
    path = ours if variant == "ours" else MACROS[variant][0]
    return f"#[{path}({args})]\n" if args else f"#[{path}]\n"


SMALL_ARGS = ["", 'flavor = "current_thread"', "", 'flavor = "multi_thread", worker_threads = 2']


def _small_main_fn(i):
    return (
        f"async fn task_{i}(input: u32) -> u32 {{\n"
        f"    let base = helper(input + {i}).await;\n"
        f"    let scaled = base.wrapping_mul(3);\n"
        f"    if scaled % 2 == 0 {{ scaled / 2 }} else {{ scaled + {i % 7} }}\n"
        f"}}\n"
    )


def _small_test_fn(i):
    return (
        f"async fn check_{i}() {{\n"
        f"    let value = helper({i}).await;\n"
        f"    assert_eq!(value, {i} + 1, \"helper of {i}\");\n"
        f"}}\n"
    )


HELPER = "async fn helper(x: u32) -> u32 { x + 1 }\n"


def _attribute_workload(name, title, kind, count, ours, make_fn, args_of):
    w = Workload(name, title, kind, count, core_kind="attribute", core_macro=ours.rsplit("::", 1)[1])
    fns = [(args_of(i), make_fn(i)) for i in range(count)]
    for variant in VARIANTS:
        parts = ["#![allow(warnings)]\n", HELPER]
        for args, text in fns:
            parts.append(_attribute(variant, ours, args) + text)
        w.sources[variant] = "".join(parts)
    w.core_records = fns
    return w


def _large_fn(f, statements):
    lines = [f"async fn large_{f}(seed: u64) -> u64 {{", "    let mut acc = seed;", "    let mut items: Vec<u64> = Vec::new();"]
    for s in range(statements - 4):
        k = s % 5
        if k == 0:
            lines.append(f"    let v{s} = acc.wrapping_mul({s + 3}).rotate_left({s % 17});")
        elif k == 1:
            lines.append(f"    acc = acc.wrapping_add(v{s - 1} ^ {s}u64);")
        elif k == 2:
            lines.append(f"    if acc % {s % 11 + 2} == 0 {{ items.push(acc >> 3); }} else {{ acc += {s}; }}")
        elif k == 3:
            lines.append(f"    items.extend([acc, v{s - 3}, {s}].iter().map(|x| x.wrapping_sub(1)));")
        else:
            lines.append(f"    acc ^= helper_large(items.len() as u64, \"step {s}\").await;")
    lines.append("    acc ^= items.iter().sum::<u64>();")
    lines.append("    acc")
    lines.append("}")
    return "\n".join(lines) + "\n"


def _large_workload(functions, statements):
    w = _attribute_workload(
        "large", f"{functions} fns x {statements} statements, #[main]", "large", functions,
        "::velkan::main", lambda f: _large_fn(f, statements), lambda f: "")
    helper = "async fn helper_large(n: u64, _label: &str) -> u64 { n }\n"
    for variant in VARIANTS:
        w.sources[variant] = w.sources[variant].replace(HELPER, helper)
    return w


def _pattern_workload(count):
    w = Workload("clean_pattern", f"{count} select_priv_clean_pattern!", "select", count,
                 core_kind="function", core_macro="select_priv_clean_pattern")
    for variant in VARIANTS:
        parts = ["#![allow(warnings)]\n", PATTERN_TYPES]
        for i in range(count):
            raw, clean, ty = PATTERNS[i % len(PATTERNS)]
            if variant == "none":
                pat = clean
            elif variant == "ours":
                pat = f"::velkan_macros::select_priv_clean_pattern!({raw})"
            else:
                pat = f"{MACROS[variant][1]}!({clean})"
            parts.append(f"fn arm_{i}(v: &{ty}) -> bool {{\n    match v {{\n        {pat} => true,\n"
                         f"        #[allow(unreachable_patterns)]\n        _ => false,\n    }}\n}}\n")
        w.sources[variant] = "".join(parts)
    w.core_records = [PATTERNS[i % len(PATTERNS)][0] for i in range(count)]
    return w


def _output_enum(branches):
    names = [f"_{i}" for i in range(branches)]
    mask = "u8" if branches <= 8 else "u16" if branches <= 16 else "u32" if branches <= 32 else "u64"
    variants = " ".join(f"{n}({n})," for n in names)
    return (f"pub(super) enum Out<{', '.join(names)}> {{ {variants} Disabled, }}\n"
            f"    pub(super) type Mask = {mask};")


def _enum_workload(count, branches):
    w = Workload("output_enum", f"{count} select_priv_declare_output_enum! x {branches}", "select", count,
                 core_kind="function", core_macro="select_priv_declare_output_enum")
    placeholders = "(" + " ".join("_" for _ in range(branches)) + ")"
    expanded = _output_enum(branches)
    for variant in VARIANTS:
        parts = ["#![allow(warnings)]\n"]
        for i in range(count):
            if variant == "none":
                body = expanded
            elif variant == "ours":
                body = f"::velkan_macros::select_priv_declare_output_enum!({placeholders});"
            else:
                body = f"{MACROS[variant][1]}! {{ {expanded} }}"
            parts.append(f"mod select_{i} {{\n    {body}\n}}\n")
        w.sources[variant] = "".join(parts)
    w.core_records = [placeholders] * count
    return w


def all_workloads(scale=1.0):
    """The suite's workloads; `scale` shrinks the counts for a quick look."""
    n = lambda x: max(1, int(x * scale))
    return [
        _attribute_workload("small_main", f"{n(1000)} small async fns, #[main]", "small", n(1000),
                            "::velkan::main", _small_main_fn, lambda i: SMALL_ARGS[i % len(SMALL_ARGS)]),
        _attribute_workload("small_test", f"{n(1000)} small async fns, #[test]", "small", n(1000),
                            "::velkan::test", _small_test_fn, lambda i: ""),
        _large_workload(10, n(4000)),
        _pattern_workload(n(1000)),
        _enum_workload(n(100), 64),
    ]


def add_emitted(workload, expanded):
    """The `emitted` variant of an attribute workload: what ours expands to
    (the core's expansion of the whole `ours` file), each item once more
    through the identity attribute. rustc then reads the same output as from
    ours, so ours minus emitted is what computing that output costs."""
    lines, out = expanded.splitlines(), []
    in_attributes = False
    for line in lines:
        starts_item = line.startswith(("#[", "fn ", "pub fn ")) and not line.startswith("#![")
        if starts_item and not in_attributes:
            out.append(f"#[{MACROS['identity'][0]}]")
        in_attributes = line.startswith("#[")
        out.append(line)
    workload.sources["emitted"] = "\n".join(out) + "\n"


RECORD_SEPARATOR = "\n%%\n"


def core_input(workload):
    """The invocations as text for the core benchmark: records separated by a
    line holding `%%`; an attribute record is its argument line, then the item."""
    if workload.core_kind == "attribute":
        records = [f"{args}\n{item}" for args, item in workload.core_records]
    else:
        records = list(workload.core_records)
    return f"{workload.core_kind} {workload.core_macro}\n" + RECORD_SEPARATOR.join(records) + "\n"
