// Token trees back to readable Rust source text.
#pragma once

#include <iosfwd>
#include <string>

#include "syntax/token.hpp"

namespace velkan::syntax {

// Source text that lexes back to the same token trees: the same kinds,
// texts, spacing and delimiters. Blanks go only where tokens would otherwise
// merge or where they help reading; statements and items get lines of their
// own, indented by brace depth. Invisible groups print their contents only,
// so they come back as their plain contents. A joint `/` before `/` or `*`
// is printed apart, as it would otherwise start a comment. Nesting depth is
// not limited by the stack.
std::string to_source_text(const TokenStream& stream);

// The same text written to `out` in pieces as it is made, so that the text
// of a big file is never held whole; returns whether it is not empty.
bool write_source_text(const TokenStream& stream, std::ostream& out);

}  // namespace velkan::syntax
