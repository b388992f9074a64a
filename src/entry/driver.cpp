#include <utility>

#include "entry/entry.hpp"
#include "syntax/error.hpp"

namespace velkan::entry {

using syntax::Span;
using syntax::SyntaxError;
using syntax::TokenStream;

// Not built yet: the item comes back with an honest error after it.
TokenStream main(TokenStream, TokenStream item, bool) {
  TokenStream out = std::move(item);
  syntax::append(out, SyntaxError("velkan::main is not yet built", Span::call_site()).to_compile_error());
  return out;
}

TokenStream test(TokenStream, TokenStream item, bool) {
  TokenStream out = std::move(item);
  syntax::append(out, SyntaxError("velkan::test is not yet built", Span::call_site()).to_compile_error());
  return out;
}

}  // namespace velkan::entry
