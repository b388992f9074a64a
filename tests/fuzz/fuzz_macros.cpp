// The handlers of the macro table on token trees. Each build of this file
// covers the rows VELKAN_FUZZ_FIRST_ROW to VELKAN_FUZZ_LAST_ROW (1-based, as
// in the table); the first input byte picks one of them, then come the
// handler's streams (see token_decoder.hpp): for an attribute, the argument
// stream and then the item stream (in text mode, split at the first newline).
//
// Checked on every run:
// - a handler keeps no state: the same input gives the same output twice;
// - every span in the output is the call site or a span of the input;
// - `main`, `main_rt`, `test`, `test_rt` return the item as received followed
//   by one compile error, or one function item followed by at most one;
// - `main_fail` and `test_fail` return exactly their one compile error;
// - `select_priv_declare_output_enum` returns tokens or aborts with one of
//   its two messages, exactly when its input calls for it;
// - `select_priv_clean_pattern` returns its input, or its input without some
//   `ref` / `mut` identifiers, which is again a single pattern;
// - when the inputs print to text and lex back to themselves, so does the
//   output (for outputs nested at most 200 deep: the printed text of deeper
//   ones is large enough to slow the search down, and the deep input tests
//   print those).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "expansion_checks.hpp"
#include "lib/macro_table.hpp"
#include "require.hpp"
#include "syntax/cursor.hpp"
#include "syntax/pat.hpp"
#include "token_decoder.hpp"

#ifndef VELKAN_FUZZ_FIRST_ROW
#define VELKAN_FUZZ_FIRST_ROW 1
#endif
#ifndef VELKAN_FUZZ_LAST_ROW
#define VELKAN_FUZZ_LAST_ROW 8
#endif

using velkan::fuzz::require;
using velkan::lib::Expansion;
using velkan::lib::MacroEntry;
using velkan::lib::MacroKind;
using namespace velkan::syntax;

namespace {

bool same_expansion(const Expansion& a, const Expansion& b) {
  return a.abort_message == b.abort_message && same_tokens(a.tokens, b.tokens);
}

void check_entry_attribute(const TokenStream& item, const Expansion& expansion) {
  require(!expansion.abort_message, "an attribute handler aborted");
  TokenStream rest = expansion.tokens;
  bool has_error = velkan::checks::take_trailing_compile_error(rest).has_value();
  if (same_tokens(rest, item)) {
    require(has_error, "the item came back unchanged without an error");
  } else {
    require(velkan::checks::is_function_item(rest), "the output is neither the item nor one function item");
  }
}

void check_failing_variant(std::string_view name, const Expansion& expansion) {
  require(!expansion.abort_message, "a failing variant aborted");
  TokenStream rest = expansion.tokens;
  auto message = velkan::checks::take_trailing_compile_error(rest);
  const std::string expected = name == "main_fail" ? "\"The #[velkan::main] macro requires rt or rt-multi-thread.\""
                                                   : "\"The #[velkan::test] macro requires rt or rt-multi-thread.\"";
  require(message == expected, "a failing variant without its error");
  require(rest.empty(), "a failing variant returned more than its error");
  for (const TokenTree& tree : expansion.tokens) require(tree.span().is_call_site(), "an error off the call site");
}

void check_declare_output_enum(const TokenStream& input, const Expansion& expansion) {
  if (input.empty() || !input.front().is_group()) {
    require(expansion.abort_message == "unexpected macro input", "input without a group not refused");
  } else if (input.front().stream().size() > 64) {
    require(expansion.abort_message == "up to 64 branches supported", "more than 64 branches not refused");
  } else {
    require(!expansion.abort_message, "a usable input refused");
    require(!expansion.tokens.empty(), "no declarations");
  }
}

void check_clean_pattern(const TokenStream& input, const Expansion& expansion) {
  require(!expansion.abort_message, "the pattern cleaner aborted");
  const TokenStream& output = expansion.tokens;
  auto single = [](Cursor& cursor) { return parse_pat_single(cursor); };
  if (!parse_all(input, single)) {
    require(same_tokens(output, input), "input that is not one pattern was changed");
    return;
  }
  require(velkan::checks::is_input_without_binding_modifiers(input, output),
          "the output is not the input without `ref` / `mut`");
  require(parse_all(output, single).ok(), "the cleaned pattern is not a single pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr int kRows = VELKAN_FUZZ_LAST_ROW - VELKAN_FUZZ_FIRST_ROW + 1;
  velkan::fuzz::ByteSource bytes(std::span(data, size));
  const std::uint8_t selector = bytes.byte();
  // A seed names its row as a digit; any other byte, or a row outside this
  // target's range, picks one by value.
  int row = selector - '0';
  if (row < VELKAN_FUZZ_FIRST_ROW || row > VELKAN_FUZZ_LAST_ROW) row = VELKAN_FUZZ_FIRST_ROW + selector % kRows;
  const MacroEntry& entry = velkan::lib::macro_table()[static_cast<std::size_t>(row - 1)];
  const bool attribute = entry.kind == MacroKind::Attribute;

  auto streams = velkan::fuzz::decode_streams(bytes, attribute ? 2 : 1);
  if (!streams) return 0;
  const TokenStream& first = (*streams)[0];
  const TokenStream* second = attribute ? &(*streams)[1] : nullptr;
  auto run = [&] { return attribute ? entry.attribute(first, *second) : entry.function(first); };
  const Expansion expansion = run();
  require(same_expansion(expansion, run()), "the same input expanded differently");

  auto known = velkan::checks::spans_of(first);
  if (second) known.merge(velkan::checks::spans_of(*second));
  require(velkan::checks::spans_within(expansion.tokens, known),
          "a span that is neither the input's nor the call site");

  const std::string_view name = entry.name;
  if (row <= 4) {
    check_entry_attribute(*second, expansion);
  } else if (attribute) {
    check_failing_variant(name, expansion);
  } else if (name == "select_priv_declare_output_enum") {
    check_declare_output_enum(first, expansion);
  } else {
    check_clean_pattern(first, expansion);
  }

  if (velkan::checks::nesting_depth(expansion.tokens) > 200) return 0;
  bool inputs_print = velkan::checks::text_round_trips(first) && (!second || velkan::checks::text_round_trips(*second));
  if (inputs_print) require(velkan::checks::text_round_trips(expansion.tokens), "the output does not print back");
  return 0;
}
