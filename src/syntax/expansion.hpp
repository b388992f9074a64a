// What one macro invocation yields. Below the macro table and the
// subsystems alike: the subsystems make it and need not see the table.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "syntax/token.hpp"

namespace velkan::syntax {

// Tokens, or an aborted invocation with a fixed message (only
// `select_priv_declare_output_enum` aborts).
struct Expansion {
  TokenStream tokens;
  std::optional<std::string_view> abort_message;

  static Expansion of(TokenStream tokens) { return Expansion{std::move(tokens), std::nullopt}; }
  static Expansion abort(std::string_view message) { return Expansion{{}, message}; }
};

}  // namespace velkan::syntax

namespace velkan::lib {

// The name the macro table's handlers return it by.
using syntax::Expansion;

}  // namespace velkan::lib
