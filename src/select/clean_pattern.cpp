#include <utility>

#include "select/select.hpp"
#include "syntax/error.hpp"

namespace velkan::select {

syntax::TokenStream clean_pattern_macro(syntax::TokenStream input) {
  syntax::TokenStream out = std::move(input);
  syntax::append(out, syntax::SyntaxError("select_priv_clean_pattern is not yet built", syntax::Span::call_site())
                          .to_compile_error());
  return out;
}

void clean_pattern(syntax::Pat&) {}

}  // namespace velkan::select
