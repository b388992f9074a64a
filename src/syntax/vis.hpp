// Visibility qualifiers: inherited, `pub`, `pub(crate)`, `pub(self)`,
// `pub(super)`, `pub(in path)`.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Visibility {
  enum class Kind { Inherited, Public, Restricted };

  Kind kind = Kind::Inherited;
  // `pub` and, when restricted, the parenthesis group; empty when inherited.
  TokenStream tokens;

  void print(TokenStream& out) const { append(out, tokens); }
};

// A parenthesis group after `pub` restricts it only when it holds exactly
// `crate`, `self`, `super` or `in path`; otherwise the group is left for
// whatever follows (`pub (crate::X)` in a tuple field is a type).
// An invisible group holding a whole visibility (a `$v:vis` fragment, maybe
// empty) is that visibility, held as the group.
Result<Visibility> parse_visibility(Cursor& cursor);

}  // namespace velkan::syntax
