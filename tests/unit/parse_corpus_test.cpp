// Real Rust from the sources of Debian's librust-*-dev packages: every
// function head (outer attributes, visibility, signature) and every attribute
// parses and prints back token for token with spans; `let` and `const`
// initializers, impl heads and type aliases parse to their end; patterns of
// `let` statements and parameters parse and print back. The test reads the
// files where the packages install them and skips without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_support.hpp"
#include "syntax/attr.hpp"
#include "syntax/expr.hpp"
#include "syntax/generics.hpp"
#include "syntax/grammar.hpp"
#include "syntax/pat.hpp"
#include "syntax/signature.hpp"
#include "syntax/ty.hpp"
#include "syntax/vis.hpp"
#include "syntax_entries.hpp"
#include "text/lexer.hpp"

namespace velkan::syntax {
namespace {

namespace fs = std::filesystem;
using testing::corpus_files;

// One instance is shared by the walkers of all files, so the totals run over the whole corpus and
// are judged only at the end of the test.
struct Counts {
  std::size_t files = 0;
  // Files that the lexer refused; they are included in the file count but are not failures.
  std::size_t unlexed = 0;
  std::size_t functions = 0;
  std::size_t attributes = 0;
  // Counts initializers that got as far as their `=`; a `let x;` adds nothing here.
  std::size_t expressions = 0;
  std::size_t impl_heads = 0;
  std::size_t type_aliases = 0;
  std::size_t failures = 0;
  std::vector<std::string> examples;
  // Patterns of `let` statements and of parameters, read by the pattern
  // parser and counted apart from the rest.
  std::size_t patterns = 0;
  std::size_t pattern_failures = 0;
  std::vector<std::string> pattern_examples;
};

// Finds constructs by looking at neighbouring tokens, then runs the real parser from that place
// with a new cursor over the same stream. Because each check has its own cursor and state, a
// failed parse neither stops the scan nor disturbs later checks. It keeps references only, so the
// path, span map and counts must outlive it.
class FileWalker {
 public:
  FileWalker(const fs::path& path, const SpanMap& spans, Counts& counts)
      : path_(path), spans_(spans), counts_(counts) {}

  // Visits every stream that holds Rust items or statements: not the
  // contents of macro invocations and `macro_rules!` definitions.
  void walk(const TokenStream& top) {
    // Each stream with whether it holds items and statements (the file and
    // brace groups) or not (parentheses, brackets).
    std::vector<std::pair<const TokenStream*, bool>> pending{{&top, true}};
    while (!pending.empty()) {
      // The reference is to the stream itself, not to the entry in the vector, so it stays valid
      // after the pop and when pushing nested groups reallocates the vector.
      const TokenStream& stream = *pending.back().first;
      bool items = pending.back().second;
      pending.pop_back();
      for (std::size_t i = 0; i < stream.size(); ++i) {
        const TokenTree& tree = stream[i];
        if (tree.is_group()) {
          // The first test matches the group in `vec![1]`, the second the body in `macro_rules!
          // name {...}`. The first also matches the brackets of `#![...]`, whose attribute is
          // checked from its `#` instead.
          bool macro_input = (i >= 1 && stream[i - 1].is_punct('!')) ||
                             (i >= 2 && stream[i - 1].is_ident() && stream[i - 2].is_punct('!'));
          if (!macro_input) pending.emplace_back(&tree.stream(), tree.is_group(Delimiter::Brace));
          continue;
        }
        // Attributes and functions are looked for before the items test, because attributes also
        // stand inside parentheses, for example on parameters.
        if (tree.is_punct('#')) check_attribute(stream, i);
        // Requiring a name after `fn` leaves out function pointer types such as `fn(u8)`.
        if (tree.is_ident("fn") && i + 1 < stream.size() && stream[i + 1].is_ident()) check_function(stream, i);
        if (!items) continue;
        if (tree.is_ident("impl") && i + 1 < stream.size() && !stream[i + 1].is_punct(':') &&
            (i == 0 || !stream[i - 1].is_punct('-'))) {
          check_impl_head(stream, i);
        }
        if (tree.is_ident("type") && i + 1 < stream.size() && stream[i + 1].is_ident()) check_type_alias(stream, i);
        // A statement can follow the start of the stream, a `;`, a block, or the brackets of an
        // attribute. The `let` of `if let` follows an identifier, so it is not taken for a
        // statement.
        bool statement_start = i == 0 || stream[i - 1].is_punct(';') || stream[i - 1].is_group(Delimiter::Brace) ||
                               stream[i - 1].is_group(Delimiter::Bracket);
        if (statement_start && tree.is_ident("let")) check_initializer(stream, i, true);
        // The name and colon tell a constant from `const fn f()`, where the token after `fn` is
        // the function's name and not a colon.
        if (statement_start && (tree.is_ident("const") || tree.is_ident("static")) && i + 2 < stream.size() &&
            stream[i + 1].is_ident() && stream[i + 2].is_punct(':')) {
          check_initializer(stream, i, false);
        }
      }
    }
  }

 private:
  // The position given is that of the token where the check began, such as the `let` or `fn`, not
  // the place where the parser gave up.
  void fail(const TokenStream& stream, std::size_t at, const std::string& what) {
    ++counts_.failures;
    note(counts_.examples, stream[at].span(), what);
  }

  void note(std::vector<std::string>& examples, Span span, const std::string& what) {
    // Limits each example list to 25 entries; the callers raise their counters first, so the
    // totals stay exact.
    if (examples.size() >= 25) return;
    const std::optional<SourceRange> range = spans_.range(span);
    std::ostringstream message;
    message << path_.string() << ":" << (range ? range->start.line : 0) << ": " << what;
    examples.push_back(message.str());
  }

  // A pattern as its own token stream: it parses whole and prints back.
  void check_pattern(const TokenStream& tokens, bool alternatives) {
    if (tokens.empty()) return;
    ++counts_.patterns;
    // The flag selects the grammar: `let` patterns are read with the parser for alternatives,
    // parameter patterns with the one for a single pattern.
    auto pat = parse_all(tokens, alternatives ? parse_pat_multi : parse_pat_single);
    if (!pat) {
      // Pattern failures bypass fail so that they stay out of the general failure count.
      ++counts_.pattern_failures;
      return note(counts_.pattern_examples, tokens[0].span(), "pattern: " + pat.error().messages()[0].text);
    }
    TokenStream printed;
    pat.value()->print(printed);
    if (!same_tokens(printed, tokens)) {
      ++counts_.pattern_failures;
      note(counts_.pattern_examples, tokens[0].span(), "pattern printed differently");
    }
  }

  // Compares with the half-open slice from `from` up to, but not including, `to`. An outer
  // attribute at index 4 is thus compared with tokens 4 and 5.
  static bool same_slice(const TokenStream& printed, const TokenStream& stream, std::size_t from, std::size_t to) {
    return same_tokens(printed, TokenStream(stream.begin() + static_cast<std::ptrdiff_t>(from),
                                            stream.begin() + static_cast<std::ptrdiff_t>(to)));
  }

  void check_attribute(const TokenStream& stream, std::size_t at) {
    bool inner = at + 2 < stream.size() && stream[at + 1].is_punct('!') && stream[at + 2].is_group(Delimiter::Bracket);
    bool outer = at + 1 < stream.size() && stream[at + 1].is_group(Delimiter::Bracket);
    // A `#` followed by neither form is some other use of the token and is not counted.
    if (!inner && !outer) return;
    ++counts_.attributes;
    ParseState state;
    Cursor cursor(stream, state);
    cursor.advance(at);
    auto attrs = inner ? parse_inner_attributes(cursor) : parse_outer_attributes(cursor);
    // The shape was already recognised above, so a reader that succeeds with an empty list has
    // failed to read it.
    if (!attrs || attrs.value().empty()) {
      fail(stream, at, "attribute: " + (attrs ? std::string("not read") : attrs.error().messages()[0].text));
      return;
    }
    TokenStream printed;
    // The reader takes a whole run of attributes, but only the first is compared. For `#[a] #[b]`
    // the walk reaches the second `#` by itself and checks `#[b]` then.
    attrs.value()[0].print(printed);
    if (!same_slice(printed, stream, at, at + (inner ? 3 : 2))) fail(stream, at, "attribute printed differently");
  }

  // `let pattern: Type = expr;` (or `else {...}` after the expression) and
  // `const NAME: Type = expr;`: the expression ends exactly there.
  void check_initializer(const TokenStream& stream, std::size_t at, bool is_let) {
    ParseState state;
    Cursor cursor(stream, state);
    cursor.advance(at + 1);
    TokenStream scratch;
    grammar::PatternStops stops;
    // Without a type the pattern is followed directly by `=`, as in `let x = 1;`, so the scan has
    // to stop there as well.
    stops.eq = true;
    if (is_let) {
      grammar::skip_pattern(cursor, scratch, stops);
      check_pattern(scratch, true);
    } else {
      cursor.advance(cursor.peek_ident("mut") ? 2 : 1);
    }
    if (cursor.peek_single_colon()) {
      cursor.advance();
      auto type = parse_type(cursor);
      if (!type) return fail(stream, at, "type: " + type.error().messages()[0].text);
    }
    if (!cursor.peek_punct('=')) return;  // `let x;`, or a const without a value
    cursor.advance();
    ++counts_.expressions;
    // Remembers where the expression starts, so that its printed form is compared with just the
    // tokens it consumed.
    std::size_t begin = cursor.index();
    auto expr = parse_expr(cursor);
    if (!expr) return fail(stream, at, "expression: " + expr.error().messages()[0].text);
    // `else` may follow only the expression of a `let`; after a constant's value nothing but `;`
    // is accepted.
    if (!cursor.peek_punct(';') && !(is_let && cursor.peek_ident("else"))) {
      return fail(stream, at,
                  "expression ends before " + (cursor.eof() ? std::string("the end") : describe(*cursor.peek())));
    }
    TokenStream printed;
    expr.value().print(printed);
    if (!same_slice(printed, stream, begin, cursor.index())) fail(stream, at, "expression printed differently");
  }

  // `impl<G> Trait for Type where P {`: generics, types and where-clause
  // up to the brace group. Only item heads count, not `impl Trait` types.
  void check_impl_head(const TokenStream& stream, std::size_t at) {
    // The preceding token decides. An item follows a `;`, a group (an attribute or an earlier
    // body) or a qualifier, while the `impl` in `-> impl Trait` follows punctuation and returns
    // uncounted.
    bool item = at == 0 || stream[at - 1].is_punct(';') || stream[at - 1].is_group() ||
                stream[at - 1].is_ident("unsafe") || stream[at - 1].is_ident("default");
    if (!item) return;
    ++counts_.impl_heads;
    ParseState state;
    Cursor cursor(stream, state);
    cursor.advance(at + 1);
    auto generics = parse_generics(cursor);
    if (!generics) return fail(stream, at, "impl generics: " + generics.error().messages()[0].text);
    if (cursor.peek_ident("const")) cursor.advance();
    // `!` is the negative polarity only before what can begin a type, as
    // rustc decides it: in `impl ! {}` it is the never type itself.
    if (cursor.peek_punct('!') && !cursor.peek_group(Delimiter::Brace, 1) && !cursor.peek_ident("where", 1)) {
      cursor.advance();
    }
    // Whether this is the trait or the implementing type is known only afterwards: if `for` comes
    // next, it was the trait, and a second type is read.
    auto self_type = parse_type(cursor);
    if (!self_type) return fail(stream, at, "impl type: " + self_type.error().messages()[0].text);
    if (cursor.peek_ident("for")) {
      cursor.advance();
      auto for_type = parse_type(cursor);
      if (!for_type) return fail(stream, at, "impl for type: " + for_type.error().messages()[0].text);
    }
    auto where_clause = parse_where_clause(cursor);
    if (!where_clause) return fail(stream, at, "impl where: " + where_clause.error().messages()[0].text);
    // The head must end right at its body. The body is not parsed here, since the walk visits that
    // brace group separately.
    if (!cursor.peek_group(Delimiter::Brace)) {
      fail(stream, at, "impl head ends before " + (cursor.eof() ? std::string("the end") : describe(*cursor.peek())));
    }
  }

  // `type Name<G> = Type;` and `type Name: Bounds;` in traits.
  void check_type_alias(const TokenStream& stream, std::size_t at) {
    ParseState state;
    Cursor cursor(stream, state);
    // Skips `type` and the name, which the caller has already matched.
    cursor.advance(at + 2);
    auto generics = parse_generics(cursor);
    if (!generics) return fail(stream, at, "alias generics: " + generics.error().messages()[0].text);
    // An associated type without a value, such as `type Item;` or `type Item: Bound;`, ends the
    // check here and is not counted.
    if (!cursor.peek_punct('=')) return;
    cursor.advance();
    ++counts_.type_aliases;
    auto type = parse_type(cursor);
    if (!type) return fail(stream, at, "alias type: " + type.error().messages()[0].text);
    auto where_clause = parse_where_clause(cursor);
    if (!where_clause) return fail(stream, at, "alias where: " + where_clause.error().messages()[0].text);
    if (!cursor.peek_punct(';')) {
      fail(stream, at, "alias ends before " + (cursor.eof() ? std::string("the end") : describe(*cursor.peek())));
    }
  }

  static bool is_qualifier(const TokenStream& stream, std::size_t i) {
    const TokenTree& tree = stream[i];
    if (tree.is_ident("const") || tree.is_ident("async") || tree.is_ident("unsafe") || tree.is_ident("safe") ||
        tree.is_ident("extern")) {
      return true;
    }
    // A literal is a qualifier only as the ABI string after `extern`, as in `extern "C" fn`.
    return tree.is_literal() && i > 0 && stream[i - 1].is_ident("extern");
  }

  // From the `fn` back to the start of the item: qualifiers, visibility and
  // outer attributes.
  static std::size_t item_start(const TokenStream& stream, std::size_t fn) {
    // Moves backwards in the reverse of source order. For `#[a] pub(crate) const unsafe fn f`,
    // `fn` is at index 6; the qualifiers bring the start to 4, the visibility to 2 and the
    // attribute to 0. An inner attribute ends the search, because a `!` stands before its
    // brackets.
    std::size_t start = fn;
    while (start > 0 && is_qualifier(stream, start - 1)) --start;
    if (start >= 2 && stream[start - 1].is_group(Delimiter::Parenthesis) && stream[start - 2].is_ident("pub")) {
      start -= 2;
    } else if (start >= 1 && stream[start - 1].is_ident("pub")) {
      start -= 1;
    }
    while (start >= 2 && stream[start - 1].is_group(Delimiter::Bracket) && stream[start - 2].is_punct('#')) start -= 2;
    return start;
  }

  // Parses attributes, visibility and signature with one cursor in source order, starting at the
  // index found by item_start. Each step relies on the previous one stopping exactly where the
  // next begins.
  void check_function(const TokenStream& stream, std::size_t fn) {
    ++counts_.functions;
    std::size_t start = item_start(stream, fn);
    ParseState state;
    Cursor cursor(stream, state);
    cursor.advance(start);
    auto attrs = parse_outer_attributes(cursor);
    if (!attrs) return fail(stream, fn, "attributes: " + attrs.error().messages()[0].text);
    auto vis = parse_visibility(cursor);
    if (!vis) return fail(stream, fn, "visibility: " + vis.error().messages()[0].text);
    auto sig = parse_signature(cursor);
    if (!sig) return fail(stream, fn, "signature: " + sig.error().messages()[0].text);
    // A head may end at a body, at the `;` of a declaration or at the end of the stream; any other
    // token means that the signature stopped too early.
    if (!cursor.eof() && !cursor.peek_group(Delimiter::Brace) && !cursor.peek_punct(';')) {
      return fail(stream, fn, "signature ends before " + describe(*cursor.peek()));
    }
    TokenStream printed;
    for (const Attribute& attr : attrs.value()) attr.print(printed);
    vis.value().print(printed);
    sig.value().print(printed);
    if (!same_slice(printed, stream, start, cursor.index())) fail(stream, fn, "function head printed differently");
    for (const FnArg& arg : sig.value().inputs) {
      // Receivers and variadic arguments are left out of the pattern check.
      if (is_receiver(arg) || arg.is_variadic) continue;
      ParseState arg_state;
      Cursor arg_cursor(arg.tokens, arg_state);
      // Attributes of the parameter are read first so that they do not become part of the pattern.
      if (!parse_outer_attributes(arg_cursor)) continue;
      TokenStream pattern;
      grammar::skip_pattern(arg_cursor, pattern, grammar::PatternStops{});
      // The pattern is checked only if a lone `:` follows it, which marks the `pattern: Type`
      // form.
      if (arg_cursor.peek_single_colon()) check_pattern(pattern, false);
    }
    if (sig.value().output) {
      TokenStream type;
      sig.value().output->type.print(type);
      // A return type that was parsed must print at least one token; a function without one skips
      // this check.
      if (type.empty()) fail(stream, fn, "empty return type");
    }
  }

  const fs::path& path_;
  const SpanMap& spans_;
  Counts& counts_;
};

TEST(Corpus, RealCodeParsesAndPrintsBack) {
  std::vector<fs::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus sources under /usr/share/cargo/registry (scripts/setup installs them)";
  Counts counts;
  for (const fs::path& path : files) {
    // Binary mode hands the bytes to the lexer without line ending conversion.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Each file has its own span map. Examples are turned into text while it still exists, so they
    // can be printed after the loop.
    SpanMap spans;
    Result<TokenStream> tokens = lex(text.str(), spans.add_file(path.string()), spans);
    ++counts.files;
    if (!tokens) {
      // Not every file in a source package is Rust that compiles (test
      // fixtures of syntax errors); those are the lexer tests' business.
      ++counts.unlexed;
      continue;
    }
    FileWalker(path, spans, counts).walk(tokens.value());
  }
  // The summary and examples are printed before the expectations, so they appear whether or not
  // the test passes.
  std::cout << "corpus: " << counts.files << " files (" << counts.unlexed << " not lexed), " << counts.functions
            << " function heads, " << counts.attributes << " attributes, " << counts.expressions
            << " initializer expressions, " << counts.impl_heads << " impl heads, " << counts.type_aliases
            << " type aliases, " << counts.failures << " failures\n";
  for (const std::string& example : counts.examples) std::cout << "  " << example << "\n";
  std::cout << "corpus: " << counts.patterns << " patterns, " << counts.pattern_failures << " failures\n";
  for (const std::string& example : counts.pattern_examples) std::cout << "  " << example << "\n";
  EXPECT_EQ(counts.pattern_failures, 0u);
  // The lower bounds guard against an empty success: a walker that no longer recognised anything
  // would also report zero failures.
  EXPECT_GT(counts.patterns, 1000u);
  EXPECT_EQ(counts.failures, 0u);
  EXPECT_GT(counts.functions, 1000u);
  EXPECT_GT(counts.expressions, 1000u);
}

}  // namespace
}  // namespace velkan::syntax
