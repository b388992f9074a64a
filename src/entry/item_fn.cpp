#include "entry/item_fn.hpp"

#include <cstddef>
#include <utility>

#include "syntax/builder.hpp"

namespace velkan::entry {

using syntax::Cursor;
using syntax::Delimiter;
using syntax::Result;
using syntax::SyntaxError;
using syntax::TokenStream;
using syntax::TokenTree;

// `#[a] pub async fn f(x: u8) -> u8 where ... { #![b] let y = x; y }`
Result<ItemFn> parse_item_fn(Cursor& cursor) {
  VELKAN_TRY(auto outer_attributes, syntax::parse_outer_attributes(cursor));
  VELKAN_TRY(auto visibility, syntax::parse_visibility(cursor));
  VELKAN_TRY(auto signature, syntax::parse_signature(cursor));
  const TokenTree* body = cursor.peek();
  // A `$body:block` fragment of a declarative macro arrives as an invisible
  // group around the braces; the braces inside are the body.
  while (body && body->is_group(Delimiter::None) && body->stream().size() == 1) body = &body->stream().front();
  if (!body || !body->is_group(Delimiter::Brace)) return SyntaxError("expected curly braces", cursor.span());
  cursor.advance();
  const TokenTree& group = *body;

  // Only the body's own level is walked: nested groups are copied whole and
  // never opened, so the compiler need not hand their contents over.
  Cursor contents = cursor.enter(group);
  VELKAN_TRY(auto inner_attributes, syntax::parse_inner_attributes(contents));
  bool unchanged = inner_attributes.empty();
  // Statements are cut at each top-level `;` and kept as bounds in the
  // group's level, which the item holds.
  const TokenStream& level = group.stream();
  std::vector<std::size_t> bounds{contents.index()};
  for (std::size_t i = bounds.back(); i < level.size(); ++i) {
    if (!level[i].is_punct(';')) continue;
    // A statement's `;` is a token of its own, never joined to what follows.
    if (level[i].is_joint()) unchanged = false;
    bounds.push_back(i + 1);
  }
  if (bounds.back() < level.size()) bounds.push_back(level.size());
  if (bounds.size() == 1) bounds.clear();

  return ItemFn(std::move(outer_attributes), std::move(visibility), std::move(signature),
                DelimSpan{group.span_open(), group.span_close(), group.span()}, std::move(inner_attributes), group,
                std::move(bounds), unchanged);
}

ItemFn::ItemFn() = default;
ItemFn::ItemFn(ItemFn&& other) noexcept = default;
ItemFn::ItemFn(std::vector<syntax::Attribute>&& outer_attributes, syntax::Visibility&& visibility,
               syntax::Signature&& signature, DelimSpan brace_span, std::vector<syntax::Attribute>&& inner_attributes,
               const TokenTree& body_group, std::vector<std::size_t>&& statement_bounds, bool body_unchanged)
    : outer_attributes(std::move(outer_attributes)),
      visibility(std::move(visibility)),
      signature(std::move(signature)),
      brace_span(brace_span),
      inner_attributes(std::move(inner_attributes)),
      body_group(body_group),
      statement_bounds(std::move(statement_bounds)),
      body_unchanged(body_unchanged) {}
ItemFn::~ItemFn() = default;

namespace {

// The trees of the statements from `first` to `last` of `group`, each
// statement's `;` alone.
void append_statements(TokenStream& out, const TokenTree& group, std::span<const std::size_t> bounds, std::size_t first,
                       std::size_t last) {
  const TokenStream& level = group.stream();
  for (std::size_t s = first; s < last; ++s) {
    for (std::size_t i = bounds[s]; i < bounds[s + 1]; ++i) out.push_back(level[i]);
    if (out.back().is_punct(';')) out.back().set_spacing(syntax::Spacing::Alone);
  }
}

}  // namespace

TokenStream ItemFn::statement(std::size_t i) const {
  TokenStream out;
  append_statements(out, body_group, statement_bounds, i, i + 1);
  return out;
}

Body ItemFn::body() const { return Body{brace_span, &body_group, statement_bounds, body_unchanged}; }

void Body::print(TokenStream& out) const {
  if (unchanged) {
    out.push_back(*group);
    return;
  }
  TokenStream inner;
  if (!statement_bounds.empty()) append_statements(inner, *group, statement_bounds, 0, statement_bounds.size() - 1);
  syntax::push_group(out, Delimiter::Brace, std::move(inner), brace_span.whole);
}

TokenStream ItemFn::into_tokens(TokenStream generated_attributes, TokenStream new_body, TokenStream final_block) && {
  TokenStream out;
  for (const syntax::Attribute& attribute : outer_attributes) attribute.print(out);
  // Inner attributes of the body move in front of the function as outer ones.
  for (const syntax::Attribute& attribute : inner_attributes) {
    out.push_back(attribute.pound);
    out.back().set_spacing(syntax::Spacing::Alone);  // it was joined to the `!`
    out.push_back(attribute.brackets);
  }
  syntax::append(out, std::move(generated_attributes));
  visibility.print(out);
  signature.print(out);
  syntax::append(new_body, std::move(final_block));
  syntax::push_group(out, Delimiter::Brace, std::move(new_body), brace_span.whole);
  return out;
}

}  // namespace velkan::entry
