// What one macro invocation yields. Apart from the macro table so that the
// subsystems that produce it need not see the table.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "syntax/token.hpp"

namespace velkan::lib {

// Tokens, or an aborted invocation with a fixed message (only
// `select_priv_declare_output_enum` aborts).
struct Expansion {
  syntax::TokenStream tokens;
  std::optional<std::string_view> abort_message;

  static Expansion of(syntax::TokenStream tokens) { return Expansion{std::move(tokens), std::nullopt}; }
  static Expansion abort(std::string_view message) { return Expansion{{}, message}; }
};

}  // namespace velkan::lib
