// The table of the eight exported macros and the handler contract.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "syntax/token.hpp"

namespace velkan::lib {

enum class MacroKind { Attribute, FunctionLike };

// What one invocation yields: tokens, or an aborted invocation with a fixed
// message (only `select_priv_declare_output_enum` aborts).
struct Expansion {
  syntax::TokenStream tokens;
  std::optional<std::string_view> abort_message;

  static Expansion of(syntax::TokenStream tokens) { return Expansion{std::move(tokens), std::nullopt}; }
  static Expansion abort(std::string_view message) { return Expansion{{}, message}; }
};

using AttributeHandler = Expansion (*)(syntax::TokenStream arguments, syntax::TokenStream item);
using FunctionHandler = Expansion (*)(syntax::TokenStream input);

struct MacroEntry {
  MacroKind kind;
  std::string_view name;
  AttributeHandler attribute;  // set for attribute macros
  FunctionHandler function;    // set for function-like macros
};

// The rows in their fixed order.
std::span<const MacroEntry> macro_table();
const MacroEntry* find_macro(std::string_view name);

}  // namespace velkan::lib
