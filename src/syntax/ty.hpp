// Types and bounds. A type is validated against the grammar and kept as the
// tokens it was read from: nothing changes a type, it is only printed back.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Type {
  TokenStream tokens;

  void print(TokenStream& out) const { append(out, tokens); }
};

// Reads one type: paths, references, raw pointers, slices, arrays, tuples,
// parenthesised types, `!`, `_`, function pointers, `impl` / `dyn` bounds,
// macro invocations and types in invisible groups.
Result<Type> parse_type(Cursor& cursor);

}  // namespace velkan::syntax
