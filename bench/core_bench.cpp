// The core alone: each workload's invocations, lexed once, handed to their
// macro table handler again and again. Time and heap allocations are per
// invocation; the inputs are the text records that `bench/run` writes into
// the directory named by VELKAN_BENCH_INPUTS.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lib/macro_table.hpp"
#include "text/lexer.hpp"

namespace {

// Every heap allocation of the process goes through these counters.
std::size_t g_allocations = 0;
std::size_t g_bytes = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++g_allocations;
  g_bytes += size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_allocations;
  g_bytes += size;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using velkan::lib::MacroEntry;
using velkan::lib::MacroKind;
using velkan::syntax::TokenStream;

struct Invocation {
  TokenStream arguments;  // attribute macros only
  TokenStream input;      // the item, or the function-like macro's input
};

struct Workload {
  const MacroEntry* entry = nullptr;
  std::vector<Invocation> invocations;
};

TokenStream lex_or_exit(const std::string& text, const std::string& where, velkan::syntax::SpanMap& spans) {
  auto file = spans.add_file(where);
  auto result = velkan::syntax::lex(text, file, spans);
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", where.c_str(), result.error().messages().front().text.c_str());
    std::exit(1);
  }
  return result.take();
}

// A file is a line "attribute NAME" or "function NAME", then the records,
// separated by lines holding "%%"; an attribute record starts with the line
// of its arguments.
Workload read_workload(const std::filesystem::path& path, velkan::syntax::SpanMap& spans) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  std::string kind, name;
  std::istringstream header(text.substr(0, text.find('\n')));
  header >> kind >> name;
  Workload workload;
  workload.entry = velkan::lib::find_macro(name);
  if (workload.entry == nullptr) {
    std::fprintf(stderr, "%s: no macro named %s\n", path.c_str(), name.c_str());
    std::exit(1);
  }
  const std::string separator = "\n%%\n";
  std::size_t start = text.find('\n') + 1;
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    std::string record = text.substr(start, end - start);
    std::string where = path.string() + "#" + std::to_string(workload.invocations.size());
    Invocation invocation;
    if (workload.entry->kind == MacroKind::Attribute) {
      std::size_t line_end = record.find('\n');
      invocation.arguments = lex_or_exit(record.substr(0, line_end), where, spans);
      invocation.input = lex_or_exit(line_end == std::string::npos ? "" : record.substr(line_end + 1), where, spans);
    } else {
      invocation.input = lex_or_exit(record, where, spans);
    }
    workload.invocations.push_back(std::move(invocation));
    start = end + separator.size();
  }
  return workload;
}

velkan::lib::Expansion expand(const MacroEntry& entry, TokenStream arguments, TokenStream input) {
  return entry.kind == MacroKind::Attribute ? entry.attribute(std::move(arguments), std::move(input))
                                            : entry.function(std::move(input));
}

// One invocation per iteration, cycling through the workload. The copy of
// the input streams, which the bridge would build, is timed too but its
// allocations are not counted.
void run_workload(benchmark::State& state, const Workload* workload) {
  std::size_t next = 0;
  std::size_t allocations = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const Invocation& invocation = workload->invocations[next];
    next = next + 1 == workload->invocations.size() ? 0 : next + 1;
    TokenStream arguments = invocation.arguments;
    TokenStream input = invocation.input;
    std::size_t allocations_before = g_allocations;
    std::size_t bytes_before = g_bytes;
    velkan::lib::Expansion expansion = expand(*workload->entry, std::move(arguments), std::move(input));
    allocations += g_allocations - allocations_before;
    bytes += g_bytes - bytes_before;
    benchmark::DoNotOptimize(expansion);
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.counters["bytes_allocated"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// Every invocation of the workload once, as one benchmark iteration each.
void pass(const Workload& workload) {
  for (const Invocation& invocation : workload.invocations) {
    TokenStream arguments = invocation.arguments;
    TokenStream input = invocation.input;
    velkan::lib::Expansion expansion = expand(*workload.entry, std::move(arguments), std::move(input));
    benchmark::DoNotOptimize(expansion);
  }
}

// The pass that callgrind counts (`--toggle-collect=*counted_pass*`), after
// one that warms the allocator and resolves the library's symbols.
[[gnu::noinline]] void counted_pass(const Workload& workload) { pass(workload); }

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("VELKAN_BENCH_INPUTS");
  if (dir == nullptr) {
    std::fprintf(stderr, "VELKAN_BENCH_INPUTS names no directory; run `bash bench/run --parts core`\n");
    return 2;
  }
  velkan::syntax::SpanMap spans;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  // VELKAN_BENCH_COUNT=NAME: no timing; NAME's invocations once to warm up,
  // then once more inside the function that callgrind counts.
  if (const char* counted = std::getenv("VELKAN_BENCH_COUNT")) {
    for (const auto& path : files) {
      if (path.stem() != counted) continue;
      Workload workload = read_workload(path, spans);
      pass(workload);
      counted_pass(workload);
      std::printf("%zu invocations\n", workload.invocations.size());
      return 0;
    }
    std::fprintf(stderr, "no workload %s in %s\n", counted, dir);
    return 2;
  }
  std::vector<std::unique_ptr<Workload>> workloads;
  for (const auto& path : files) {
    workloads.push_back(std::make_unique<Workload>(read_workload(path, spans)));
    benchmark::RegisterBenchmark(("core/" + path.stem().string()).c_str(), run_workload, workloads.back().get());
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
