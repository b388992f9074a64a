// Expressions, read far enough to know where one ends and whether it is a
// literal. An expression is validated and kept as its tokens.
#pragma once

#include <optional>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Expr {
  TokenStream tokens;
  // Set when the expression is exactly one literal token or `true` / `false`
  // (not one wrapped in an invisible group).
  std::optional<Lit> literal;

  void print(TokenStream& out) const { append(out, tokens); }
};

// Reads one whole expression: literals, paths, unary and binary operators
// with precedence, calls, method calls, fields, indexing, `?`, `.await`,
// casts, ranges, closures, blocks, `if` / `match` / loops, arrays, tuples,
// struct literals, macro calls, `return` / `break` / `continue`.
// Stops before a token that cannot continue the expression (such as `,`).
Result<Expr> parse_expr(Cursor& cursor);

}  // namespace velkan::syntax
