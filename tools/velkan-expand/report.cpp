// Finding the compile errors that output tokens carry.
#include "expand.hpp"
#include "syntax/lit.hpp"

namespace velkan::expand {

using syntax::Delimiter;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

// `::core::compile_error! { "…" }` at `stream[i]`: the rendering of a
// syntax error.
bool is_compile_error_at(const TokenStream& s, std::size_t i) {
  if (i + 7 >= s.size()) return false;
  return s[i].is_punct(':') && s[i].is_joint() && s[i + 1].is_punct(':') && s[i + 2].is_ident("core") &&
         s[i + 3].is_punct(':') && s[i + 3].is_joint() && s[i + 4].is_punct(':') &&
         s[i + 5].is_ident("compile_error") && s[i + 6].is_punct('!') && s[i + 7].is_group(Delimiter::Brace) &&
         s[i + 7].stream().size() == 1 && s[i + 7].stream()[0].is_literal();
}

}  // namespace

std::vector<Diagnostic> find_compile_errors(const TokenStream& stream) {
  std::vector<Diagnostic> found;
  // Streams still to search, each with the index to resume at, so that the
  // errors come out in source order.
  std::vector<std::pair<const TokenStream*, std::size_t>> stack{{&stream, 0}};
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    if (index >= current->size()) {
      stack.pop_back();
      continue;
    }
    const TokenStream& s = *current;
    std::size_t i = index;
    if (is_compile_error_at(s, i)) {
      const TokenTree& literal = s[i + 7].stream()[0];
      // Read as the core reads a string literal's value.
      syntax::Lit lit = syntax::classify_literal(literal);
      std::string message = lit.kind == syntax::LitKind::Str ? lit.str_value() : literal.text();
      // The message ends where its brace group does, as the compiler reports
      // it; the rendering gives the group and the literal one span.
      found.push_back(Diagnostic{std::move(message), s[i].span(), s[i + 7].span()});
      index = i + 8;
      continue;
    }
    index = i + 1;
    if (!s[i].is_group()) continue;
    // A lexed group not read yet is searched only when its text may hold one.
    std::uint32_t handle = 0;
    const syntax::LexedGroups* lazy = syntax::LexedGroups::pending(s[i], handle);
    if (lazy == nullptr || lazy->may_hold(handle, "compile_error")) stack.emplace_back(&s[i].stream(), 0);
  }
  return found;
}

}  // namespace velkan::expand
