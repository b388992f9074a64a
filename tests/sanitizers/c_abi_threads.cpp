// The C interface called from several threads at once, as a compiler that
// expands macros in parallel would call it: every row of the macro table and
// both crossing checks, on a set of inputs, from 8 threads at the same time.
// Each output must be exactly the one a single-threaded run gave. Built with
// ThreadSanitizer by scripts/test-rustc-sanitizers, so a data race inside the
// core is reported even when the outputs happen to agree.
//
// The inputs are lexed up front by the core's lexer, then handed over the way
// the Rust side hands them: one level at a time, groups as indices whose
// contents the core asks for through the callback.
#include "bridge/c_abi.h"
#include "stand_in_compiler.hpp"
#include "text/lexer.hpp"

#include <cstdint>
#include <cstdio>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using velkan::syntax::TokenStream;

struct Input {
  const char* macro;  // a row of the table, or "roundtrip:rebuild" / "roundtrip:error"
  const char* args;
  const char* item;
};

// Every handler on its ordinary input, on options and on errors.
const Input kInputs[] = {
    {"main", "", "async fn main() { let x = 1; println!(\"{}\", x); }"},
    {"main", "flavor = \"current_thread\", start_paused = true", "async fn main() -> u8 { 1 }"},
    {"main", "flavor = \"multi_thread\", worker_threads = 4", "pub async fn main<'a>() where u8: Copy {}"},
    {"main", "crate = \"my_rt\", unhandled_panic = \"shutdown_runtime\"", "async fn main() {}"},
    {"main", "flavor = 1 1", "fn main() {} x"},
    {"main", "", "async fn main(x: u8) {}"},
    {"main_rt", "", "#[doc = \"d\"] async fn main() { async {}.await }"},
    {"main_rt", "flavor = \"multi_thread\"", "async fn main() {}"},
    {"test", "", "async fn t() { assert_eq!(1, 1); }"},
    {"test", "start_paused = true", "#[should_panic] async fn t() -> Result<(), ()> { Ok(()) }"},
    {"test", "flavor = \"current_thread\", worker_threads = 2", "async fn t() {}"},
    {"test_rt", "", "async fn t() { #![allow(unused)] let _ = 1; }"},
    {"main_fail", "flavor = \"current_thread\"", "async fn main() { body() }"},
    {"test_fail", "", "async fn t() {}"},
    {"select_priv_declare_output_enum", "", "(_ _ _)"},
    {"select_priv_declare_output_enum", "",
     "(_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ "
     "_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _)"},
    {"select_priv_declare_output_enum", "", "a"},
    {"select_priv_clean_pattern", "", "(ref a, mut b)"},
    {"select_priv_clean_pattern", "", "Some(&mut (ref x, [ref mut y, ..], S { ref z, .. }))"},
    {"select_priv_clean_pattern", "", "ref x y"},
    {"roundtrip:rebuild", "", "r#type 'a b\"x\" 1.0e3f64 c\"s\" br##\"r\"## :: -> ..= #[doc] { [ ( ) ] }"},
    {"roundtrip:error", "", "a (b) c"},
    {"no_such_macro", "", ""},
};

struct Lexed {
  TokenStream args;
  TokenStream item;
};

// Everything an output says, as text: status, message and every record.
std::string describe(const VelkanOutput& output) {
  std::string out = "status " + std::to_string(output.status) + " " + std::string(output.message, output.message_len);
  for (std::size_t i = 0; i < output.len; ++i) {
    const VelkanTokenOut& r = output.tokens[i];
    out += "\n" + std::to_string(r.kind) + " " + std::to_string(r.spacing) + " " + std::to_string(r.delimiter) + " " +
           std::to_string(r.ch) + " @" + std::to_string(r.span) + " o" + std::to_string(r.origin) + " d" +
           std::to_string(r.descendants) + " " + std::string(output.text + r.text_offset, r.text_len);
  }
  return out;
}

std::string run(const Input& input, const Lexed& lexed) {
  // The compiler's side grows as groups are expanded: each invocation has
  // its own.
  velkan::test_support::StandInCompiler compiler;
  velkan::test_support::Level args = compiler.hand_over(lexed.args);
  velkan::test_support::Level item = compiler.hand_over(lexed.item);
  VelkanOutput output;
  velkan::test_support::invoke(input.macro, args.stream(), item.stream(), velkan::test_support::StandInCompiler::expand,
                               &compiler, output);
  std::string text = describe(output);
  velkan_free_output(&output);
  return text;
}

}  // namespace

int main() {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  constexpr std::size_t kCount = sizeof(kInputs) / sizeof(kInputs[0]);

  velkan::syntax::SpanMap spans;
  std::vector<Lexed> lexed;
  for (const Input& input : kInputs) {
    auto args = velkan::syntax::lex(input.args, spans.add_file("args"), spans);
    auto item = velkan::syntax::lex(input.item, spans.add_file("item"), spans);
    if (!args || !item) {
      std::fprintf(stderr, "c_abi_threads: cannot lex the input for %s\n", input.macro);
      return 1;
    }
    lexed.push_back({args.value(), item.value()});
  }
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kCount; ++i) expected.push_back(run(kInputs[i], lexed[i]));
  // The table must have answered with tokens for most rows, or the check
  // compares errors only.
  std::size_t with_tokens = 0;
  for (const std::string& e : expected)
    with_tokens += e.rfind("status 0 ", 0) == 0 && e.find('\n') != std::string::npos;
  if (with_tokens < kCount / 2) {
    std::fprintf(stderr, "c_abi_threads: only %zu of %zu inputs expand to tokens\n", with_tokens, kCount);
    return 1;
  }

  std::vector<int> mismatches(kThreads, 0);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        // Each thread walks the inputs from a different place.
        for (std::size_t k = 0; k < kCount; ++k) {
          std::size_t i = (k + static_cast<std::size_t>(t) * 3) % kCount;
          if (run(kInputs[i], lexed[i]) != expected[i]) {
            if (mismatches[t]++ == 0)
              std::fprintf(stderr, "c_abi_threads: thread %d: %s differs\n", t, kInputs[i].macro);
          }
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  int total = 0;
  for (int m : mismatches) total += m;
  std::printf("c_abi_threads: %d threads x %d rounds x %zu inputs, %d outputs differ from the single-threaded run\n",
              kThreads, kRounds, kCount, total);
  return total == 0 ? 0 : 1;
}
