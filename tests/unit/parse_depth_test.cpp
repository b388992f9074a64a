// Input nested as deep as rustc hands over (about 10,000 levels) fails with
// an error at the token where the parser's bound was hit, and never
// exhausts the stack.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>

#include "parse_test_support.hpp"
#include "syntax/attr.hpp"
#include "syntax/expr.hpp"
#include "syntax/generics.hpp"
#include "syntax/pat.hpp"
#include "syntax/path.hpp"
#include "syntax/signature.hpp"
#include "syntax/ty.hpp"

namespace velkan::syntax {
namespace {

using parse_testing::Source;

// The qualified path test multiplies this by ten, so its pieces repeat 100,000 times.
constexpr int kLevels = 10000;

// Reserves the exact final size first, so the appends do not reallocate. A count of zero gives an
// empty string; a negative count must not be passed, as the cast would turn it into a huge size.
std::string repeat(std::string_view piece, int count) {
  std::string out;
  out.reserve(piece.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// With two levels, `nested("(", "T", ")", 2)` gives `((T))`. The closer is repeated as it stands,
// so an opener of several characters needs its closer written in matching order, as in `S { a: `
// and ` }`.
std::string nested(std::string_view open, std::string_view middle, std::string_view close, int levels = kLevels) {
  return repeat(open, levels) + std::string(middle) + repeat(close, levels);
}

// Finds the tree with span `span` anywhere in `stream`, without recursion.
const TokenTree* find_span(const TokenStream& stream, Span span) {
  // The worklist stands in for the call stack, since the searched streams can be thousands of
  // groups deep and SmallStack runs this search too. The pointers lead into the caller's stream,
  // which must outlive the returned tree.
  std::vector<const TokenStream*> pending{&stream};
  while (!pending.empty()) {
    const TokenStream* current = pending.back();
    pending.pop_back();
    for (const TokenTree& tree : *current) {
      // A group answers to two spans, its own and that of its closing delimiter, so an error
      // reported at a closer also counts as found.
      if (tree.span() == span || (tree.is_group() && tree.span_close() == span)) return &tree;
      if (tree.is_group()) pending.push_back(&tree.stream());
    }
  }
  return nullptr;
}

// One row of the table: the text to turn into tokens and the parser to run on it. The name appears
// only in failure output.
struct DeepCase {
  const char* name;
  std::string text;
  std::function<Status(Cursor&)> parse;
};

// Drops the parsed value, so parsers with different result types all fit the one signature in
// DeepCase. An error is passed on with its messages.
template <class T>
Status status_of(Result<T> result) {
  if (result) return ok_status();
  return result.take_error();
}

// Each row recurses by another route. Rows that repeat `&`, `-` or `Vec<` make flat token streams
// in which only the parser nests, while rows with `(`, `[` or `{` also nest the token tree itself.
std::vector<DeepCase> deep_cases() {
  return {
      {"references", repeat("&", kLevels) + "T", [](Cursor& c) { return status_of(parse_type(c)); }},
      {"parenthesised types", nested("(", "T", ")"), [](Cursor& c) { return status_of(parse_type(c)); }},
      {"slices", nested("[", "T", "]"), [](Cursor& c) { return status_of(parse_type(c)); }},
      {"generic arguments", nested("Vec<", "u8", ">"), [](Cursor& c) { return status_of(parse_type(c)); }},
      {"qualified paths", repeat("<", kLevels) + "T" + repeat(">::A", kLevels),
       [](Cursor& c) { return status_of(parse_type(c)); }},
      {"fn pointers", repeat("fn() -> ", kLevels) + "u8", [](Cursor& c) { return status_of(parse_type(c)); }},
      {"negations", repeat("-", kLevels) + "x", [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"parenthesised expressions", nested("(", "x", ")"), [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"arrays", nested("[", "x", "]"), [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"closures", repeat("|x| ", kLevels) + "x", [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"assignments", repeat("a = ", kLevels) + "x", [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"else if", "if a {}" + repeat(" else if a {}", kLevels), [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"meta values", "a = " + nested("(", "1", ")"), [](Cursor& c) { return status_of(parse_meta_list(c)); }},
      {"attributes", "#[a = " + nested("[", "1", "]") + "]",
       [](Cursor& c) { return status_of(parse_outer_attributes(c)); }},
      {"parameters", "fn f(x: " + repeat("&", kLevels) + "T)", [](Cursor& c) { return status_of(parse_signature(c)); }},
      {"bounds", "<T: " + nested("(", "A", ")") + ">", [](Cursor& c) { return status_of(parse_generics(c)); }},
      // Recursion that passes through several grammar areas on each level.
      {"patterns, paths, types and expressions", nested("A::<[u8; B::<", "u8", ">::C]>"),
       [](Cursor& c) { return status_of(parse_pat_single(c)); }},
      {"pattern range bounds", "1..=" + repeat("<", kLevels) + "T" + repeat(" as Tr>::A", kLevels),
       [](Cursor& c) { return status_of(parse_pat_single(c)); }},
      {"turbofish of fn pointers", "f::<" + nested("fn(", "u8", ")") + ">()",
       [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"attributes on attribute values", nested("#[a = ", "1", "]") + " x",
       [](Cursor& c) { return status_of(parse_expr(c)); }},
      {"higher-ranked bounds", "where T: " + nested("for<'a> Fn(", "", ")"),
       [](Cursor& c) { return status_of(parse_where_clause(c)); }},
      {"struct literals", nested("S { a: ", "1", " }"), [](Cursor& c) { return status_of(parse_expr(c)); }},
  };
}

// An ASSERT that fails returns from this function only, so the remaining cases are skipped but the
// calling test or thread body goes on to its cleanup.
void check_deep_cases() {
  for (const DeepCase& c : deep_cases()) {
    Source source(c.text);
    // Rules out a case that fails merely because its text gave no tokens.
    ASSERT_FALSE(source.tokens().empty()) << c.name;
    Result<Unit> result = parse_all(source.tokens(), c.parse);
    ASSERT_FALSE(result) << c.name;
    const ErrorMessage& message = result.error().messages()[0];
    EXPECT_EQ(message.text, "nesting too deep") << c.name;
    // The error covers one token, so both ends carry the same span. The next check then shows that
    // this span belongs to a tree of this very input.
    EXPECT_EQ(message.start, message.end) << c.name;
    EXPECT_NE(find_span(source.tokens(), message.start), nullptr) << c.name;
  }
}

TEST(Depth, DeepInputIsAnErrorAtTheBound) { check_deep_cases(); }

// AddressSanitizer's red zones make every frame several times larger.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kFrameGrowth = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature check has its own nested `#if`, because a preprocessor without `__has_feature` would
// reject the call even behind a `defined` test in the same condition.
constexpr std::size_t kFrameGrowth = 4;
#else
constexpr std::size_t kFrameGrowth = 1;
#endif
#else
constexpr std::size_t kFrameGrowth = 1;
#endif

// The same on a thread with a small stack: the bound, not the size of the
// main thread's stack, keeps the parser safe.
TEST(Depth, SmallStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The shift gives 2 MiB, so a growth factor of 4 makes the stack 8 MiB.
  pthread_attr_setstacksize(&attr, kFrameGrowth * (std::size_t{2} << 20));
  pthread_t thread;
  // The lambda captures nothing, which lets it convert to the plain function pointer that
  // pthread_create takes.
  auto body = [](void*) -> void* {
    check_deep_cases();
    return nullptr;
  };
  // ASSERT leaves the test here if no thread was started, since joining would then use an unset
  // thread id.
  ASSERT_EQ(pthread_create(&thread, &attr, body, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The trait of a qualified path is a plain path, as rustc reads it, so
// `<A as <A as ... u8>::X>::X` stops at its second `<` however deep it goes,
// in a type, an expression, a pattern or a meta value.
TEST(Depth, QualifiedPathTraitIsAPlainPath) {
  // The text is 1,000,002 characters long, which is why the failure output below shows only its
  // first 40.
  const std::string deep = repeat("<A as ", kLevels * 10) + "u8" + repeat(">::X", kLevels * 10);
  const std::function<Status(Cursor&)> parsers[] = {
      [](Cursor& c) { return status_of(parse_type(c)); },
      [](Cursor& c) { return status_of(parse_expr(c)); },
      [](Cursor& c) { return status_of(parse_pat_multi(c)); },
  };
  // The short second text must give the same error as the deep one, which shows that the depth
  // plays no part in it.
  for (const std::string& text : {deep, std::string("<A as <B as T>::X>::Y")}) {
    for (const auto& parse : parsers) {
      Source source(text);
      Result<Unit> result = parse_all(source.tokens(), parse);
      ASSERT_FALSE(result) << text.substr(0, 40);
      const ErrorMessage& message = result.error().messages()[0];
      EXPECT_EQ(message.text, "expected identifier, found `<`");
      // The trees start `<`, `A`, `as`, `<`, so index 3 is the second `<`, where a path has to
      // begin with an identifier.
      EXPECT_EQ(message.start, source.tokens()[3].span());
    }
  }
  // The prefix shifts the positions by two trees, and here only the failure itself is checked.
  Source meta("flavor = " + deep);
  EXPECT_FALSE(parse_all(meta.tokens(), parse_meta_list));
  // A qualified path may still stand inside the trait's generic arguments, and the trait may start
  // with `::`; only a `<` as its first token is refused.
  EXPECT_TRUE(parse_all(Source("<A as T<<B as U>::X>>::Y").tokens(), parse_type));
  EXPECT_TRUE(parse_all(Source("<A as ::T>::Y").tokens(), parse_type));
}

// Guards the other side of the bound: a limit set too low would reject these inputs.
TEST(Depth, ModerateNestingParses) {
  EXPECT_TRUE(parse_all(Source(nested("(", "1", ")", 40)).tokens(), parse_expr));
  EXPECT_TRUE(parse_all(Source(repeat("&", 100) + "T").tokens(), parse_type));
  EXPECT_TRUE(parse_all(Source(nested("Vec<", "u8", ">", 100)).tokens(), parse_type));
  // The comma in the closer makes each level a one-element tuple rather than a parenthesised type.
  EXPECT_TRUE(parse_all(Source(nested("(", "u8", ",)", 200)).tokens(), parse_type));
}

}  // namespace
}  // namespace velkan::syntax
