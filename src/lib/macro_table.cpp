/*
 * Binds the exported macro names to the generators in `entry` and `select`. Small adapters give
 * those generators the two handler signatures of the table and wrap plain token results in an
 * `Expansion`. A caller finds a row by name, picks the pointer that matches its `kind`, and calls
 * it with the macro's input streams, which the handler takes over. The table is constant and has
 * static storage, so rows handed out stay valid for the whole run.
 */
#include "lib/macro_table.hpp"

#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "entry/entry.hpp"
#include "select/select.hpp"
#include "syntax/error.hpp"
#include "syntax/expansion.hpp"
#include "syntax/token.hpp"

namespace velkan::lib {

using syntax::Span;
using syntax::SyntaxError;
using syntax::TokenStream;

namespace {

Expansion main_handler(TokenStream arguments, TokenStream item) {
  return Expansion::of(entry::main(std::move(arguments), std::move(item), true));
}

Expansion main_rt_handler(TokenStream arguments, TokenStream item) {
  return Expansion::of(entry::main(std::move(arguments), std::move(item), false));
}

Expansion test_handler(TokenStream arguments, TokenStream item) {
  return Expansion::of(entry::test(std::move(arguments), std::move(item), true));
}

Expansion test_rt_handler(TokenStream arguments, TokenStream item) {
  return Expansion::of(entry::test(std::move(arguments), std::move(item), false));
}

// The failing variants read neither input: the item is dropped on purpose,
// so the program no longer holds it after the error.
Expansion main_fail_handler(TokenStream, TokenStream) {
  // The failure travels as ordinary tokens, a compile error at the call site, so `abort_message`
  // stays empty.
  return Expansion::of(
      SyntaxError("The #[velkan::main] macro requires rt or rt-multi-thread.", Span::call_site()).to_compile_error());
}

Expansion test_fail_handler(TokenStream, TokenStream) {
  return Expansion::of(
      SyntaxError("The #[velkan::test] macro requires rt or rt-multi-thread.", Span::call_site()).to_compile_error());
}

// Passed on unwrapped, because this generator builds its own `Expansion` and may return an aborted
// one.
Expansion declare_output_enum_handler(TokenStream input) { return select::declare_output_enum(std::move(input)); }

Expansion clean_pattern_handler(TokenStream input) {
  return Expansion::of(select::clean_pattern_macro(std::move(input)));
}

// Keep the count equal to the rows: a missing row would leave an entry with an empty name and two
// null handlers.
constexpr std::array<MacroEntry, 8> kMacroTable{{
    {MacroKind::Attribute, "main", main_handler, nullptr},
    {MacroKind::Attribute, "main_rt", main_rt_handler, nullptr},
    {MacroKind::Attribute, "test", test_handler, nullptr},
    {MacroKind::Attribute, "test_rt", test_rt_handler, nullptr},
    {MacroKind::Attribute, "main_fail", main_fail_handler, nullptr},
    {MacroKind::Attribute, "test_fail", test_fail_handler, nullptr},
    {MacroKind::FunctionLike, "select_priv_declare_output_enum", nullptr, declare_output_enum_handler},
    {MacroKind::FunctionLike, "select_priv_clean_pattern", nullptr, clean_pattern_handler},
}};

}  // namespace

std::span<const MacroEntry> macro_table() { return kMacroTable; }

const MacroEntry* find_macro(std::string_view name) {
  for (const MacroEntry& entry : kMacroTable) {
    // The whole name must match, so "main" does not find "main_rt".
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace velkan::lib
