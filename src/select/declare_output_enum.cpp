// `select_priv_declare_output_enum!((a b c))` declares, for the three token
// trees inside the group,
//
//     pub(super) enum Out<_0, _1, _2> { _0(_0), _1(_1), _2(_2), Disabled, }
//     pub(super) type Mask = u8;
//
// Every token carries the call site and every punctuation mark stands alone.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "select/select.hpp"
#include "syntax/builder.hpp"

namespace velkan::select {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::TokenStream;

namespace {

constexpr std::size_t kMaxBranches = 64;

// The narrowest unsigned type with one bit per branch.
std::string_view mask_type(std::size_t branches) {
  if (branches <= 8) return "u8";
  if (branches <= 16) return "u16";
  if (branches <= 32) return "u32";
  return "u64";
}

void push_alone(TokenStream& out, char ch) { syntax::push_punct(out, ch, Spacing::Alone); }

// `pub(super)`
void push_visibility(TokenStream& out) {
  syntax::push_ident(out, "pub");
  TokenStream inner;
  syntax::push_ident(inner, "super");
  syntax::push_group(out, Delimiter::Parenthesis, std::move(inner));
}

}  // namespace

lib::Expansion declare_output_enum(TokenStream input) {
  if (input.empty() || !input.front().is_group()) return lib::Expansion::abort("unexpected macro input");
  const std::size_t branches = input.front().stream().size();
  if (branches > kMaxBranches) return lib::Expansion::abort("up to 64 branches supported");

  // `_0`, `_1`, ...: the type parameters and the variants, as identifiers.
  TokenStream variants;
  variants.reserve(branches);
  for (std::size_t i = 0; i < branches; ++i) syntax::push_ident(variants, "_" + std::to_string(i));

  TokenStream out;
  push_visibility(out);
  syntax::push_ident(out, "enum");
  syntax::push_ident(out, "Out");
  push_alone(out, '<');
  for (std::size_t i = 0; i < branches; ++i) {
    if (i > 0) push_alone(out, ',');
    out.push_back(variants[i]);
  }
  push_alone(out, '>');

  TokenStream body;
  for (const syntax::TokenTree& variant : variants) {
    body.push_back(variant);
    TokenStream payload;
    payload.push_back(variant);
    syntax::push_group(body, Delimiter::Parenthesis, std::move(payload));
    push_alone(body, ',');
  }
  syntax::push_ident(body, "Disabled");
  push_alone(body, ',');
  syntax::push_group(out, Delimiter::Brace, std::move(body));

  push_visibility(out);
  syntax::push_ident(out, "type");
  syntax::push_ident(out, "Mask");
  push_alone(out, '=');
  syntax::push_ident(out, mask_type(branches));
  push_alone(out, ';');
  return lib::Expansion::of(std::move(out));
}

}  // namespace velkan::select
