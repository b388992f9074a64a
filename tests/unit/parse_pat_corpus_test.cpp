// Agreement with real code: every pattern of a `let` and of a `match` arm in
// the Rust sources of a few Debian packages (which rustc accepts) is read,
// ends exactly where the language says it ends, and prints back token for
// token. The sources are read where the packages install them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_support.hpp"
#include "select/select.hpp"
#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/expr.hpp"
#include "syntax/pat.hpp"
#include "text/lexer.hpp"

namespace velkan::syntax {
namespace {

namespace fs = std::filesystem;

using testing::corpus_files;

struct Checker {
  const SpanMap& spans;
  std::string file;
  int checked = 0;
  std::vector<std::string> failures;

  std::string where(Span span) const {
    const std::optional<SourceRange> range = spans.range(span);
    return file + ":" + (range ? std::to_string(range->start.line) + ":" + std::to_string(range->start.column) : "?");
  }

  // Reads one pattern at `cursor`; it must stop before one of `stops` and
  // print back as the trees it consumed.
  bool check_pattern(Cursor& cursor, std::initializer_list<std::string_view> stops) {
    const Cursor start = cursor;
    Result<PatPtr> pat = parse_pat_multi(cursor);
    ++checked;
    if (!pat) {
      failures.push_back(where(start.span()) + ": " + pat.error().messages()[0].text);
      return false;
    }
    bool stopped = false;
    for (std::string_view stop : stops) {
      stopped |= stop.size() == 1 && !std::isalpha(static_cast<unsigned char>(stop[0])) ? cursor.peek_punct(stop[0])
                 : std::isalpha(static_cast<unsigned char>(stop[0]))                    ? cursor.peek_ident(stop)
                                                                                        : cursor.peek_op(stop);
    }
    if (!stopped) {
      failures.push_back(where(cursor.span()) + ": pattern stopped before " +
                         (cursor.eof() ? std::string("the end") : describe(*cursor.peek())));
      return false;
    }
    TokenStream consumed;
    for (std::size_t i = 0; start.index() + i < cursor.index(); ++i) consumed.push_back(*start.peek(i));
    TokenStream printed;
    pat.value()->print(printed);
    if (!same_tokens(printed, consumed)) failures.push_back(where(start.span()) + ": printed differently");
    // The cleaner takes every one of them without harm.
    (void)select::clean_pattern_macro(consumed);
    return true;
  }

  // `match scrutinee { #[attr] PAT if guard => body, ... }`
  void check_arms(const TokenTree& body) {
    ParseState state;
    Cursor cursor(body.stream(), state, body.span_close(), '}');
    while (!cursor.eof()) {
      Result<std::vector<Attribute>> attrs = parse_outer_attributes(cursor);
      if (!attrs || !check_pattern(cursor, {"=>", "if"})) return;
      if (cursor.peek_ident("if")) {
        cursor.advance();
        if (!parse_expr(cursor)) return;
      }
      if (!cursor.peek_op("=>")) return;
      cursor.advance(2);
      // A block ends the arm, as a statement ends after a block.
      if (cursor.peek_group(Delimiter::Brace)) {
        cursor.advance();
      } else if (!parse_expr(cursor) || !(cursor.eof() || cursor.peek_punct(','))) {
        return;
      }
      if (cursor.peek_punct(',')) cursor.advance();
    }
  }

  void walk(const TokenStream& stream) {
    for (std::size_t i = 0; i < stream.size(); ++i) {
      const TokenTree& tree = stream[i];
      // Macro bodies and arguments are not necessarily Rust.
      if (tree.is_punct('!') && i + 1 < stream.size()) {
        std::size_t next = i + 1;
        if (stream[next].is_ident() && next + 1 < stream.size()) ++next;  // `macro_rules! name {}`
        if (stream[next].is_group()) {
          i = next;
          continue;
        }
      }
      if (tree.is_ident("let")) {
        ParseState state;
        Cursor cursor(stream, state);
        cursor.advance(i + 1);
        check_pattern(cursor, {"=", ":", ";", "else"});
      }
      if (tree.is_ident("match")) {
        for (std::size_t j = i + 1; j < stream.size(); ++j) {
          if (stream[j].is_punct(';')) break;
          // `match unsafe { ... } {` and `match { ... }.get() {`: a block in
          // the scrutinee.
          bool in_scrutinee =
              stream[j - 1].is_ident("unsafe") || (j + 1 < stream.size() && stream[j + 1].is_punct('.'));
          if (stream[j].is_group(Delimiter::Brace) && !in_scrutinee) {
            check_arms(stream[j]);
            break;
          }
        }
      }
      if (tree.is_group()) walk(tree.stream());
    }
  }
};

TEST(ParsePatCorpus, PatternsOfRealCodeReadAndPrintBack) {
  std::vector<fs::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no Rust sources under /usr/share/cargo/registry";
  int checked = 0;
  std::vector<std::string> failures;
  for (const fs::path& path : files) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    SpanMap spans;
    Result<TokenStream> tokens = lex(text.str(), spans.add_file(path.string()), spans);
    if (!tokens) continue;  // the lexer's own agreement test covers the files
    Checker checker{spans, path.string(), 0, {}};
    checker.walk(tokens.value());
    checked += checker.checked;
    failures.insert(failures.end(), checker.failures.begin(), checker.failures.end());
  }
  std::string report;
  for (std::size_t i = 0; i < failures.size() && i < 40; ++i) report += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << checked << " patterns:\n" << report;
  EXPECT_GT(checked, 1000);
}

}  // namespace
}  // namespace velkan::syntax
