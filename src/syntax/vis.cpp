#include "syntax/vis.hpp"

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

namespace {

// Whether the group after `pub` holds a restriction: exactly `crate`,
// `self` or `super`, or `in` and a path.
bool is_restriction(const TokenTree& group, const Cursor& cursor) {
  Cursor inner = cursor.enter(group);
  if (inner.peek_ident("in")) {
    inner.advance();
    if (!parse_path(inner, PathStyle::Expression)) return false;
    return inner.eof();
  }
  if (inner.peek_ident("crate") || inner.peek_ident("self") || inner.peek_ident("super")) {
    inner.advance();
    return inner.eof();
  }
  return false;
}

// visibility: (`pub` (`(` `crate` | `self` | `super` | `in` path `)`)?)?
// e.g. `pub(in crate::a)`
Visibility read_visibility(Cursor& cursor) {
  Visibility vis;
  if (!cursor.peek_ident("pub")) return vis;
  cursor.take(vis.tokens);
  vis.kind = Visibility::Kind::Public;
  const TokenTree* group = cursor.peek();
  if (group && group->is_group(Delimiter::Parenthesis) && is_restriction(*group, cursor)) {
    vis.kind = Visibility::Kind::Restricted;
    cursor.take(vis.tokens);
  }
  return vis;
}

}  // namespace

Result<Visibility> parse_visibility(Cursor& cursor) {
  // A `$v:vis` fragment of a declarative macro arrives as an invisible
  // group holding a visibility, possibly an empty one.
  const TokenTree* group = cursor.peek();
  if (group && group->is_group(Delimiter::None)) {
    Cursor inner = cursor.enter(*group);
    Visibility wrapped = read_visibility(inner);
    if (inner.eof()) {
      Visibility vis;
      vis.kind = wrapped.kind;
      cursor.take(vis.tokens);
      return vis;
    }
  }
  return read_visibility(cursor);
}

}  // namespace velkan::syntax
