// The entry attributes `main` and `test`: read the annotated function, read
// the attribute's arguments into a runtime configuration, emit the rewritten
// function, and render the first error met after it.
#pragma once

#include "syntax/token.hpp"

namespace velkan::entry {

syntax::TokenStream main(syntax::TokenStream arguments, syntax::TokenStream item, bool rt_multi_thread);
syntax::TokenStream test(syntax::TokenStream arguments, syntax::TokenStream item, bool rt_multi_thread);

}  // namespace velkan::entry
