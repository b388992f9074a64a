/*
 * Exercises the pattern parser by turning source text into tokens, parsing them and checking what
 * comes back. For accepted text, shape() writes the tree as a compact string to compare with a
 * table, and the tree is printed again and compared with the input tokens. Refused text goes
 * through the same parse() helper, and the first error message is compared by wording and usually
 * by span. Sources run in the single form, the multi form or both, because the two differ over a
 * `|` at the top level. The last two tests fix the limits of nesting: ten thousand levels must be
 * an error, while forty rounds of a mixed pattern must parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "pat_test_support.hpp"
#include "syntax/cursor.hpp"
#include "syntax/pat.hpp"

namespace velkan::syntax {
namespace {

using testing::lex_text;
using testing::render;

// Declared ahead of its definition because shape() and shape_elems() call each other.
std::string shape(const Pat& pat);

// Separators are written from the element index, not from the stored commas, so a wrongly stored
// comma between elements shows up only in the tests' print-back comparison.
std::string shape_elems(const PunctuatedPats& elems) {
  std::string out;
  for (std::size_t i = 0; i < elems.elems.size(); ++i) {
    if (i > 0) out += ", ";
    out += shape(*elems.elems[i]);
  }
  // One stored comma per element means that a comma follows the last one: `(a, b,)` has 2 and 2,
  // `(a, b)` has 2 elements and 1 comma. The emptiness test matters for `()`, where 0 equals 0 and
  // a stray comma would be written.
  if (!elems.elems.empty() && elems.commas.size() == elems.elems.size()) out += ",";
  return out;
}

// The switch has no default, so compilers that warn about unhandled enumerators can point here
// when a kind is added.
const char* verbatim_name(VerbatimKind kind) {
  switch (kind) {
    case VerbatimKind::Other: return "other";
    case VerbatimKind::Literal: return "lit";
    case VerbatimKind::Range: return "range";
    case VerbatimKind::Path: return "path";
    case VerbatimKind::Macro: return "macro";
    case VerbatimKind::Rest: return "rest";
    case VerbatimKind::Wild: return "wild";
    case VerbatimKind::ConstBlock: return "const";
    case VerbatimKind::Box: return "box";
  }
  // Reached only by a value that matches none of the cases; it gives the function a result on that
  // path too.
  return "?";
}

// The tree written out by node kind: `ident(ref x)`, `&mut ...`,
// `tuple(a, b,)`, `paren(...)`, `lit[5]`.
std::string shape(const Pat& pat) {
  // The lambda is instantiated once per node type, and `if constexpr` drops the branches for other
  // types, so a branch may use members that only its own node has. The final else takes whatever
  // type is not named before it; a new node type without `kind` and `tokens` fails to compile
  // until it gets its own branch.
  return pat.visit([](const auto& node) -> std::string {
    using Node = std::decay_t<decltype(node)>;
    if constexpr (std::is_same_v<Node, PatIdent>) {
      std::string out = "ident(";
      if (node.by_ref) out += "ref ";
      if (node.mutability) out += "mut ";
      out += node.ident.text();
      // A binding without `@` has no subpattern. Chains nest to the right, so `x @ y @ _` is
      // written as `ident(x @ ident(y @ wild[_]))`.
      if (node.subpat) out += " @ " + shape(*node.subpat);
      return out + ")";
    } else if constexpr (std::is_same_v<Node, PatReference>) {
      // One node stands for one `&`, so `&&mut x` is a plain reference around a mutable one and
      // comes out as `&` followed by `&mut ident(x)`.
      return std::string(node.mutability ? "&mut " : "&") + shape(*node.pat);
    } else if constexpr (std::is_same_v<Node, PatOr>) {
      // A leading `|` makes an or-pattern even with a single case: `| A` gives `or(| ident(A))`,
      // which keeps it distinct from a bare `A`.
      std::string out = node.leading_vert ? "or(| " : "or(";
      for (std::size_t i = 0; i < node.cases.size(); ++i) out += (i ? " | " : "") + shape(*node.cases[i]);
      return out + ")";
    } else if constexpr (std::is_same_v<Node, PatTuple>) {
      return "tuple(" + shape_elems(node.elems) + ")";
    } else if constexpr (std::is_same_v<Node, PatParen>) {
      // Parentheses and invisible groups share one node type and are told apart by the delimiter,
      // so `(x)` gives `paren(ident(x))` and a fragment holding `ref x` gives `group(ident(ref
      // x))`.
      return (node.parens.is_group(Delimiter::None) ? "group(" : "paren(") + shape(*node.pat) + ")";
    } else if constexpr (std::is_same_v<Node, PatSlice>) {
      return "slice(" + shape_elems(node.elems) + ")";
    } else if constexpr (std::is_same_v<Node, PatTupleStruct>) {
      return "ts[" + render(node.path) + "](" + shape_elems(node.elems) + ")";
    } else if constexpr (std::is_same_v<Node, PatStruct>) {
      std::string out = "struct[" + render(node.path) + "]{";
      for (std::size_t i = 0; i < node.fields.size(); ++i) {
        const FieldPat& field = node.fields[i];
        if (i > 0) out += ", ";
        // Only the number of attributes is written, as in `#2 b: wild[_]`. Their contents are
        // covered by comparing the printed tokens with the input.
        if (!field.attrs.empty()) out += "#" + std::to_string(field.attrs.size()) + " ";
        // The member name appears only for the `name: pattern` form. In shorthand such as `ref b`
        // the binding itself carries the name, and writing both would repeat it.
        if (field.colon) out += render(field.member) + ": ";
        out += shape(*field.pat);
      }
      // The comma before `..` counts as the one after the last field. `Foo { a, .. }` has 1 field
      // and 1 comma, so `,` is added here and ` ..` by the next step, giving `{ident(a), ..}`.
      // With no fields only the second step runs, which is why `Foo { .. }` expects `{ ..}` with a
      // space.
      if (node.commas.size() == node.fields.size() && !node.fields.empty()) out += ",";
      if (!node.rest.empty()) out += " " + render(node.rest);
      return out + "}";
    } else {
      // These nodes hold plain tokens rather than subpatterns, so the tokens are rendered as they
      // stand: `-1` becomes `lit[- 1]`, and `box (a, ref b)` is not broken down into a tuple.
      return std::string(verbatim_name(node.kind)) + "[" + render(node.tokens) + "]";
    }
  });
}

// Chooses between parse_pat_single and parse_pat_multi, so a loop can run one source through both.
enum class Form { Single, Multi };

// parse_all requires the whole input to be used, so a valid pattern followed by leftovers fails:
// `ref x y` is an error at `y`.
Result<PatPtr> parse(const TokenStream& tokens, Form form) {
  return parse_all(tokens, form == Form::Single ? parse_pat_single : parse_pat_multi);
}

struct ShapeCase {
  const char* source;
  const char* shape;
};

// Each source reads as the tree shown, and prints back token for token with
// every span.
TEST(ParsePat, ReadsEachKindAndPrintsItBack) {
  // Expected strings follow the spacing of render(): neighbouring tokens are set apart by a space,
  // but punctuation written together stays together. So `-5..=-1` reads `- 5 ..=- 1`, with the
  // second minus attached to the operator. The marks « and » enclose an invisible group inside
  // rendered tokens, where shape() has no node of its own to show it.
  const std::vector<ShapeCase> cases = {
      // identifiers and bindings
      {"x", "ident(x)"},
      {"ref x", "ident(ref x)"},
      {"mut x", "ident(mut x)"},
      {"ref mut x", "ident(ref mut x)"},
      {"r#type", "ident(r#type)"},
      {"Some(gen)", "ts[Some](ident(gen))"},  // a keyword of later editions only
      {"ref mut try", "ident(ref mut try)"},
      {"x @ 1..=5", "ident(x @ range[1 ..= 5])"},
      {"ref x @ Some(_)", "ident(ref x @ ts[Some](wild[_]))"},
      {"x @ (A | B)", "ident(x @ paren(or(ident(A) | ident(B))))"},
      {"x @ y @ _", "ident(x @ ident(y @ wild[_]))"},
      {"rest @ ..", "ident(rest @ rest[..])"},
      // references: one level per `&`
      {"&x", "&ident(x)"},
      {"&mut x", "&mut ident(x)"},
      {"&&x", "&&ident(x)"},
      {"&&mut x", "&&mut ident(x)"},
      {"&mut &x", "&mut &ident(x)"},
      {"&(a, b)", "&tuple(ident(a), ident(b))"},
      {"&-1", "&lit[- 1]"},
      // The old range form binds tighter than `&` and `box`.
      {"&1...5", "&range[1 ... 5]"},
      {"&A::X...A::Y", "&range[A :: X ... A :: Y]"},
      {"box -1...-5", "box[box - 1 ...- 5]"},
      // ranges
      {"1..=5", "range[1 ..= 5]"},
      {"1..5", "range[1 .. 5]"},
      {"..=5", "range[..= 5]"},
      {"..5", "range[.. 5]"},
      {"5..", "range[5 ..]"},
      {"-5..=-1", "range[- 5 ..=- 1]"},
      {"'a'..='z'", "range['a' ..= 'z']"},
      {"b'a'..=b'z'", "range[b'a' ..= b'z']"},
      {"i32::MIN..=0", "range[i32 :: MIN ..= 0]"},
      {"A::X..=A::Y", "range[A :: X ..= A :: Y]"},
      {"<T as Tr>::C..=<T as Tr>::D", "range[< T as Tr >:: C ..=< T as Tr >:: D]"},
      {"1...5", "range[1 ... 5]"},
      {"0.5..1.5", "range[0.5 .. 1.5]"},
      // lists
      {"()", "tuple()"},
      {"(x)", "paren(ident(x))"},
      {"(x,)", "tuple(ident(x),)"},
      {"(..)", "tuple(rest[..])"},
      {"(a, .., b)", "tuple(ident(a), rest[..], ident(b))"},
      {"(a, b,)", "tuple(ident(a), ident(b),)"},
      {"(| A)", "paren(or(| ident(A)))"},
      {"(A | B,)", "tuple(or(ident(A) | ident(B)),)"},
      {"[a, b @ .., c]", "slice(ident(a), ident(b @ rest[..]), ident(c))"},
      {"[.., last]", "slice(rest[..], ident(last))"},
      {"[]", "slice()"},
      {"[| A | B, x,]", "slice(or(| ident(A) | ident(B)), ident(x),)"},
      {"Foo(a, ..)", "ts[Foo](ident(a), rest[..])"},
      {"Foo::<u8>(x)", "ts[Foo ::< u8 >](ident(x))"},
      {"<T as Tr>::V(x)", "ts[< T as Tr >:: V](ident(x))"},
      {"Some(| A | B)", "ts[Some](or(| ident(A) | ident(B)))"},
      {"Self(x)", "ts[Self](ident(x))"},
      {"::std::option::Option::Some(x)", "ts[:: std :: option :: Option :: Some](ident(x))"},
      // struct patterns
      {"Foo { 0: x, .. }", "struct[Foo]{0: ident(x), ..}"},
      {"Foo { r#type, .. }", "struct[Foo]{ident(r#type), ..}"},
      {"Foo { a, ref b, mut c, ref mut d }", "struct[Foo]{ident(a), ident(ref b), ident(mut c), ident(ref mut d)}"},
      {"Foo { a: A | B, b: | C, }", "struct[Foo]{a: or(ident(A) | ident(B)), b: or(| ident(C)),}"},
      {"Foo { #[cfg(x)] a, #[cfg(y)] #[allow(z)] b: _, }", "struct[Foo]{#1 ident(a), #2 b: wild[_],}"},
      {"Foo { a, #[cfg(x)] .. }", "struct[Foo]{ident(a), # [cfg (x)] ..}"},
      {"Foo { .. }", "struct[Foo]{ ..}"},
      {"Foo {}", "struct[Foo]{}"},
      {"a::B { c: ::d::E }", "struct[a :: B]{c: path[:: d :: E]}"},
      {"Self { x }", "struct[Self]{ident(x)}"},
      // everything else
      {"_", "wild[_]"},
      {"..", "rest[..]"},
      {"\"s\"", "lit[\"s\"]"},
      {"b\"s\"", "lit[b\"s\"]"},
      {"c\"s\"", "lit[c\"s\"]"},
      {"r#\"s\"#", "lit[r#\"s\"#]"},
      {"1u8", "lit[1u8]"},
      {"-1", "lit[- 1]"},
      {"-1.5e3", "lit[- 1.5e3]"},
      {"true", "lit[true]"},
      {"None", "ident(None)"},
      {"Foo::Bar", "path[Foo :: Bar]"},
      {"self::X", "path[self :: X]"},
      {"super::super::X", "path[super :: super :: X]"},
      {"crate::X", "path[crate :: X]"},
      {"<T as Tr>::C", "path[< T as Tr >:: C]"},
      {"<T>::C", "path[< T >:: C]"},
      {"m!(ref x)", "macro[m ! (ref x)]"},
      {"a::m![]", "macro[a :: m ! []]"},
      {"m! {}", "macro[m ! {}]"},
      {"const { 1 + 2 }", "const[const {1 + 2}]"},
      {"box x", "box[box x]"},
      {"box ref mut x", "box[box ref mut x]"},
      {"box (a, ref b)", "box[box (a , ref b)]"},
      {"box box x", "box[box box x]"},
      {"Some(box Foo { ref x })", "ts[Some](box[box Foo {ref x}])"},
      // fragments in invisible groups
      {"__none[ref x]", "group(ident(ref x))"},
      {"__none[A | B]", "group(or(ident(A) | ident(B)))"},
      {"&__none[1..=5]", "&group(range[1 ..= 5])"},
      {"__none[Foo::Bar](x)", "ts[«Foo :: Bar»](ident(x))"},
      {"__none[S] { a }", "struct[«S»]{ident(a)}"},
      {"__none[1]..=__none[-5]", "range[«1» ..= «- 5»]"},
      {"__none[A]..=__none[B::C]", "range[«A» ..= «B :: C»]"},
      {"Some(__none[mut x])", "ts[Some](group(ident(mut x)))"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.source);
    TokenStream tokens = lex_text(c.source);
    // Both forms must build the same tree here, since no source has a `|` outside a delimiter or
    // an invisible group. A case with a bare top-level `|` belongs in the next test, as the single
    // form refuses it.
    for (Form form : {Form::Single, Form::Multi}) {
      Result<PatPtr> pat = parse(tokens, form);
      // The assertion guards the value() calls that follow and ends the whole test on failure, so
      // later cases are then not run. The streamed message is evaluated only on failure, when
      // there is an error to read.
      ASSERT_TRUE(pat.ok()) << pat.error().messages()[0].text;
      EXPECT_EQ(shape(*pat.value()), c.shape);
      TokenStream printed;
      pat.value()->print(printed);
      EXPECT_TRUE(same_tokens(printed, tokens)) << render(printed);
    }
  }
}

// Alternatives at the top are read only where alternatives are admitted.
TEST(ParsePat, TopLevelAlternativesOnlyInTheMultiForm) {
  // Alternatives bind more loosely than ranges: `1..=5 | 7` is an or-pattern of a range and a
  // literal, not a range with a wider bound.
  const std::vector<ShapeCase> cases = {
      {"A | B", "or(ident(A) | ident(B))"},
      {"| A", "or(| ident(A))"},
      {"| A | B | C", "or(| ident(A) | ident(B) | ident(C))"},
      {"Some(x) | None", "or(ts[Some](ident(x)) | ident(None))"},
      {"1..=5 | 7", "or(range[1 ..= 5] | lit[7])"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.source);
    TokenStream tokens = lex_text(c.source);
    Result<PatPtr> multi = parse(tokens, Form::Multi);
    ASSERT_TRUE(multi.ok()) << multi.error().messages()[0].text;
    EXPECT_EQ(shape(*multi.value()), c.shape);
    TokenStream printed;
    multi.value()->print(printed);
    EXPECT_TRUE(same_tokens(printed, tokens)) << render(printed);
    // The same tokens must be refused by the single form, whether the `|` leads or follows a
    // complete pattern.
    EXPECT_FALSE(parse(tokens, Form::Single).ok());
  }
}

// An `at` below -1 turns off the span checks for that case. The table uses -2 where the error lies
// on an opening or closing delimiter, which span_at() cannot address because it leaves delimiters
// out of its count.
struct Rejection {
  const char* source;
  const char* message;
  // Index of the token the error is at, in reading order over the whole
  // input (a group counts once); -1 for the call site.
  int at;
  // Index of the last token it covers, when it covers more than one (an
  // operator of several characters).
  int end = -1;
};

// Turns an index from the table into a span by flattening the tree in reading order. In `(a b)`
// the group is 0, `a` is 1 and `b` is 2, so an error at `b` has index 2.
Span span_at(const TokenStream& tokens, int index) {
  std::vector<testing::FlatToken> flat;
  testing::flatten(tokens, flat);
  std::vector<Span> spans;
  for (const testing::FlatToken& token : flat) {
    // Dropping the entries for opening and closing delimiters leaves one entry per group; keeping
    // them would shift the index of everything inside or after a group.
    if (token.text.rfind("open", 0) != 0 && token.text != "close") spans.push_back(token.span);
  }
  // Bounds-checked access makes an index beyond the last token throw instead of reading outside
  // the vector.
  return index < 0 ? Span::call_site() : spans.at(index);
}

TEST(ParsePat, RejectsWhatIsNotAPattern) {
  // Operators and lifetimes count one index per piece: in `&'a x` the quote is 1 and the name is
  // 2, so the error runs from 1 to 2. An "unexpected token" error covers a single piece instead:
  // in `&1..=5` it is at 2, the first dot, and `end` stays unset.
  const std::vector<Rejection> cases = {
      {"", "unexpected end of input, expected pattern", -1},
      {"ref", "unexpected end of input, expected identifier", -1},
      {"ref mut", "unexpected end of input, expected identifier", -1},
      {"mut ref x", "expected identifier, found keyword `ref`", 1},
      {"ref Some(x)", "unexpected token", 2},
      {"ref _", "expected identifier, found reserved identifier `_`", 1},
      {"x @", "unexpected end of input, expected pattern", -1},
      {"x @ A | B", "unexpected token", 3},
      {"&", "unexpected end of input, expected pattern", -1},
      {"&1..=5", "unexpected token", 2},
      {"&A | B", "unexpected token", 2},
      {"box 1..=2", "unexpected token", 2},
      {"ref x y", "unexpected token", 2},
      {"(a b)", "expected `,`, found `b`", 2},
      {"(a,,)", "expected pattern, found `,`", 3},
      {"[a b]", "expected `,`, found `b`", 2},
      {"Foo(a b)", "expected `,`, found `b`", 3},
      {"S { .., a }", "expected `}`, found `,`", 4},
      {"S { .. , }", "expected `}`, found `,`", 4},
      {"S { 0 }", "expected `:`, found `}`", -2},
      {"S { a b }", "expected `,`, found `b`", 3},
      {"S { a: }", "expected pattern, found `}`", -2},
      {"S { fn }", "expected identifier, found keyword `fn`", 2},
      {"1..=", "unexpected end of input, expected range pattern bound", -1},
      {"1...", "unexpected end of input, expected range pattern bound", -1},
      {"...5", "expected pattern, found `...`", 0, 2},
      {"..=", "unexpected end of input, expected range pattern bound", -1},
      {"&'a x", "expected pattern, found `'a`", 1, 2},
      {"fn", "expected pattern, found keyword `fn`", 0},
      {"{ x }", "expected pattern, found `{`", -2},  // at the `{` alone, checked below
      {"- x", "expected pattern, found `-`", 0},
      {"__none[a b]", "unexpected token", 2},
      {"__none[x] @ _", "unexpected token", 2},
      {"const x", "expected pattern, found keyword `const`", 0},
  };
  for (const Rejection& c : cases) {
    SCOPED_TRACE(c.source);
    TokenStream tokens = lex_text(c.source);
    // The single form is needed for cases such as `x @ A | B` and `&A | B`, which must fail at the
    // `|`, a token the multi form admits at the top level.
    Result<PatPtr> pat = parse(tokens, Form::Single);
    ASSERT_FALSE(pat.ok()) << shape(*pat.value());
    const ErrorMessage& message = pat.error().messages()[0];
    EXPECT_EQ(message.text, c.message);
    if (c.at >= -1) {
      EXPECT_EQ(message.start, span_at(tokens, c.at));
      // Without an `end` in the table, the error must start and end on the same span.
      EXPECT_EQ(message.end, c.end >= 0 ? span_at(tokens, c.end) : message.start);
    }
  }
  // An unexpected group is named and placed by its opening delimiter, as
  // rustc does, not underlined whole.
  TokenStream braces = lex_text("{ x }");
  Result<PatPtr> pat = parse(braces, Form::Single);
  ASSERT_FALSE(pat.ok());
  EXPECT_EQ(pat.error().messages()[0].start, braces[0].span_open());
  EXPECT_EQ(pat.error().messages()[0].end, braces[0].span_open());
}

// Nesting far deeper than the parser's bound is an error, never a stack
// overflow, for every way a pattern can nest.
TEST(ParsePat, DeepNestingIsAnError) {
  // Being constexpr, the depth can be read in the lambda below without a capture.
  constexpr int kDepth = 10000;
  // Repeats the opening and closing text around the middle. Two levels of `S { a: ` and ` }`
  // around `x` would give `S { a: S { a: x } }`; prefix forms such as `box ` pass an empty closing
  // text.
  auto nested = [](const std::string& open, const std::string& middle, const std::string& close) {
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += open;
    text += middle;
    for (int i = 0; i < kDepth; ++i) text += close;
    return text;
  };
  // The entries reach the parser by different routes: delimited lists, struct fields, prefix
  // operators, `@` bindings, leading alternatives and invisible groups. A new way for patterns to
  // nest needs an entry here, or its recursion goes untested.
  const std::vector<std::string> sources = {
      nested("(", "x", ")"),        nested("[", "x", "]"),    nested("Some(", "x", ")"),
      nested("S { a: ", "x", " }"), nested("& ", "x", ""),    nested("x @ ", "_", ""),
      nested("box ", "x", ""),      nested("(| ", "x", ")"),  nested("(a, ", "b", ")"),
      nested("__none[", "x", "]"),  nested("&mut ", "x", ""), nested("S { #[a] a: ", "x", " }"),
  };
  for (const std::string& source : sources) {
    // Only the start is traced, because the generated texts run to more than twenty thousand
    // characters.
    SCOPED_TRACE(source.substr(0, 20));
    TokenStream tokens = lex_text(source);
    // An empty stream would also be refused by the parser, so this keeps trouble in preparing the
    // tokens apart from the depth error.
    ASSERT_FALSE(tokens.empty());
    for (Form form : {Form::Single, Form::Multi}) {
      Result<PatPtr> pat = parse(tokens, form);
      ASSERT_FALSE(pat.ok());
      // The exact wording matters: a failure for some other reason, such as a syntax slip in the
      // generated text, must not pass as the depth check.
      EXPECT_EQ(pat.error().messages()[0].text, "nesting too deep");
    }
  }
}

// Moderate nesting, as real code writes it, is read.
TEST(ParsePat, ModerateNestingIsRead) {
  // One round gives `Some((&ref x, _))`, which adds a tuple struct, a tuple and a reference. Forty
  // rounds therefore put 120 patterns around `ref x`, and lowering the parser's bound below what
  // this needs makes the test fail.
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Some((&";
  text += "ref x";
  for (int i = 0; i < 40; ++i) text += ", _))";
  TokenStream tokens = lex_text(text);
  Result<PatPtr> pat = parse(tokens, Form::Single);
  ASSERT_TRUE(pat.ok()) << pat.error().messages()[0].text;
  TokenStream printed;
  pat.value()->print(printed);
  EXPECT_TRUE(same_tokens(printed, tokens));
}

}  // namespace
}  // namespace velkan::syntax
