// The function an entry attribute stands on: its head parsed, its body kept
// as token trees cut into statement runs at top-level `;`.
#pragma once

#include <optional>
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
  std::span<const syntax::TokenStream> statements;
  // The body group exactly as read, when printing the statements again would
  // rebuild it token for token (no inner attributes were taken out of it).
  const syntax::TokenTree* original = nullptr;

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
  // The rest of the body: runs of token trees, each but the last ending
  // with a top-level `;`. Never empty runs; nested groups are not entered.
  std::vector<syntax::TokenStream> statements;
  // The brace group as read, handed back unchanged when the body is printed
  // without changes (a group the compiler handed over stays its own).
  std::optional<syntax::TokenTree> body_group;

  // Out of line: the driver and the code generator move and drop it.
  ItemFn();
  // The parts are moved in once.
  ItemFn(std::vector<syntax::Attribute>&& outer_attributes, syntax::Visibility&& visibility,
         syntax::Signature&& signature, DelimSpan brace_span, std::vector<syntax::Attribute>&& inner_attributes,
         std::vector<syntax::TokenStream>&& statements, std::optional<syntax::TokenTree>&& body_group);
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
