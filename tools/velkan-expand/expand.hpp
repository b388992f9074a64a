// The pieces of velkan-expand: expanding invocations and reporting the
// compile errors that an expansion carries.
#pragma once

#include <string>
#include <vector>

#include "lib/macro_table.hpp"
#include "syntax/token.hpp"
#include "text/lexer.hpp"

namespace velkan::expand {

// What running one or more invocations gave: the output tokens and the
// messages of aborted invocations, in order.
struct Outcome {
  syntax::TokenStream tokens;
  std::vector<std::string> aborted;
};

// Calls `entry` on its inputs and gives every call-site token of the result
// `call_site` (left as the call site when that is the call site too).
lib::Expansion invoke(const lib::MacroEntry& entry, syntax::TokenStream arguments, syntax::TokenStream input,
                      syntax::Span call_site);

// Expands every `velkan::NAME` / `velkan_macros::NAME` invocation in
// `stream` (attributes on the item after them, function-like macros with
// any delimiter), and the invocations their output holds in turn.
Outcome expand_file(const syntax::TokenStream& stream, syntax::SpanMap& spans);

// A compile error found in output tokens.
struct Diagnostic {
  std::string message;
  syntax::Span start;
  syntax::Span end;
};

// Every `::core::compile_error! { "…" }` in `stream`, in order, nested
// groups included.
std::vector<Diagnostic> find_compile_errors(const syntax::TokenStream& stream);

}  // namespace velkan::expand
