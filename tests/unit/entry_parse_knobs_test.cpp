// The generated entry function, token for token and span for span. In the
// renderings "@c" marks the call site, "@h" the first and "@t" the last
// token tree of the body's last statement, "@p" the `crate` path and "@u"
// any other token copied from the input.
#include <gtest/gtest.h>

#include <string>

#include "entry/configuration.hpp"
#include "entry/item_fn.hpp"
#include "entry/parse_knobs.hpp"
#include "entry_test_support.hpp"
#include "syntax/cursor.hpp"
#include "syntax/lit.hpp"

namespace velkan::entry {
namespace {

// Must differ from the spans of the lexed sources, since a token is named by its span and would
// otherwise be marked `@p` too.
constexpr Span kCrateSpan{100000};

// An expansion together with the names of the spans worth telling apart. In a rendering a marker
// holds until the next one appears. `head` and `runner` treat the last token tree as the
// function's body, so they need a non-empty output.
struct Generated {
  TokenStream tokens;
  SpanNames names;
  std::string rendered() const { return render(tokens, names); }
  // The head of the function: everything before its body.
  std::string head() const { return render_text(TokenStream(tokens.begin(), tokens.end() - 1)); }
  // The brace group that builds the runtime and blocks on the body.
  std::string runner() const {
    // Searches for the `allow` attribute, which stands directly before the runner. The `rfind`
    // from position 0 is a prefix test, so the `cfg` brackets are passed over. The loop stops one
    // short of the end so that a following tree exists.
    const TokenStream& body = tokens.back().stream();
    for (std::size_t i = 0; i + 1 < body.size(); ++i) {
      if (body[i].is_group(syntax::Delimiter::Bracket) && render_text(body[i].stream()).rfind("allow", 0) == 0) {
        return render(TokenStream{body[i + 1]}, names);
      }
    }
    // Equals no expected rendering, so a missing runner shows up by name in the failed comparison.
    return "<no runner>";
  }
};

// `head` and `tail` index the body's top-level token trees; -1 for none.
Generated generate(const char* function, bool is_test, FinalConfig config, int head = -1, int tail = -1) {
  Sources sources;
  TokenStream tokens = sources.lex(function);
  syntax::Result<ItemFn> item = syntax::parse_all(tokens, parse_item_fn);
  EXPECT_TRUE(item.ok()) << function;
  Generated out;
  const TokenStream& body = tokens.back().stream();
  // The order matters when `head` and `tail` name the same token: the first entry wins, and a body
  // of one token is rendered with `@h` throughout.
  if (head >= 0) out.names.emplace_back(body[head].span(), "h");
  if (tail >= 0) out.names.emplace_back(body[tail].span(), "t");
  out.names.emplace_back(kCrateSpan, "p");
  // If the item did not parse, the tokens stay empty.
  if (item.ok()) out.tokens = parse_knobs(item.take(), is_test, std::move(config));
  return out;
}

// Starts from the default error configuration, so the options other than the flavor keep their
// default values.
FinalConfig flavor(RuntimeFlavor flavor) {
  FinalConfig config = default_error_configuration();
  config.flavor = flavor;
  return config;
}

// Goes through a quoted literal, as the `crate` argument does, so the resulting path tokens carry
// `kCrateSpan`. If the text is no path, the expectation fails and an empty stream is returned.
TokenStream crate_path(const char* text) {
  syntax::Lit lit = syntax::classify_literal(TokenTree::literal(std::string("\"") + text + "\"", kCrateSpan));
  syntax::Result<syntax::Path> path = parse_path(lit, kCrateSpan, "crate");
  EXPECT_TRUE(path.ok()) << text;
  return path.ok() ? path.value().to_tokens() : TokenStream{};
}

// The attribute on the runner's brace group, as rendered with the spans left unmarked.
const std::string kAllow =
    "# [allow (clippy :: expect_used , clippy :: diverging_sub_expression , clippy :: needless_return , clippy :: "
    "unwrap_in_result)]";
// An empty `all ()` is true, so `not (all ())` is false and the panic is compiled out, while the
// runner under `cfg (all ())` is kept.
const std::string kFallback = "# [cfg (not (all ()))] {panic ! (\"fell through checks\")}";

TEST(ParseKnobs, MainOnMultiThread) {
  // The body is `run`, `()`, `.`, `await` and `;`, so the last statement reaches from index 0 to
  // index 4.
  Generated out = generate("async fn main() { run().await; }", false, flavor(RuntimeFlavor::MultiThread), 0, 4);
  // The spans of the generated code are split between the ends of that statement: the builder path
  // and `build` stand at `run`, most of the remaining chain at the `;`. The `let` line and the
  // `body` argument stay at the call site.
  EXPECT_EQ(out.rendered(),
            "@u fn main () {@c let body = async @u {@h run @u () . await @t ;} @c ; @t # [cfg (all ())] " + kAllow +
                " {return @h velkan :: runtime :: Builder :: new_multi_thread () @t . enable_all () . @h build () @t "
                ". expect (\"Failed building the Runtime\") . block_on (@c body) @t ;} " +
                kFallback + "}");
}

TEST(ParseKnobs, TestOnCurrentThreadWithReturnType) {
  // The last statement is `b()`, behind `a`, `()` and `;`, hence the indices 3 and 4.
  Generated out =
      generate("async fn t() -> Result<(), String> { a(); b() }", true, flavor(RuntimeFlavor::CurrentThread), 3, 4);
  // Beyond what main gets, a test carries the `test` attribute and pins its future, then rebinds
  // it as a `dyn Future`. The return type is repeated as `Output` and keeps its spans from the
  // input, which is why `@u` appears in the middle of generated code.
  EXPECT_EQ(out.rendered(),
            "# [:: core :: prelude :: v1 :: test] @u fn t () -> Result < () , String > {@c let body = async @u {a () "
            "; @h b @t ()} @c ; @h velkan @c :: pin ! (body) ; let body : :: core :: pin :: Pin < & mut dyn :: core "
            ":: future :: Future < Output = @u Result < () , String > @c >> = body ; @t # [cfg (all ())] " +
                kAllow +
                " {return @h velkan :: runtime :: Builder :: new_current_thread () @t . enable_all () . @h build () "
                "@t . expect (\"Failed building the Runtime\") . block_on (@c body) @t ;} " +
                kFallback + "}");
}

TEST(ParseKnobs, LocalFlavorGuardsItsRunner) {
  Generated out = generate("async fn main() { x }", false, flavor(RuntimeFlavor::Local), 0, 0);
  // Three conditions hang on `velkan_unstable`. Without it, `compile_error !` and the panic block
  // are compiled and the runner is not. With it, only the runner remains. This flavor uses the
  // current-thread builder and ends in `build_local` instead of `build`.
  EXPECT_EQ(out.rendered(),
            "@u fn main () {@c let body = async @u {@h x} @c ; # [cfg (not (velkan_unstable))] compile_error ! "
            "(\"The local runtime flavor is only available when `velkan_unstable` is set.\") ; @h # [cfg (all (@c "
            "velkan_unstable))] @h " +
                kAllow +
                " {return velkan :: runtime :: Builder :: new_current_thread () . enable_all () . build_local "
                "(Default :: default ()) . expect (\"Failed building the Runtime\") . block_on (@c body) @h ;} # [cfg "
                "(not (all (@c velkan_unstable)))] @h {panic ! (\"fell through checks\")}}");
}

TEST(ParseKnobs, EmptyBodyPutsEverythingAtTheCallSite) {
  // There is no last statement to borrow spans from, so neither `@h` nor `@t` can appear and the
  // generated code stays at the call site.
  Generated out = generate("async fn main() {}", false, default_error_configuration());
  EXPECT_EQ(out.rendered(),
            "@u fn main () {@c let body = async @u {} @c ; # [cfg (all ())] " + kAllow +
                " {return velkan :: runtime :: Builder :: new_current_thread () . enable_all () . build () . expect "
                "(\"Failed building the Runtime\") . block_on (body) ;} " +
                kFallback + "}");
}

TEST(ParseKnobs, OptionsFollowTheConstructorInAFixedOrder) {
  struct Case {
    bool is_test;
    FinalConfig config;
    std::string runner;
  };
  FinalConfig workers = flavor(RuntimeFlavor::MultiThread);
  workers.worker_threads = 4;
  FinalConfig paused_shutdown = flavor(RuntimeFlavor::CurrentThread);
  // An explicit `false` is still written out as `start_paused (false)`. Leaving the option unset
  // is what omits the call.
  paused_shutdown.start_paused = false;
  paused_shutdown.unhandled_panic = UnhandledPanic::ShutdownRuntime;
  // The options are assigned in a different order from the one expected in the output:
  // `worker_threads`, `start_paused`, then `unhandled_panic`.
  FinalConfig everything = flavor(RuntimeFlavor::MultiThread);
  everything.unhandled_panic = UnhandledPanic::Ignore;
  everything.start_paused = true;
  // The largest 64-bit value, 2 to the power of 64 minus 1. It must be printed in full, without
  // wrapping or turning negative.
  everything.worker_threads = 18446744073709551615u;
  FinalConfig local = flavor(RuntimeFlavor::Local);
  local.start_paused = true;
  local.unhandled_panic = UnhandledPanic::Ignore;
  FinalConfig crate_named = flavor(RuntimeFlavor::CurrentThread);
  // The leading colons belong to the given path, so they carry `@p` along with the name.
  crate_named.crate_name = crate_path("::my_rt");
  crate_named.unhandled_panic = UnhandledPanic::Ignore;

  // The common end of the chain. The local row spells out its own because it calls `build_local`.
  const std::string tail =
      " . enable_all () . build () . expect (\"Failed building the Runtime\") . block_on (body) ;}";
  const Case cases[] = {
      {false, workers, "{return velkan :: runtime :: Builder :: new_multi_thread () . worker_threads (4usize)" + tail},
      {false, paused_shutdown,
       "{return velkan :: runtime :: Builder :: new_current_thread () . start_paused (false) . unhandled_panic "
       "(velkan :: runtime :: UnhandledPanic :: ShutdownRuntime)" +
           tail},
      {true, everything,
       "{return velkan :: runtime :: Builder :: new_multi_thread () . worker_threads (18446744073709551615usize) . "
       "start_paused (true) . unhandled_panic (velkan :: runtime :: UnhandledPanic :: Ignore)" +
           tail},
      {true, local,
       "{return velkan :: runtime :: Builder :: new_current_thread () . start_paused (true) . unhandled_panic "
       "(velkan :: runtime :: UnhandledPanic :: Ignore) . enable_all () . build_local (Default :: default ()) . "
       "expect (\"Failed building the Runtime\") . block_on (body) ;}"},
      {true, crate_named,
       "{return @p :: my_rt @c :: runtime :: Builder :: new_current_thread () . unhandled_panic (@p :: my_rt @c :: "
       "runtime :: UnhandledPanic :: Ignore)" +
           tail},
  };
  for (const Case& c : cases) {
    // The body is empty, so head and tail spans coincide with the call site and only the crate
    // path brings in a marker.
    EXPECT_EQ(generate("async fn f() {}", c.is_test, c.config).runner(), c.runner);
  }
}

TEST(ParseKnobs, OptionCallsStandAtTheHeadAndTheirArgumentsAtTheCallSite) {
  FinalConfig config = flavor(RuntimeFlavor::MultiThread);
  config.worker_threads = 2;
  // The body is `x` and `;`, at indices 0 and 1. The call `worker_threads` stands at `x`, while
  // its value `2usize` stands at the call site.
  EXPECT_EQ(generate("async fn main() { x; }", false, config, 0, 1).runner(),
            "@t {return @h velkan :: runtime :: Builder :: new_multi_thread () . worker_threads (@c 2usize) @t . "
            "enable_all () . @h build () @t . expect (\"Failed building the Runtime\") . block_on (@c body) @t ;}");
  config = flavor(RuntimeFlavor::CurrentThread);
  config.start_paused = true;
  config.unhandled_panic = UnhandledPanic::ShutdownRuntime;
  // In the panic option the crate name still has the span of `x`, and the call site takes over
  // from the `::` behind it.
  EXPECT_EQ(generate("async fn main() { x; }", false, config, 0, 1).runner(),
            "@t {return @h velkan :: runtime :: Builder :: new_current_thread () . start_paused (@c true) @h . "
            "unhandled_panic (velkan @c :: runtime :: UnhandledPanic :: ShutdownRuntime) @t . enable_all () . @h "
            "build () @t . expect (\"Failed building the Runtime\") . block_on (@c body) @t ;}");
}

TEST(ParseKnobs, CratePathStandsWhereverTheRuntimeIsNamed) {
  FinalConfig config = flavor(RuntimeFlavor::CurrentThread);
  config.crate_name = crate_path("velkan1");
  Generated out = generate("async fn t() { x }", true, config, 0, 0);
  std::string rendered = out.rendered();
  // The `pin` macro is the one place outside the runner where a test names the runtime.
  EXPECT_NE(rendered.find("@c ; @p velkan1 @c :: pin ! (body) ;"), std::string::npos) << rendered;
  EXPECT_EQ(out.runner(),
            "@h {return @p velkan1 @h :: runtime :: Builder :: new_current_thread () . enable_all () . build () . "
            "expect (\"Failed building the Runtime\") . block_on (@c body) @h ;}");
  // The space in the search text matters: `velkan1` does not match it, but a default crate name
  // left over anywhere would.
  EXPECT_EQ(rendered.find("velkan "), std::string::npos) << rendered;
}

TEST(ParseKnobs, TestWithoutReturnTypeAwaitsUnit) {
  Generated out = generate("async fn t() {}", true, default_error_configuration());
  std::string rendered = out.rendered();
  // Without a written return type, `Output` must be spelled as `()`. The closing `#` shows that
  // the attributes of the runner follow directly.
  EXPECT_NE(rendered.find("{@c let body = async @u {} @c ; velkan :: pin ! (body) ; let body : :: core :: pin :: Pin < "
                          "& mut dyn :: core :: future :: Future < Output = () >> = body ; #"),
            std::string::npos)
      << rendered;
}

TEST(ParseKnobs, MainWithReturnTypeKeepsOneLetStatement) {
  Generated out = generate("async fn main() -> Result<(), E> { Ok(()) }", false, flavor(RuntimeFlavor::MultiThread));
  std::string body = render_text(out.tokens.back().stream());
  // Searching from position 0 anchors the text at the start of the body. The runner's attribute
  // comes right behind the first `;`, so main neither pins the future nor repeats its return type.
  EXPECT_EQ(body.rfind("let body = async {Ok (())} ; # [cfg (all ())]", 0), 0u) << body;
}

TEST(ParseKnobs, HeadLosesOnlyAsync) {
  // Qualifiers, generics, ABI, attributes and the trailing comma of `(u8,)` all survive. The last
  // row has no `async` to remove and passes unchanged, since the missing keyword is reported by
  // the driver and not here.
  const char* const cases[][2] = {
      {"pub(crate) async unsafe fn f<T: Copy>(x: T) -> T where T: Send {}",
       "pub (crate) unsafe fn f < T : Copy > (x : T) -> T where T : Send"},
      {"#[inline] #[doc = \"x\"] const async fn f() {}", "# [inline] # [doc = \"x\"] const fn f ()"},
      {"async extern \"C\" fn f(a: u8, b: (u8,)) {}", "extern \"C\" fn f (a : u8 , b : (u8 ,))"},
      {"fn not_async() {}", "fn not_async ()"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(generate(c[0], false, flavor(RuntimeFlavor::MultiThread)).head(), c[1]);
  }
  // Fixes the order in front of the signature: outer attributes, inner ones moved out of the body,
  // then the generated `test` attribute.
  EXPECT_EQ(generate("#[a] async fn t() { #![b] #![c] }", true, flavor(RuntimeFlavor::MultiThread)).head(),
            "# [a] # [b] # [c] # [:: core :: prelude :: v1 :: test] fn t ()");
}

TEST(ParseKnobs, BodyWithInnerAttributesIsRebuiltOverTheBraces) {
  Sources sources;
  TokenStream tokens = sources.lex("async fn main() { #![allow(unused)] let a = 1; a }");
  syntax::Result<ItemFn> item = syntax::parse_all(tokens, parse_item_fn);
  ASSERT_TRUE(item.ok());
  TokenStream out = parse_knobs(item.take(), false, flavor(RuntimeFlavor::MultiThread));
  // The inner attribute has left the body and opens the function as a `#` and a bracket group.
  EXPECT_EQ(render_text(TokenStream(out.begin(), out.begin() + 2)), "# [allow (unused)]");
  const TokenStream& body = out.back().stream();
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(render_text(TokenStream{body[4]}), "{let a = 1 ; a}");
  // Taking the attribute out means the group is built anew, and it must get back the span of the
  // original braces. The outer body of the generated function takes the same span.
  EXPECT_EQ(body[4].span(), tokens.back().span());
  EXPECT_EQ(out.back().span(), tokens.back().span());
}

}  // namespace
}  // namespace velkan::entry
