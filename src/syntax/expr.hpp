// Expressions, recognised rather than built: all the macros take from one is
// where it ends and whether it is a single literal. It is kept as its tokens.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Expr {
  TokenStream tokens;

  // Exactly one literal token or `true` / `false` (not one wrapped in an
  // invisible group).
  bool is_literal() const;
  // The literal of an expression that `is_literal`.
  Lit literal() const { return classify_literal(tokens[0]); }

  void print(TokenStream& out) const { append(out, tokens); }
};

// Reads one whole expression and stops before a token that cannot continue
// it (such as `,`). The tokens are checked as rustc's parser checks them
// (operands and operators, groups of expressions, struct literals, closures,
// `if` / `match` / loops, labels, jumps, `let`), so that a malformed value is
// reported at the token where it goes wrong; operator precedence matters
// only where comparisons chain, and is not built.
Result<Expr> parse_expr(Cursor& cursor);

}  // namespace velkan::syntax
