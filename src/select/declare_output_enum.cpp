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

#include "select/select.hpp"
#include "syntax/builder.hpp"

namespace velkan::select {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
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

}  // namespace

lib::Expansion declare_output_enum(TokenStream input) {
  if (input.empty() || !input.front().is_group()) return lib::Expansion::abort("unexpected macro input");
  const std::size_t branches = input.front().stream().size();
  if (branches > kMaxBranches) return lib::Expansion::abort("up to 64 branches supported");

  // `_0, _1, ...` and `_0(_0), _1(_1), ...`: as many as there are branches.
  TokenStream parameters;
  parameters.reserve(2 * branches);
  // With room for the `Disabled,` that follows them in the braces.
  TokenStream variants;
  variants.reserve(3 * branches + 2);
  for (std::size_t i = 0; i < branches; ++i) {
    const syntax::TokenTree name = syntax::TokenTree::ident("_" + std::to_string(i), Span::call_site());
    if (i > 0) syntax::push_punct(parameters, ',', Spacing::Alone);
    parameters.push_back(name);
    variants.push_back(name);
    syntax::push_group(variants, Delimiter::Parenthesis, syntax::stream_of(name));
    syntax::push_punct(variants, ',', Spacing::Alone);
  }

  TokenStream out = syntax::quote(
      R"rust(
        pub(super) enum Out<#parameters> { #variants Disabled, }
        pub(super) type Mask = #mask;
      )rust",
      {{"parameters", std::move(parameters)},
       {"variants", std::move(variants)},
       {"mask", syntax::TokenTree::ident(std::string(mask_type(branches)), Span::call_site())}});
  return lib::Expansion::of(std::move(out));
}

}  // namespace velkan::select
