// Pieces of the grammar that the grammar files share among themselves: each
// reads one construct at the cursor and appends the tokens it consumed to
// `out`. Not for use outside src/syntax.
#pragma once

#include <cstddef>
#include <optional>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax::grammar {

// A type. `allow_plus` admits `Trait + Send` after a bare trait path and
// `impl A + B` / `dyn A + B`; without it those stop before `+` (operands of
// `&` and `*const`, `as` casts, the return type of `Fn() -> T`). When the type
// is a plain path and `path` is given, the path is stored there.
Status type(Cursor& cursor, TokenStream& out, bool allow_plus, std::optional<Path>* path = nullptr);

// Bounds `A + 'a + ?Sized`; with `single` only the first one. An empty list
// is allowed only when `allow_empty`.
Status bounds(Cursor& cursor, TokenStream& out, bool single, bool allow_empty);
bool can_start_bound(const Cursor& cursor);

// A const generic argument: a literal, `-` and a literal, `true`/`false`, or a
// block `{ ... }`. Whether one comes next.
bool can_start_const_arg(const Cursor& cursor);
void const_arg(Cursor& cursor, TokenStream& out);

// An ABI string after `extern`: any string or C-string literal, raw or not.
bool peek_abi(const Cursor& cursor);

// `for<'a, 'b>`: the `for` keyword next.
Status for_binder(Cursor& cursor, TokenStream& out);

// One expression, checked and skipped. `no_struct` forbids a struct literal
// at the top (the head of `if`, `while`, `match` and `for ... in`).
Status expr(Cursor& cursor, bool no_struct = false);
bool can_start_expr(const Cursor& cursor);

// Outer attributes, appended as tokens.
Status outer_attributes(Cursor& cursor, TokenStream& out);

// Skips the tokens of a pattern at the token level, up to (not including) a
// top-level `,`, a `:` that is not part of `::`, or, with `stop_at_eq`, a `=`
// that is not part of an operator, or, with `stop_at_vert`, a `|`, or the
// identifier `in` with `stop_at_in`. Returns the number of trees skipped.
struct PatternStops {
  bool colon = true;
  bool eq = false;
  bool vert = false;
  bool in_keyword = false;
};
std::size_t skip_pattern(Cursor& cursor, TokenStream& out, PatternStops stops);

}  // namespace velkan::syntax::grammar
