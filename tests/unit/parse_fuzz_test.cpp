// Every parser entry point on random token trees (a fixed seed, a bounded
// number of rounds): nothing crashes, and whatever parses as a whole prints
// back token for token with spans.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parse_test_support.hpp"
#include "parser_entry_points.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {
namespace {

// Parses the whole stream with `entry`; on success yields the printed tokens.
Result<TokenStream> read_whole(const testing::ParserEntryPoint& entry, const TokenStream& input) {
  TokenStream out;
  // The entry writes to `out` while it parses, so a rejected input can leave some tokens there.
  // The caller then gets the error and not that partial output.
  VELKAN_CHECK(parse_all(input, [&](Cursor& cursor) { return entry.parse(cursor, out); }));
  return out;
}

// Random token trees drawn mostly from the pieces of the grammar, so that
// many inputs get deep into the parsers before they go wrong.
class Generator {
 public:
  // `std::mt19937` yields the same sequence for a seed on every platform, so the round number in a
  // failure message is enough to find the input again.
  explicit Generator(std::uint32_t seed) : random_(seed) {}

  // Calls `tree` for each position, and `tree` calls back here for the inside of a group. Down to
  // depth 3 a stream gets 0 to 8 turns, deeper ones 0 to 2, which keeps the trees small. Zero
  // turns give an empty stream, so empty input and empty groups are covered too.
  TokenStream stream(int depth) {
    TokenStream out;
    int length = pick(depth > 3 ? 3 : 9);
    for (int i = 0; i < length; ++i) tree(out, depth);
    return out;
  }

 private:
  // Gives 0 to `bound - 1`; `bound` must be above zero, since it is the divisor. The plain
  // remainder keeps results reproducible, whereas the standard distributions may differ between
  // library implementations.
  int pick(int bound) { return static_cast<int>(random_() % static_cast<std::uint32_t>(bound)); }
  // Numbers start at 1 and keep rising across rounds. Two tokens with equal text thus still differ
  // in span, and a printer that swaps them is caught by the comparison.
  Span span() { return Span{++next_span_}; }

  void tree(TokenStream& out, int depth) {
    static const char* const kWords[] = {
        "fn",     "pub",   "crate", "self",   "Self",   "super", "in",    "where", "for",    "impl",  "dyn",
        "mut",    "const", "async", "unsafe", "extern", "safe",  "as",    "if",    "else",   "match", "loop",
        "while",  "let",   "move",  "return", "break",  "true",  "false", "_",     "use",    "ref",   "box",
        "r#type", "a",     "b",     "T",      "Vec",    "u8",    "x",     "test",  "static",
    };
    static const char* const kLiterals[] = {"1",    "1u8", "0x1f",   "1.5", "\"s\"", "r#\"s\"#",
                                            "b'a'", "'c'", "c\"s\"", "-1",  "1e3",   "b\"s\""};
    // The colon is listed twice, which gives it 2 chances in 23 and makes `::` more frequent.
    static const char kPuncts[] = "::<>,;=!&*+-|.?#'@$/%^~";
    // Of ten values, 0 to 3 give a word, 4 a literal, 5 to 8 a punctuation character and 9 a
    // group. From depth 6 on, 9 gives punctuation as well, and this ends the recursion.
    int choice = pick(10);
    if (choice < 4) {
      out.push_back(TokenTree::ident(kWords[pick(std::size(kWords))], span()));
    } else if (choice < 5) {
      out.push_back(TokenTree::literal(kLiterals[pick(std::size(kLiterals))], span()));
    } else if (choice < 9 || depth >= 6) {
      // `sizeof` counts the terminating zero of the string, so one is subtracted to keep it from
      // being drawn.
      char ch = kPuncts[pick(sizeof kPuncts - 1)];
      // The spacing is drawn without regard to what follows, so a joint character may also stand
      // before a word or at the end of a group.
      Spacing spacing = pick(2) ? Spacing::Joint : Spacing::Alone;
      out.push_back(TokenTree::punct(ch, spacing, span()));
      // A lifetime needs a name after its quote.
      if (ch == '\'') out.push_back(TokenTree::ident("a", span()));
    } else {
      // The cast relies on the `Delimiter` values being 0 to 3; a change to the enum has to be
      // matched here.
      Delimiter delimiter = static_cast<Delimiter>(pick(4));
      Span open = span();
      TokenStream inner = stream(depth + 1);
      Span close = span();
      out.push_back(TokenTree::group(delimiter, std::move(inner), span(), open, close));
    }
  }

  std::mt19937 random_;
  std::uint32_t next_span_ = 0;
};

TEST(Fuzz, EntryPointsOnRandomTokenTrees) {
  const auto& entries = testing::kParserEntryPoints;
  Generator generator(20261222);
  std::vector<std::size_t> accepted(entries.size());
  for (int round = 0; round < 50000; ++round) {
    TokenStream input = generator.stream(0);
    for (std::size_t e = 0; e < entries.size(); ++e) {
      Result<TokenStream> printed = read_whole(entries[e], input);
      if (!printed) {
        // A rejection is fine, but it must carry at least one message to report.
        ASSERT_FALSE(printed.error().messages().empty());
        continue;
      }
      ++accepted[e];
      ASSERT_TRUE(same_tokens(printed.value(), input)) << entries[e].name << " round " << round;
    }
  }
  // The generator reaches past the first token of most grammars.
  std::size_t reached = 0;
  // Adds 1 for an entry that accepted some input and 0 otherwise, so one permissive grammar can't
  // make up for the others.
  for (std::size_t count : accepted) reached += count > 0;
  EXPECT_GE(reached, entries.size() / 2);
}

// Mutations of real forms: tokens dropped, duplicated and swapped.
TEST(Fuzz, EntryPointsOnMutatedForms) {
  const char* seeds[] = {
      ("pub(crate) const async unsafe extern \"C\" fn f<'a, T: Copy + 'a, const N: usize>(&'a mut self, (a, b): "
       "(u8, u8), ...) -> impl Iterator<Item = &'a [T; N]> + 'a where T: Clone, for<'x> &'x T: Tr"),
      "#[cfg(all(unix, not(test)))] #![doc = \"x\"] #[a::b = 1 + 2]",
      "flavor = \"current_thread\", worker_threads = 4, crate = \"velkan\", start_paused = true,",
      "<Vec<T> as IntoIterator>::IntoIter::Item",
      "Box<dyn Fn(&mut Formatter<'_>) -> fmt::Result + Send + Sync + 'static>",
      "if let Some(x) = y && x > 0 { a.b::<u8>(c)?.await } else { [0; 4][i] as u64 + |a| a * 2 }",
      "for<'a> unsafe extern \"C\" fn(#[a] x: *const u8, _: &&mut [u8], ...) -> !",
      "S { a: 1, b, ..Default::default() }..=m!(x) << -!*&mut z",
      "ref mut x @ (A | B(1..=5, ..)) | &[a, .., b] | C { d: -1, .. }",
  };
  // One generator serves all the seeds in turn, so adding or moving a seed changes the mutations
  // of those after it.
  std::mt19937 random(7);
  for (const char* seed : seeds) {
    parse_testing::Source source(seed);
    const TokenStream& base = source.tokens();
    for (int round = 0; round < 2000; ++round) {
      // Edits go to a fresh copy, so a round has at most three edits and damage doesn't pile up.
      TokenStream input = base;
      int edits = 1 + static_cast<int>(random() % 3);
      // Deletions can empty the stream, and the remainder by its size below would then divide by
      // zero.
      for (int k = 0; k < edits && !input.empty(); ++k) {
        // Picks a top-level tree; a group is dropped, copied or swapped as a whole and its
        // contents stay intact.
        std::size_t at = random() % input.size();
        switch (random() % 3) {
          case 0: input.erase(input.begin() + static_cast<std::ptrdiff_t>(at)); break;
          case 1: input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), input[random() % input.size()]); break;
          default: std::swap(input[at], input[random() % input.size()]); break;
        }
      }
      for (const testing::ParserEntryPoint& entry : testing::kParserEntryPoints) {
        Result<TokenStream> printed = read_whole(entry, input);
        if (!printed) continue;
        ASSERT_TRUE(same_tokens(printed.value(), input)) << entry.name << ": " << seed << " round " << round;
      }
    }
  }
}

}  // namespace
}  // namespace velkan::syntax
