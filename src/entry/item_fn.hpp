// The function an entry attribute stands on: its head parsed, its body kept
// as token trees cut into statement runs at top-level `;`.
#pragma once

#include <span>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/signature.hpp"
#include "syntax/token.hpp"
#include "syntax/vis.hpp"

namespace velkan::entry {

// The spans of a delimited group as read: its opening and closing delimiter,
// and the whole group.
struct DelimSpan {
  syntax::Span open;
  syntax::Span close;
  syntax::Span whole;
};

struct ItemFn;

// A read-only view of a function's body; valid while the `ItemFn` it came
// from lives and its statements stay unchanged.
struct Body {
  DelimSpan brace_span;
  // The brace group as read, and where in its trees the statements start
  // and end (see `ItemFn::statement_bounds`).
  const syntax::TokenTree* group = nullptr;
  std::span<const std::size_t> statement_bounds;
  // Whether printing the statements again would rebuild the group token for
  // token (no inner attributes were taken out of it, no `;` was joined).
  bool unchanged = false;

  // Appends the body as one brace group spanning the braces as read.
  void print(syntax::TokenStream& out) const;
};

struct ItemFn {
  std::vector<syntax::Attribute> outer_attributes;
  syntax::Visibility visibility;
  syntax::Signature signature;
  DelimSpan brace_span;
  // The `#![...]` attributes at the very start of the body.
  std::vector<syntax::Attribute> inner_attributes;
  // The brace group as read, handed back unchanged when the body is printed
  // without changes (a group the compiler handed over stays its own).
  syntax::TokenTree body_group;
  // The rest of the body: runs of the group's trees, statement `i` from
  // `statement_bounds[i]` to `statement_bounds[i + 1]`, each but the last
  // ending with a top-level `;`, which is printed alone. Never empty runs;
  // nested groups are not entered. Bounds rather than copies: a body of a
  // million statements is not held twice.
  std::vector<std::size_t> statement_bounds;
  bool body_unchanged = false;

  std::size_t statement_count() const { return statement_bounds.empty() ? 0 : statement_bounds.size() - 1; }
  // Statement `i` as it is printed.
  syntax::TokenStream statement(std::size_t i) const;

  // Out of line: the driver and the code generator move and drop it.
  ItemFn();
  // The parts are moved in once.
  ItemFn(std::vector<syntax::Attribute>&& outer_attributes, syntax::Visibility&& visibility,
         syntax::Signature&& signature, DelimSpan brace_span, std::vector<syntax::Attribute>&& inner_attributes,
         const syntax::TokenTree& body_group, std::vector<std::size_t>&& statement_bounds, bool body_unchanged);
  ItemFn(ItemFn&& other) noexcept;
  ~ItemFn();

  Body body() const;

  // The whole function: outer attributes, the inner attributes turned to
  // outer style, `generated_attributes`, visibility, signature, and a brace
  // group over the body's braces holding `new_body` then `final_block`.
  syntax::TokenStream into_tokens(syntax::TokenStream generated_attributes, syntax::TokenStream new_body,
                                  syntax::TokenStream final_block) &&;
};

// Reads `attrs vis signature { #![inner] statements }`. Leftovers after the
// body are the caller's business (run it through `parse_all`).
syntax::Result<ItemFn> parse_item_fn(syntax::Cursor& cursor);

}  // namespace velkan::entry
