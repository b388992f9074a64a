// Runs invocations that reach every handler of the macro table through the C
// interface, once to count the allocations each makes, then once for every k
// with the k-th allocation failing (and once with every allocation from the
// k-th on failing). Each run must end in the out-of-memory status, never in
// `std::terminate`, and leave no allocation behind once the output is freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/c_abi.h"
#include "stand_in_compiler.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace {

// libc++ before 16 leaks a vector's new buffer when copying the elements
// into it runs out of memory in a constructor (copy, initializer list):
// there the statuses are checked, what is left behind is not.
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 160000
constexpr bool kCheckLeftBehind = false;
#else
constexpr bool kCheckLeftBehind = true;
#endif

// The allocation counter. Only allocations made by the core are counted and
// made to fail: the stand-in compiler's own work in the callback is not.
struct Allocations {
  bool counting = false;
  bool in_compiler = false;
  std::uint64_t counted = 0;
  std::uint64_t fail_at = 0;  // 0: none fails
  bool fail_after = false;    // every allocation from `fail_at` on fails
  std::int64_t live = 0;
};
Allocations allocations;

bool allocation_fails() {
  if (!allocations.counting || allocations.in_compiler) return false;
  ++allocations.counted;
  if (allocations.fail_at == 0) return false;
  return allocations.counted == allocations.fail_at ||
         (allocations.fail_after && allocations.counted > allocations.fail_at);
}

void* allocate(std::size_t size) noexcept {
  if (allocation_fails()) return nullptr;
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++allocations.live;
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  --allocations.live;
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  void* p = allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }

namespace {

using velkan::syntax::TokenStream;
using velkan::test_support::StandInCompiler;

// The stand-in compiler's callback, whose own allocations are not the core's.
int32_t expand_uncounted(void* context, uint32_t handle, VelkanStreamIn* stream) {
  bool was_in_compiler = allocations.in_compiler;
  allocations.in_compiler = true;
  int32_t status = StandInCompiler::expand(context, handle, stream);
  allocations.in_compiler = was_in_compiler;
  return status;
}

struct Case {
  const char* macro;
  const char* arguments;
  const char* item;
};

// Every handler, on its main path and on its error paths.
const Case kCases[] = {
    {"main", "worker_threads = 4, crate = \"::my::rt\"",
     "#[inline] pub async fn main() -> Result<(), E> { let (a, b) = { (1, [2]) }; run(a).await?; Ok(()) }"},
    {"main", "flavor = \"current_thread\", worker_threads = 2", "async fn main() { run().await; }"},
    {"main", "worker_threads = 0", "async fn main() {}"},
    {"main", "", "struct NotAFunction;"},
    {"main_rt", "flavor = \"local\"", "async fn start(a: u32, b: &str) -> u32 { a }"},
    {"test", "flavor = \"multi_thread\", start_paused = true", "#[should_panic] async fn t() { assert!(f().await); }"},
    {"test", "", "#[test] async fn twice() {}"},
    {"test_rt", "unhandled_panic = \"shutdown_runtime\"", "fn not_async() {}"},
    {"main_fail", "", "async fn main() {}"},
    {"test_fail", "", "async fn t() {}"},
    {"select_priv_declare_output_enum", "", "(_ _ _)"},
    {"select_priv_declare_output_enum", "", "a b"},
    {"select_priv_clean_pattern", "",
     "(ref a, &mut b, Some(mut c), S { ref d, e: ref mut f, .. }, [x, ref mut y @ ..])"},
    {"select_priv_clean_pattern", "", "a b"},
    // The crossing checks of the C interface, by their own entry point.
    {"roundtrip:rebuild", "", "a::b(c, [d, {e}], 'f', \"g\", 1.5e3)"},
    {"roundtrip:error", "", "fn f() { g() }"},
};

TokenStream lexed(const char* text) {
  auto result = velkan::syntax::lex_with_span(text, velkan::syntax::Span::call_site());
  if (!result) {
    std::fprintf(stderr, "cannot lex %s\n", text);
    std::exit(2);
  }
  return result.take();
}

struct Run {
  std::int32_t status = -1;
  std::string message;
  std::uint64_t allocations = 0;
  std::int64_t left_behind = 0;
};

Run run(const Case& c, const TokenStream& arguments, const TokenStream& item, std::uint64_t fail_at, bool fail_after) {
  Run result;
  result.message.reserve(128);  // before the count: the message is the test's own
  std::int64_t live_before = allocations.live;
  {
    StandInCompiler compiler;
    velkan::test_support::Level args_level = compiler.hand_over(arguments);
    velkan::test_support::Level item_level = compiler.hand_over(item);
    VelkanOutput output;
    allocations = Allocations{true, false, 0, fail_at, fail_after, allocations.live};
    velkan::test_support::invoke(c.macro, args_level.stream(), item_level.stream(), expand_uncounted, &compiler,
                                 output);
    allocations.fail_at = 0;
    result.status = output.status;
    result.message.assign(output.message == nullptr ? "" : std::string_view(output.message, output.message_len));
    velkan_free_output(&output);
    allocations.counting = false;
    result.allocations = allocations.counted;
  }
  result.left_behind = allocations.live - live_before;
  return result;
}

}  // namespace

int main() {
  int failures = 0;
  std::uint64_t runs = 0;
  for (const Case& c : kCases) {
    TokenStream arguments = lexed(c.arguments);
    TokenStream item = lexed(c.item);
    Run clean = run(c, arguments, item, 0, false);
    if (clean.status == VELKAN_FAILED || clean.left_behind != 0) {
      std::printf("FAIL %s on `%s`: without injection, status %d (%s), %lld allocations left\n", c.macro, c.item,
                  clean.status, clean.message.c_str(), static_cast<long long>(clean.left_behind));
      ++failures;
      continue;
    }
    for (std::uint64_t k = 1; k <= clean.allocations; ++k) {
      for (bool fail_after : {false, true}) {
        Run failed = run(c, arguments, item, k, fail_after);
        ++runs;
        if (failed.status != VELKAN_FAILED || failed.message != "out of memory" ||
            (kCheckLeftBehind && failed.left_behind != 0)) {
          std::printf("FAIL %s on `%s`, allocation %llu%s failing: status %d (%s), %lld allocations left\n", c.macro,
                      c.item, static_cast<unsigned long long>(k), fail_after ? " and later" : "", failed.status,
                      failed.message.c_str(), static_cast<long long>(failed.left_behind));
          ++failures;
        }
      }
    }
  }
  std::printf("%llu runs with a failing allocation, %d failed\n", static_cast<unsigned long long>(runs), failures);
  return failures == 0 ? 0 : 1;
}
