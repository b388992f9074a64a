#include "syntax/generics.hpp"

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/grammar.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

namespace {

// `'b + 'c` after `'a:`; a trailing `+` and an empty list are allowed.
void lifetime_bounds(Cursor& cursor, TokenStream& out) {
  while (cursor.peek_lifetime()) {
    cursor.take_lifetime(out);
    if (!cursor.peek_punct('+')) return;
    cursor.take(out);
  }
}

// generic parameter: `#[attr]`* ( `'a: 'b` | `T: Bound = Default` |
// `const N: usize = 3` )
Status generic_param(Cursor& cursor, TokenStream& out) {
  VELKAN_CHECK(grammar::outer_attributes(cursor, out));
  if (cursor.peek_lifetime()) {
    cursor.take_lifetime(out);
    if (cursor.peek_single_colon()) {
      cursor.take(out);
      lifetime_bounds(cursor, out);
    }
    return ok_status();
  }
  if (cursor.peek_ident("const")) {
    cursor.take(out);
    if (!cursor.peek_plain_ident()) return cursor.error_expected("identifier");
    cursor.take(out);
    if (!cursor.peek_single_colon()) return cursor.error_expected("`:`");
    cursor.take(out);
    VELKAN_CHECK(grammar::type(cursor, out, false));
    if (cursor.peek_single_eq()) {
      cursor.take(out);
      if (grammar::can_start_const_arg(cursor)) {
        grammar::const_arg(cursor, out);
      } else {
        VELKAN_CHECK(grammar::type(cursor, out, false));
      }
    }
    return ok_status();
  }
  if (!cursor.peek_plain_ident()) {
    return cursor.error_expected("one of `#`, `>`, `const`, identifier, or lifetime");
  }
  cursor.take(out);
  if (cursor.peek_single_colon()) {
    cursor.take(out);
    VELKAN_CHECK(grammar::bounds(cursor, out, false, true));
  }
  if (cursor.peek_single_eq()) {
    cursor.take(out);
    VELKAN_CHECK(grammar::type(cursor, out, true));
  }
  return ok_status();
}

// where predicate: `'a: 'b + 'c` | `for<'x>`? Type `:` Bounds
Status where_predicate(Cursor& cursor, TokenStream& out) {
  if (cursor.peek_lifetime()) {
    cursor.take_lifetime(out);
    if (!cursor.peek_single_colon()) return cursor.error_expected("`:`");
    cursor.take(out);
    lifetime_bounds(cursor, out);
    return ok_status();
  }
  if (cursor.peek_ident("for")) VELKAN_CHECK(grammar::for_binder(cursor, out));
  // The bounded type may be a trait object with bounds: `dyn A + B: C`.
  VELKAN_CHECK(grammar::type(cursor, out, true));
  if (!cursor.peek_single_colon()) return cursor.error_expected("`:`");
  cursor.take(out);
  return grammar::bounds(cursor, out, false, true);
}

}  // namespace

// generics: `<` (param `,`)* param? `>`, e.g. `<'a, T: Copy = u8, const N: usize>`
Result<Generics> parse_generics(Cursor& cursor) {
  Generics generics;
  if (!cursor.peek_punct('<')) return generics;
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  TokenStream& out = generics.tokens;
  cursor.take(out);
  while (true) {
    if (cursor.peek_punct('>')) {
      cursor.take(out);
      return generics;
    }
    VELKAN_CHECK(generic_param(cursor, out));
    if (cursor.peek_punct(',')) {
      cursor.take(out);
      continue;
    }
    if (!cursor.peek_punct('>')) return cursor.error_expected("one of `,` or `>`");
  }
}

// where clause: `where` (predicate `,`)* predicate?, e.g. `where T: Copy, 'a: 'b,`
Result<WhereClause> parse_where_clause(Cursor& cursor) {
  WhereClause clause;
  if (!cursor.peek_ident("where")) return clause;
  TokenStream& out = clause.tokens;
  cursor.take(out);
  while (!cursor.eof() && !cursor.peek_group(Delimiter::Brace) && !cursor.peek_punct(';') && !cursor.peek_single_eq()) {
    VELKAN_CHECK(where_predicate(cursor, out));
    if (!cursor.peek_punct(',')) break;
    cursor.take(out);
  }
  return clause;
}

}  // namespace velkan::syntax
