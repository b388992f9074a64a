// The entry attributes `main` and `test`: read the annotated function, read
// the attribute's arguments into a runtime configuration, emit the rewritten
// function, and render the first error met after it.
#pragma once

#include "syntax/attr.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::entry {

syntax::TokenStream main(syntax::TokenStream arguments, syntax::TokenStream item, bool rt_multi_thread);
syntax::TokenStream test(syntax::TokenStream arguments, syntax::TokenStream item, bool rt_multi_thread);

// `tokens` followed by the compile-error rendering of `error`.
syntax::TokenStream token_stream_with_error(syntax::TokenStream tokens, syntax::SyntaxError error);

// Whether `attribute` marks a test: `#[test]`, or
// `#[core::prelude::*::test]` / `#[std::prelude::*::test]` with or without
// a leading `::`.
bool is_test_attribute(const syntax::Attribute& attribute);

}  // namespace velkan::entry
