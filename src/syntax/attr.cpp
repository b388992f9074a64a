/*
 * Reads attributes and meta items from a cursor and prints them back as tokens. The public parsers
 * peek at the coming token trees, and `attribute` then takes them and reads the bracket's content
 * through a second cursor. `read_meta` does the work for both attributes and lists, filling a
 * `Meta` its caller owns. The original trees are kept beside the parsed form, so printing can
 * reuse them.
 */
#include "syntax/attr.hpp"

#include <utility>
#include <vector>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/expr.hpp"
#include "syntax/grammar.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

namespace {

Status read_meta(Cursor& cursor, Meta& meta);

// `#` then `[meta]`, or `#` `!` `[meta]` for the inner style.
Result<Attribute> attribute(Cursor& cursor, AttrStyle style) {
  // Takes its trees unchecked: `peek_outer` or `peek_inner` must have succeeded for the same style
  // just before.
  Attribute attr;
  attr.style = style;
  attr.pound = cursor.next();
  if (style == AttrStyle::Inner) attr.bang = cursor.next();
  attr.brackets = cursor.next();
  Cursor inner = cursor.enter(attr.brackets);
  VELKAN_CHECK(read_meta(inner, attr.meta));
  if (!inner.eof()) {
    // After a bare path the item could still have gone on, so `#[test x]` lists every
    // continuation, while `#[cfg(unix) x]` can only ask for the closing bracket.
    if (attr.meta.kind == Meta::Kind::Path) return inner.error_expected("one of `(`, `::`, `=`, `[`, `]`, or `{`");
    return inner.error_expected("`]`");
  }
  return attr;
}

// Looking at the second tree too keeps `#![x]` out: there a `!` follows the `#`, and the outer
// loop stops without consuming anything.
bool peek_outer(const Cursor& cursor) { return cursor.peek_punct('#') && cursor.peek_group(Delimiter::Bracket, 1); }

// rustc reads `# ! [x]` as an inner attribute whatever the spacing, so the
// `!` need only be the next token tree after `#`.
bool peek_inner(const Cursor& cursor) {
  return cursor.peek_punct('#') && cursor.peek_punct('!', 1) && cursor.peek_group(Delimiter::Bracket, 2);
}

}  // namespace

Meta::Meta(Meta&& other) noexcept = default;
Meta::~Meta() = default;

void Meta::print(TokenStream& out) const {
  if (fragment) {
    out.push_back(*fragment);
    return;
  }
  path.print(out);
  if (kind == Kind::List && list) out.push_back(*list);
  if (kind == Kind::NameValue) {
    if (eq) out.push_back(*eq);
    value.print(out);
  }
}

TokenStream Meta::to_tokens() const {
  TokenStream out;
  print(out);
  return out;
}

Attribute::Attribute() = default;
Attribute::Attribute(Attribute&& other) noexcept = default;
Attribute::~Attribute() = default;

// Prints the bracket group as it was read, not `meta`, so a change made to `meta` does not show in
// the output.
void Attribute::print(TokenStream& out) const {
  out.push_back(pound);
  if (style == AttrStyle::Inner && bang) out.push_back(*bang);
  out.push_back(brackets);
}

TokenStream Attribute::to_tokens() const {
  TokenStream out;
  print(out);
  return out;
}

Result<Meta> parse_meta(Cursor& cursor) {
  Meta meta;
  VELKAN_CHECK(read_meta(cursor, meta));
  return meta;
}

namespace {

// meta: path | path group | path `=` expr, e.g. `test`, `cfg(unix)`,
// `crate = "velkan"`. Read into `meta` in place, where the item goes.
Status read_meta(Cursor& cursor, Meta& meta) {
  // A `$m:meta` fragment of a declarative macro arrives as an invisible
  // group holding the whole meta item.
  const TokenTree* group = cursor.peek();
  // The group counts as a whole item only at the end of the stream or before a comma; otherwise it
  // is left to the path parser below.
  if (group && group->is_group(Delimiter::None) && (!cursor.peek(1) || cursor.peek_punct(',', 1))) {
    // Invisible groups can nest, and each one recurses here, so the depth is bounded.
    DepthGuard guard(cursor);
    if (guard.exceeded()) return DepthGuard::error(cursor);
    const TokenTree& fragment = cursor.next();
    Cursor inner = cursor.enter(fragment);
    VELKAN_CHECK(read_meta(inner, meta));
    if (!inner.eof()) return inner.error_unexpected();
    // Set after the recursive call on purpose: with nested groups the outer one replaces the
    // inner, and printing gives back the outermost.
    meta.fragment = fragment;
    return ok_status();
  }
  VELKAN_TRY(meta.path, parse_path(cursor, PathStyle::Meta));
  // With neither a group nor `=`, `kind` keeps its default `Path`, so `meta` must arrive fresh.
  // Whatever follows is left for the caller to judge.
  if (cursor.peek_delimited()) {
    meta.kind = Meta::Kind::List;
    meta.list = cursor.next();
  } else if (cursor.peek_single_eq()) {
    meta.kind = Meta::Kind::NameValue;
    meta.eq = cursor.next();
    VELKAN_TRY(meta.value, parse_expr(cursor));
  }
  return ok_status();
}

}  // namespace

// meta list: (meta `,`)* meta?, e.g. `flavor = "current_thread", start_paused = true,`
Result<MetaList> parse_meta_list(Cursor& cursor) {
  MetaList list;
  // `a, b` gives two items and one comma, `a, b,` two of each, and an empty stream gives none.
  while (!cursor.eof()) {
    VELKAN_TRY(Meta meta, parse_meta(cursor));
    list.items.push_back(std::move(meta));
    if (cursor.eof()) break;
    if (!cursor.peek_punct(',')) return cursor.error_expected("`,`");
    list.commas.push_back(cursor.next());
  }
  return list;
}

Result<std::vector<Attribute>> parse_outer_attributes(Cursor& cursor) {
  std::vector<Attribute> attrs;
  while (peek_outer(cursor)) {
    VELKAN_TRY(Attribute attr, attribute(cursor, AttrStyle::Outer));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

Result<std::vector<Attribute>> parse_inner_attributes(Cursor& cursor) {
  std::vector<Attribute> attrs;
  while (peek_inner(cursor)) {
    VELKAN_TRY(Attribute attr, attribute(cursor, AttrStyle::Inner));
    attrs.push_back(std::move(attr));
  }
  return attrs;
}

namespace grammar {

Status outer_attributes(Cursor& cursor, TokenStream& out) {
  // All attributes are read before the first is printed, so a syntax error leaves `out` untouched.
  VELKAN_TRY(std::vector<Attribute> attrs, parse_outer_attributes(cursor));
  for (const Attribute& attr : attrs) attr.print(out);
  return ok_status();
}

}  // namespace grammar

}  // namespace velkan::syntax
