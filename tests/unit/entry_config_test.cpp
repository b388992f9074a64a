// The argument reader and the runtime configuration behind it: every option,
// value and message of `#[velkan::main(...)]` / `#[velkan::test(...)]`.
#include <gtest/gtest.h>

#include <string>

#include "entry/build_config.hpp"
#include "entry/configuration.hpp"
#include "entry/item_fn.hpp"
#include "entry_test_support.hpp"
#include "syntax/cursor.hpp"

namespace velkan::entry {
namespace {

// Flattens a configuration into one line that `check` compares with the text after "= " in a row.
// The flavor is printed first, then each option that has a value, in a fixed order whatever order
// the arguments had. An unset option leaves no trace, so a row such as "= local" also asserts that
// none of the other four was set.
std::string summary(const FinalConfig& config) {
  // Indexed by the numeric value of the flavor enum, so the names must stay in the enumerators'
  // order: 0 is current_thread, 1 multi_thread, 2 local. A further enumerator without a name here
  // would read past the end of the array.
  static constexpr const char* kFlavors[] = {"current_thread", "multi_thread", "local"};
  std::string out = kFlavors[static_cast<int>(config.flavor)];
  if (config.worker_threads) out += " workers=" + std::to_string(*config.worker_threads);
  // The outer test asks whether the option was given, the inner one what it was given as. An
  // explicit `start_paused = false` therefore prints " paused=false" and stays distinct from
  // leaving the option out.
  if (config.start_paused) out += std::string(" paused=") + (*config.start_paused ? "true" : "false");
  if (config.unhandled_panic) {
    // Whatever is not `Ignore` prints as "shutdown", so a third behavior would need its own branch
    // here to be told apart.
    out += std::string(" panic=") + (*config.unhandled_panic == UnhandledPanic::Ignore ? "ignore" : "shutdown");
  }
  // The path is rendered token by token with blanks between, which is why the rows expect `crate
  // :: rt` for the value "crate::rt".
  if (config.crate_name) out += " crate=" + render_text(*config.crate_name);
  return out;
}

// Names for the `is_test` flag, which decides the default flavor and whether messages say
// `velkan::main` or `velkan::test`.
constexpr bool kMain = false;
constexpr bool kTest = true;

// One row of the tables below. `rt_multi_thread` stands for the `rt-multi-thread` feature being
// enabled. `expected` is a std::string rather than a char pointer because some rows join their
// message at run time from `kOptions`.
struct Case {
  bool is_test;
  bool rt_multi_thread;
  const char* args;
  // "= summary" for a configuration, else the message...
  std::string expected;
  // ...and the source text under the start and the end of the error.
  const char* start = "";
  // Both stay empty in rows that expect a configuration, since `check` reads them only on the
  // error branch. An error covering a single token names the same text twice.
  const char* end = "";
};

// Lexes and parses the function and the arguments, then hands both to `build_config`, whose result
// is what the tests look at. The caller owns `sources` and passes it by reference, because the
// spans in a returned error are later looked up in that same object.
syntax::Result<FinalConfig> run(Sources& sources, const char* function, const char* args, bool is_test,
                                bool rt_multi_thread) {
  syntax::Result<ItemFn> item = syntax::parse_all(sources.lex(function), parse_item_fn);
  // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
  // cannot be used in a function that returns a result.
  EXPECT_TRUE(item.ok());
  syntax::Result<syntax::MetaList> list = syntax::parse_all(sources.lex(args), syntax::parse_meta_list);
  EXPECT_TRUE(list.ok()) << args;
  // The EXPECTs above do not stop the function, so this return keeps `value()` and `take()` from
  // being called on a failed parse. Its text matches no row, so a row that expects an error cannot
  // pass by accident when the setup broke.
  if (!item.ok() || !list.ok()) return syntax::SyntaxError("test setup failed", Span::call_site());
  return build_config(item.value(), list.take(), is_test, rt_multi_thread);
}

// Runs one row and picks the kind of check from the prefix of `expected`. The default function is
// async, as the missing keyword is reported before any argument is looked at and would hide the
// message a row is about.
void check(const Case& c, const char* function = "async fn f() {}") {
  Sources sources;
  syntax::Result<FinalConfig> config = run(sources, function, c.args, c.is_test, c.rt_multi_thread);
  // Labels later failures with the row, for example `main_rt(flavor = "local")`; the "_rt" suffix
  // marks rows with the multi-thread feature off.
  SCOPED_TRACE(std::string(c.is_test ? "test" : "main") + (c.rt_multi_thread ? "" : "_rt") + "(" + c.args + ")");
  // `rfind` with position 0 can match only at the very start, so this is a prefix test. A message
  // must therefore not begin with "= ", or it would be compared as a summary.
  if (c.expected.rfind("= ", 0) == 0) {
    // The streamed text is evaluated only when the assertion fails, so `error()` is not reached
    // for a good configuration. The ASSERT_FALSE below relies on the same thing for `value()`.
    ASSERT_TRUE(config.ok()) << config.error().messages()[0].text;
    EXPECT_EQ(summary(config.value()), c.expected.substr(2));
  } else {
    ASSERT_FALSE(config.ok()) << summary(config.value());
    testing::expect_error(sources, config.error(), {c.expected, c.start, c.end});
  }
}

// Shared tail of the unknown-name messages. Rows for a bare name add a final "." and rows for
// `name = value` do not, so the full stop is left out here.
const std::string kOptions =
    "is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`";

TEST(Configuration, FlavorsDefaultsAndTheMultiThreadFeature) {
  const Case cases[] = {
      {kMain, true, "", "= multi_thread"},
      {kTest, true, "", "= current_thread"},
      {kTest, false, "", "= current_thread"},
      {kMain, false, "", "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.",
       "<call site>", "<call site>"},
      {kMain, false, "flavor = \"multi_thread\"",
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.", "<call site>", "<call site>"},
      {kTest, false, "flavor = \"multi_thread\"",
       "The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.", "<call site>", "<call site>"},
      {kMain, false, "flavor = \"local\"", "= local"},
      {kMain, false, "flavor = \"current_thread\"", "= current_thread"},
      {kTest, true, "flavor = \"multi_thread\"", "= multi_thread"},
      {kMain, false, "start_paused = true",
       "The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.", "<call site>",
       "<call site>"},
      {kMain, true, "flavor = \"Multi_Thread\"",
       "No such runtime flavor `Multi_Thread`. The runtime flavors are `current_thread`, `local`, and `multi_thread`.",
       "\"Multi_Thread\"", "\"Multi_Thread\""},
      {kMain, true, "flavor = \"single_threaded\"",
       "No such runtime flavor `single_threaded`. The runtime flavors are `current_thread`, `local`, and "
       "`multi_thread`.",
       "\"single_threaded\"", "\"single_threaded\""},
      {kMain, true, "flavor = \"single_thread\"", "The single threaded runtime flavor is called `current_thread`.",
       "\"single_thread\"", "\"single_thread\""},
      {kMain, true, "flavor = \"basic_scheduler\"",
       "The `basic_scheduler` runtime flavor has been renamed to `current_thread`.", "\"basic_scheduler\"",
       "\"basic_scheduler\""},
      {kMain, true, "flavor = \"threaded_scheduler\"",
       "The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.", "\"threaded_scheduler\"",
       "\"threaded_scheduler\""},
      {kMain, true, "flavor = r\"local\"", "= local"},
      {kMain, true, "flavor = \"loc\\u{61}l\"", "= local"},
      {kMain, true, "flavor = 1", "Failed to parse value of `flavor` as string.", "1", "1"},
      {kMain, true, "flavor = b\"local\"", "Failed to parse value of `flavor` as string.", "b\"local\"", "b\"local\""},
      {kMain, true, "flavor = \"local\", flavor = \"local\"", "`flavor` set multiple times.", "\"local\"", "\"local\""},
  };
  for (const Case& c : cases) check(c);
}

// Flavor conflicts are judged once all arguments are read, so `flavor` may come last.
// `worker_threads` is checked before `start_paused`: with both set on a test, the first is
// refused, and adding `flavor = "multi_thread"` moves the error to the second. A repeated option
// is reported before its new value is read, so `worker_threads = "x"` after `worker_threads = 2`
// is a duplicate, not a bad integer. The largest count taken is 18446744073709551615, and one more
// no longer fits.
TEST(Configuration, OptionsAndTheFlavorsThatTakeThem) {
  const Case cases[] = {
      {kMain, true, "worker_threads = 4", "= multi_thread workers=4"},
      {kMain, true, "worker_threads = 0x10", "= multi_thread workers=16"},
      {kMain, true, "worker_threads = 4u8", "= multi_thread workers=4"},
      {kMain, true, "worker_threads = 1_000", "= multi_thread workers=1000"},
      {kMain, true, "worker_threads = 18446744073709551615", "= multi_thread workers=18446744073709551615"},
      {kMain, true, "worker_threads = 0", "`worker_threads` may not be 0.", "0", "0"},
      {kMain, true, "worker_threads = 0x0", "`worker_threads` may not be 0.", "0x0", "0x0"},
      {kMain, true, "worker_threads = 18446744073709551616",
       "Failed to parse value of `worker_threads` as integer: number too large to fit in target type",
       "18446744073709551616", "18446744073709551616"},
      {kMain, true, "worker_threads = \"4\"", "Failed to parse value of `worker_threads` as integer.", "\"4\"",
       "\"4\""},
      {kMain, true, "worker_threads = 4.0", "Failed to parse value of `worker_threads` as integer.", "4.0", "4.0"},
      {kMain, true, "worker_threads = 2, worker_threads = \"x\"", "`worker_threads` set multiple times.", "\"x\"",
       "\"x\""},
      {kTest, true, "worker_threads = 4",
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[velkan::test(flavor = \"multi_thread\")]`",
       "4", "4"},
      {kMain, true, "flavor = \"local\", worker_threads = 4",
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[velkan::main(flavor = \"multi_thread\")]`",
       "4", "4"},
      {kTest, true, "worker_threads = 4, start_paused = true",
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[velkan::test(flavor = \"multi_thread\")]`",
       "4", "4"},
      {kTest, true, "worker_threads = 4, start_paused = true, flavor = \"multi_thread\"",
       "The `start_paused` option requires the `current_thread` runtime flavor. Use "
       "`#[velkan::test(flavor = \"current_thread\")]`",
       "true", "true"},
      {kMain, true, "start_paused = true",
       "The `start_paused` option requires the `current_thread` runtime flavor. Use "
       "`#[velkan::main(flavor = \"current_thread\")]`",
       "true", "true"},
      {kTest, true, "start_paused = true", "= current_thread paused=true"},
      {kMain, false, "start_paused = false, flavor = \"local\"", "= local paused=false"},
      {kTest, true, "start_paused = \"true\"", "Failed to parse value of `start_paused` as bool.", "\"true\"",
       "\"true\""},
      {kTest, true, "start_paused = 1", "Failed to parse value of `start_paused` as bool.", "1", "1"},
      {kTest, true, "start_paused = true, start_paused = 1", "`start_paused` set multiple times.", "1", "1"},
      {kTest, true, "unhandled_panic = \"shutdown_runtime\"", "= current_thread panic=shutdown"},
      {kTest, true, "unhandled_panic = \"ignore\", flavor = \"local\"", "= local panic=ignore"},
      {kTest, true, "unhandled_panic = \"Ignore\"",
       "No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and "
       "`shutdown_runtime`.",
       "\"Ignore\"", "\"Ignore\""},
      {kTest, true, "unhandled_panic = 2", "Failed to parse value of `unhandled_panic` as string.", "2", "2"},
      {kTest, true, "unhandled_panic = \"ignore\", unhandled_panic = \"x\"", "`unhandled_panic` set multiple times.",
       "\"x\"", "\"x\""},
      {kTest, true, "flavor = \"multi_thread\", unhandled_panic = \"shutdown_runtime\"",
       "The `unhandled_panic` option requires the `current_thread` runtime flavor. Use "
       "`#[velkan::test(flavor = \"current_thread\")]`",
       "\"shutdown_runtime\"", "\"shutdown_runtime\""},
      {kTest, true, "crate = \"velkan1\"", "= current_thread crate=velkan1"},
      {kTest, true, "crate = \"::my_rt\"", "= current_thread crate=:: my_rt"},
      {kTest, true, "crate = \"crate::rt\"", "= current_thread crate=crate :: rt"},
      {kTest, true, "crate = \"a b\"", "Failed to parse value of `crate` as path: \"a b\"", "\"a b\"", "\"a b\""},
      {kTest, true, "crate = \"\"", "Failed to parse value of `crate` as path: \"\"", "\"\"", "\"\""},
      {kTest, true, "crate = \"a::\"", "Failed to parse value of `crate` as path: \"a::\"", "\"a::\"", "\"a::\""},
      {kTest, true, "crate = \"a\\\"\"", "Failed to parse value of `crate` as path: \"a\"\"", "\"a\\\"\"", "\"a\\\"\""},
      {kTest, true, "crate = 3", "Failed to parse value of `crate` as path.", "3", "3"},
      {kTest, true, "crate = \"a\", crate = 3", "`crate` set multiple times.", "3", "3"},
      {kMain, true,
       "unhandled_panic = \"ignore\", crate = \"rt\", start_paused = true, worker_threads = 3, flavor = "
       "\"current_thread\"",
       "The `worker_threads` option requires the `multi_thread` runtime flavor. Use "
       "`#[velkan::main(flavor = \"multi_thread\")]`",
       "3", "3"},
      {kMain, true, "unhandled_panic = \"ignore\", crate = \"rt\", start_paused = true, flavor = \"current_thread\",",
       "= current_thread paused=true panic=ignore crate=rt"},
  };
  for (const Case& c : cases) check(c);
}

// Option names are lowercased before matching, but `r#flavor` is not `flavor`. A value that is no
// literal is reported before the name is judged, so `bogus = some::value` gives "Must be a
// literal". `-1` fails the same way, being a punctuation token and a literal. Arguments are taken
// left to right and the first mistake wins: in `worker_threads = 0, bogus` the zero is reported.
TEST(ArgumentReader, NamesAndMistakes) {
  const Case cases[] = {
      {kMain, true, "multi_thread", "Set the runtime flavor with #[velkan::main(flavor = \"multi_thread\")].",
       "multi_thread", "multi_thread"},
      {kMain, true, "threaded_scheduler", "Set the runtime flavor with #[velkan::main(flavor = \"multi_thread\")].",
       "threaded_scheduler", "threaded_scheduler"},
      {kTest, true, "basic_scheduler", "Set the runtime flavor with #[velkan::test(flavor = \"current_thread\")].",
       "basic_scheduler", "basic_scheduler"},
      {kTest, true, "Current_Thread", "Set the runtime flavor with #[velkan::test(flavor = \"current_thread\")].",
       "Current_Thread", "Current_Thread"},
      {kMain, true, "single_threaded", "Set the runtime flavor with #[velkan::main(flavor = \"current_thread\")].",
       "single_threaded", "single_threaded"},
      {kMain, true, "single_thread", "Unknown attribute single_thread " + kOptions + ".", "single_thread",
       "single_thread"},
      {kMain, true, "core_threads", "Unknown attribute core_threads " + kOptions + ".", "core_threads", "core_threads"},
      {kMain, true, "flavor", "The `flavor` attribute requires an argument.", "flavor", "flavor"},
      {kMain, true, "Crate", "The `crate` attribute requires an argument.", "Crate", "Crate"},
      {kMain, true, "crate", "The `crate` attribute requires an argument.", "crate", "crate"},
      {kMain, true, "WORKER_THREADS", "The `worker_threads` attribute requires an argument.", "WORKER_THREADS",
       "WORKER_THREADS"},
      {kMain, true, "start_paused", "The `start_paused` attribute requires an argument.", "start_paused",
       "start_paused"},
      {kMain, true, "unhandled_panic", "The `unhandled_panic` attribute requires an argument.", "unhandled_panic",
       "unhandled_panic"},
      {kMain, true, "a::b", "Must have specified ident", "a", "b"},
      {kMain, true, "::flavor", "Must have specified ident", ":", "flavor"},
      {kMain, true, "Flavor = \"local\"", "= local"},
      {kMain, true, "WORKER_THREADS = 2", "= multi_thread workers=2"},
      {kMain, true, "FOO = 1", "Unknown attribute foo " + kOptions, "FOO", "1"},
      {kMain, true, "r#flavor = \"local\"", "Unknown attribute r#flavor " + kOptions, "r#flavor", "\"local\""},
      {kMain, true,
       "\xC3\x9C"
       "BER = 1",
       "Unknown attribute \xC3\xBC"
       "ber " +
           kOptions,
       "\xC3\x9C"
       "BER",
       "1"},
      // Full case mapping: `İ` lowers to `i` and a combining dot, a final
      // `Σ` to `ς`.
      {kMain, true, "\xC4\xB0 = 1", "Unknown attribute i\xCC\x87 " + kOptions, "\xC4\xB0", "1"},
      {kMain, true, "\xCE\x91\xCE\xA3 = 1", "Unknown attribute \xCE\xB1\xCF\x82 " + kOptions, "\xCE\x91\xCE\xA3", "1"},
      {kMain, true, "core_threads = 4", "Attribute `core_threads` is renamed to `worker_threads`", "core_threads", "4"},
      {kMain, true, "core_threads = some_value", "Must be a literal", "some_value", "some_value"},
      {kMain, true, "bogus = some::value", "Must be a literal", "some", "value"},
      {kMain, true, "worker_threads = threads()", "Must be a literal", "threads", "()"},
      {kMain, true, "worker_threads = -1", "Must be a literal", "-", "1"},
      {kMain, true, "flavor(\"local\")", "Unknown attribute inside the macro", "flavor", "(\"local\")"},
      {kMain, true, "flavor[x]", "Unknown attribute inside the macro", "flavor", "[x]"},
      {kMain, true, "velkan::flavor = \"local\"", "Must have specified ident", "velkan", "\"local\""},
      {kMain, true, "worker_threads = 0, bogus", "`worker_threads` may not be 0.", "0", "0"},
      {kMain, true, "flavor = \"local\", flavor = \"x\", bogus", "`flavor` set multiple times.", "\"x\"", "\"x\""},
      {kMain, true, "worker_threads = 2, flavor(x)", "Unknown attribute inside the macro", "flavor", "(x)"},
  };
  for (const Case& c : cases) check(c);
}

// The empty list would be a valid configuration for an async function and the other three would
// each fail with a message of their own, so getting the same error for all four shows the order.
// The error sits on `fn`.
TEST(ArgumentReader, AsyncIsCheckedBeforeAnyArgument) {
  for (const char* args : {"", "bogus", "flavor(x), y = z", "worker_threads = 0"}) {
    Case c{kMain, true, args, "the `async` keyword is missing from the function declaration", "fn", "fn"};
    check(c, "pub unsafe fn f() {}");
  }
}

TEST(ArgumentReader, LiteralInAnInvisibleGroupIsNoLiteral) {
  syntax::Result<ItemFn> item = syntax::parse_all(Sources().lex("async fn f() {}"), parse_item_fn);
  ASSERT_TRUE(item.ok());
  // Built by hand because an invisible group has no spelling that could be lexed. Each token gets
  // its own span number, so the assertions can tell the group (4) from the literal inside it (3).
  TokenStream args{TokenTree::ident("flavor", Span{1}), TokenTree::punct('=', syntax::Spacing::Alone, Span{2}),
                   TokenTree::group(syntax::Delimiter::None, {TokenTree::literal("\"local\"", Span{3})}, Span{4})};
  syntax::Result<syntax::MetaList> list = syntax::parse_all(args, syntax::parse_meta_list);
  ASSERT_TRUE(list.ok());
  syntax::Result<FinalConfig> config = build_config(item.value(), list.take(), false, true);
  ASSERT_FALSE(config.ok());
  EXPECT_EQ(config.error().messages()[0].text, "Must be a literal");
  // Both ends are the group's span, not the 3 of the literal it wraps.
  EXPECT_EQ(config.error().messages()[0].start, Span{4});
  EXPECT_EQ(config.error().messages()[0].end, Span{4});
}

TEST(Configuration, CratePathTokensTakeTheLiteralsSpan) {
  Sources sources;
  syntax::Result<FinalConfig> config = run(sources, "async fn f() {}", "crate = \"::a::b\"", true, true);
  ASSERT_TRUE(config.ok());
  TokenStream path = *config.value().crate_name;
  // `::a::b` is six trees, since each `::` is two `:` tokens: `:` `:` `a` `:` `:` `b`.
  ASSERT_EQ(path.size(), 6u);
  for (const TokenTree& tree : path) EXPECT_EQ(sources.text(tree.span()), "\"::a::b\"");
  // The first `:` must be joint with the second for the pair to read as `::`; the second stands
  // before `a` and is not joint.
  EXPECT_TRUE(path[0].is_joint());
  EXPECT_FALSE(path[1].is_joint());
}

TEST(Configuration, ValueReadersTakeUnclassifiedLiteralsAsText) {
  // A literal of kind Verbatim, made directly since the readers are called here without the
  // argument parser. `parse_string` hands back its token text unchanged, while the bool, integer
  // and path readers refuse it.
  syntax::Lit odd{syntax::LitKind::Verbatim, TokenTree::literal("'weird", Span{5})};
  syntax::Result<std::string> text = parse_string(odd, Span{5}, "flavor");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value(), "'weird");
  // The unary plus turns each lambda into a plain function pointer. Closures have distinct types,
  // and the braced list needs a single one. Returning `ok()` likewise evens out the readers'
  // different result types.
  for (auto reader : {+[](syntax::Lit lit) { return parse_bool(lit, Span{6}, "x").ok(); },
                      +[](syntax::Lit lit) { return parse_int(lit, Span{6}, "x").ok(); },
                      +[](syntax::Lit lit) { return parse_path(lit, Span{6}, "x").ok(); }}) {
    EXPECT_FALSE(reader(odd));
  }
  syntax::Result<bool> flag = parse_bool(odd, Span{6}, "start_paused");
  ASSERT_FALSE(flag.ok());
  EXPECT_EQ(flag.error().messages()[0].text, "Failed to parse value of `start_paused` as bool.");
  // The literal carries span 5 and the call passes 6, so this shows that the error uses the span
  // argument and not the token's own.
  EXPECT_EQ(flag.error().messages()[0].start, Span{6});
}

// `summary` appends each option that has a value, so the bare flavor name also proves that worker
// threads, pausing, panic behavior and crate name are unset.
TEST(Configuration, DefaultErrorConfigurationIsCurrentThreadAlone) {
  EXPECT_EQ(summary(default_error_configuration()), "current_thread");
}

}  // namespace
}  // namespace velkan::entry
