// `select_priv_clean_pattern!(Some(ref mut x))` gives `Some(x)`: the binding
// modifiers `ref` and `mut`, and `mut` after `&`, are removed so that the
// pattern can match a reference under the default binding modes. Input that
// is not one pattern comes back as it was given.
#include <type_traits>

#include "select/select.hpp"

namespace velkan::select {

using syntax::Pat;
using syntax::TokenStream;

namespace {

void clean_each(syntax::PunctuatedPats& elems) {
  for (syntax::PatPtr& elem : elems.elems) clean_pattern(*elem);
}

}  // namespace

// Parenthesised patterns, and fragments in invisible groups, are cleaned
// like the element of a tuple: `(ref x)` gives `(x)`. Left alone, a `ref`
// inside parentheses would not compile against a reference in edition 2024,
// and a `mut` would move out of it in edition 2021.
void clean_pattern(Pat& pat) {
  pat.visit([](auto& node) {
    using Node = std::decay_t<decltype(node)>;
    if constexpr (std::is_same_v<Node, syntax::PatIdent>) {
      node.by_ref.reset();
      node.mutability.reset();
      if (node.subpat) clean_pattern(*node.subpat);
    } else if constexpr (std::is_same_v<Node, syntax::PatReference>) {
      node.mutability.reset();
      clean_pattern(*node.pat);
    } else if constexpr (std::is_same_v<Node, syntax::PatOr>) {
      for (syntax::PatPtr& alternative : node.cases) clean_pattern(*alternative);
    } else if constexpr (std::is_same_v<Node, syntax::PatParen>) {
      clean_pattern(*node.pat);
    } else if constexpr (std::is_same_v<Node, syntax::PatTuple> || std::is_same_v<Node, syntax::PatSlice> ||
                         std::is_same_v<Node, syntax::PatTupleStruct>) {
      clean_each(node.elems);
    } else if constexpr (std::is_same_v<Node, syntax::PatStruct>) {
      for (syntax::FieldPat& field : node.fields) clean_pattern(*field.pat);
    }
  });
}

// Past the parser's depth bound the read fails, so input nested deeper than
// that comes back unchanged as well.
TokenStream clean_pattern_macro(TokenStream input) {
  syntax::Result<syntax::PatPtr> parsed = syntax::parse_all(input, syntax::parse_pat_single);
  if (!parsed) return input;
  clean_pattern(*parsed.value());
  TokenStream out;
  parsed.value()->print(out);
  return out;
}

}  // namespace velkan::select
