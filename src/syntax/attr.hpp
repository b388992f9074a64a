// Attributes `#[meta]` / `#![meta]` and meta items.
#pragma once

#include <optional>
#include <vector>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/expr.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

// `path`, `path(...)` (any delimiter) or `path = expr`. Keywords are accepted
// as path segments: `crate = "x"`.
struct Meta {
  enum class Kind { Path, List, NameValue };

  Kind kind = Kind::Path;
  Path path;
  // Kind::List: the delimited group after the path, as read.
  std::optional<TokenTree> list;
  // Kind::NameValue: the `=` and the value.
  std::optional<TokenTree> eq;
  Expr value;
  // The invisible group of a `$m:meta` fragment that held the item, printed
  // in place of the parts above; absent otherwise.
  std::optional<TokenTree> fragment;

  // Out of line: meta items are moved and dropped at many places of the
  // attribute grammar, and inlined there they cost far more to compile than
  // the calls cost at run time.
  Meta() = default;
  Meta(Meta&& other) noexcept;
  ~Meta();

  void print(TokenStream& out) const;
  TokenStream to_tokens() const;
};

// `name, name(...), name = value`, a trailing comma allowed, empty allowed.
struct MetaList {
  std::vector<Meta> items;
  std::vector<TokenTree> commas;
};

// An invisible group holding a whole meta item (a `$m:meta` fragment) is
// read as that item.
Result<Meta> parse_meta(Cursor& cursor);
// Reads meta items separated by commas up to the end of the cursor's stream.
Result<MetaList> parse_meta_list(Cursor& cursor);

enum class AttrStyle { Outer, Inner };

struct Attribute {
  AttrStyle style = AttrStyle::Outer;
  TokenTree pound;
  // The `!` of an inner attribute.
  std::optional<TokenTree> bang;
  // The bracket group as read; `meta` is what it holds.
  TokenTree brackets;
  Meta meta;

  // Out of line, as for `Meta`.
  Attribute();
  Attribute(Attribute&& other) noexcept;
  ~Attribute();

  // `#`, `!` for the inner style only, and the bracket group.
  void print(TokenStream& out) const;
  TokenStream to_tokens() const;
};

// Zero or more outer attributes: `#` followed by a bracket group.
Result<std::vector<Attribute>> parse_outer_attributes(Cursor& cursor);
// Zero or more inner attributes: only `#` immediately followed by `!` and a
// bracket group starts one. "Immediately" is at the level of token trees: the
// `!` is the tree right after `#`, joint or not, as rustc reads `# ! [x]`.
Result<std::vector<Attribute>> parse_inner_attributes(Cursor& cursor);

}  // namespace velkan::syntax
