// The table of the eight exported macros and the handler contract.
#pragma once

#include <span>
#include <string_view>

#include "syntax/expansion.hpp"
#include "syntax/token.hpp"

namespace velkan::lib {

enum class MacroKind { Attribute, FunctionLike };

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
