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

// As `parse_type`, but a bare `dyn`/`impl` bound list stops before `+`
// (the operand of `&` and of `*const` / `*mut`).
Result<Type> parse_type_no_bounds(Cursor& cursor);

// Reads bounds `Trait + 'a + ?Sized + for<'x> Fn(&'x u8) + (Trait) + use<'a>`
// at the cursor, appending their tokens to `out`. Stops before any token that
// cannot continue the list.
Status parse_bounds(Cursor& cursor, TokenStream& out);

}  // namespace velkan::syntax
