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
  // Each statement is copied in one piece once its `;` is found, rather
  // than grown tree by tree.
  const TokenStream& level = group.stream();
  std::vector<TokenStream> statements;
  std::size_t start = contents.index();
  for (std::size_t i = start; i < level.size(); ++i) {
    if (!level[i].is_punct(';')) continue;
    statements.emplace_back(level.begin() + static_cast<std::ptrdiff_t>(start),
                            level.begin() + static_cast<std::ptrdiff_t>(i + 1));
    // A statement's `;` is a token of its own, never joined to what follows.
    if (statements.back().back().is_joint()) {
      statements.back().back().set_spacing(syntax::Spacing::Alone);
      unchanged = false;
    }
    start = i + 1;
  }
  if (start < level.size()) {
    statements.emplace_back(level.begin() + static_cast<std::ptrdiff_t>(start), level.end());
  }

  return ItemFn(std::move(outer_attributes), std::move(visibility), std::move(signature),
                DelimSpan{group.span_open(), group.span_close(), group.span()}, std::move(inner_attributes),
                std::move(statements), unchanged ? std::optional<TokenTree>(group) : std::nullopt);
}

ItemFn::ItemFn() = default;
ItemFn::ItemFn(ItemFn&& other) noexcept = default;
ItemFn::ItemFn(std::vector<syntax::Attribute>&& outer_attributes, syntax::Visibility&& visibility,
               syntax::Signature&& signature, DelimSpan brace_span, std::vector<syntax::Attribute>&& inner_attributes,
               std::vector<TokenStream>&& statements, std::optional<TokenTree>&& body_group)
    : outer_attributes(std::move(outer_attributes)),
      visibility(std::move(visibility)),
      signature(std::move(signature)),
      brace_span(brace_span),
      inner_attributes(std::move(inner_attributes)),
      statements(std::move(statements)),
      body_group(std::move(body_group)) {}
ItemFn::~ItemFn() = default;

Body ItemFn::body() const {
  return Body{brace_span, statements, body_group ? &*body_group : nullptr};
}

void Body::print(TokenStream& out) const {
  if (original) {
    out.push_back(*original);
    return;
  }
  TokenStream inner;
  for (const TokenStream& statement : statements) syntax::append(inner, statement);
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
