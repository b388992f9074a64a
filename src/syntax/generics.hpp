// Generic parameters `<'a: 'b, T: Copy = u8, const N: usize = 3>` and
// where-clauses, validated and kept as the tokens they were read from.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Generics {
  // `<` ... `>` as read; empty when the item has no generic parameters.
  TokenStream tokens;

  bool empty() const { return tokens.empty(); }
  void print(TokenStream& out) const { append(out, tokens); }
};

struct WhereClause {
  // `where` and its predicates as read; empty when there is none.
  TokenStream tokens;

  bool empty() const { return tokens.empty(); }
  void print(TokenStream& out) const { append(out, tokens); }
};

// Reads generic parameters if a `<` comes next; otherwise yields empty ones.
Result<Generics> parse_generics(Cursor& cursor);

// Reads a where-clause if `where` comes next; otherwise yields an empty one.
// Predicates run up to (not including) a brace group, a `;` or the end.
Result<WhereClause> parse_where_clause(Cursor& cursor);

}  // namespace velkan::syntax
