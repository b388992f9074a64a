// The token builder: making identifiers, punctuation, literals and groups
// with chosen spans, and quoting short pieces of source text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "syntax/token.hpp"

namespace velkan::syntax {

void push_ident(TokenStream& out, std::string_view text, Span span = Span::call_site());
void push_punct(TokenStream& out, char ch, Spacing spacing, Span span = Span::call_site());
// A multi-character operator such as "::" or "=>": every character but the
// last is joined to the next one.
void push_op(TokenStream& out, std::string_view op, Span span = Span::call_site());
void push_group(TokenStream& out, Delimiter delimiter, TokenStream inner, Span span = Span::call_site());

// A string literal whose value is `value`, escaped as the language requires.
TokenTree string_literal(std::string_view value, Span span = Span::call_site());
// "4usize" for 4.
TokenTree usize_literal(std::uint64_t value, Span span = Span::call_site());

// A place in a `quote` template, written `#name` in its text: the tokens
// put there, or the span of the tokens that follow it. A hole refers to what
// it is made from, which must outlive the `quote` call; one made from an
// rvalue is moved from, and may be used only once.
class Hole {
 public:
  Hole(std::string_view name, const TokenStream& tokens) : name_(name), kind_(Kind::Tokens), tokens_(&tokens) {}
  Hole(std::string_view name, TokenStream&& tokens) : name_(name), kind_(Kind::MovedTokens), moved_tokens_(&tokens) {}
  Hole(std::string_view name, const TokenTree& tree) : name_(name), kind_(Kind::Tree), tree_(&tree) {}
  Hole(std::string_view name, TokenTree&& tree) : name_(name), kind_(Kind::MovedTree), moved_tree_(&tree) {}
  Hole(std::string_view name, Span span) : name_(name), kind_(Kind::Span), span_(span) {}

  std::string_view name() const { return name_; }
  bool is_span() const { return kind_ == Kind::Span; }
  bool is_moved() const { return kind_ == Kind::MovedTokens || kind_ == Kind::MovedTree; }
  Span span() const { return span_; }
  // Appends the hole's tokens, moving them out of a moved hole.
  void put(TokenStream& out) const;

 private:
  enum class Kind : std::uint8_t { Tokens, MovedTokens, Tree, MovedTree, Span };

  std::string_view name_;
  Kind kind_;
  union {
    const TokenStream* tokens_;
    TokenStream* moved_tokens_;
    const TokenTree* tree_;
    TokenTree* moved_tree_;
    Span span_;
  };
};

// Reads the template `text` as source and gives every token `span`.
// Punctuation is joint only inside the pairs "::" and ">>", as generated
// code is written. `#name` is a hole of `holes`: its tokens go there as they
// are, or, for a span, the tokens after it up to the end of the group it
// stands in get that span (the group keeps its own). `#` before anything
// but a letter or `_` is punctuation, as in `#[test]`.
// `text` is fixed generated code of ours, and must be plain: ASCII
// identifiers, punctuation, delimiters, whole numbers, strings without
// escapes, blanks. Anything else, an unknown hole or a moved hole used twice
// is a programming error, which the code generators' tests catch: it yields
// no tokens. (`quote_lexed` reads any text, for the tests.)
TokenStream quote(std::string_view text, Span span = Span::call_site(), std::initializer_list<Hole> holes = {});
// The template at the call site.
TokenStream quote(std::string_view text, std::initializer_list<Hole> holes);

}  // namespace velkan::syntax
