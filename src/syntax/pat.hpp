// Patterns, as a tree that can be changed in place and printed back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

struct Pat;
using PatPtr = std::unique_ptr<Pat>;

// Elements separated by commas, with the commas as read (a trailing comma
// when `commas.size() == elems.size()`).
struct PunctuatedPats {
  std::vector<PatPtr> elems;
  std::vector<TokenTree> commas;
};

// `ref mut name @ subpattern`
struct PatIdent {
  std::optional<TokenTree> by_ref;
  std::optional<TokenTree> mutability;
  TokenTree ident;
  std::optional<TokenTree> at;
  PatPtr subpat;
};

// `&mut pattern` (one `&` per level: `&&x` is two reference patterns).
struct PatReference {
  TokenTree and_token;
  std::optional<TokenTree> mutability;
  PatPtr pat;
};

// `| A | B`
struct PatOr {
  std::optional<TokenTree> leading_vert;
  std::vector<PatPtr> cases;
  std::vector<TokenTree> verts;  // between cases
};

// `(a, b)`, `()`, `(a,)`, `(..)`
struct PatTuple {
  TokenTree parens;  // the group as read, for its delimiter and span
  PunctuatedPats elems;
};

// `(pattern)`: one element, no trailing comma, not `..`. Also a pattern in
// an invisible group (a `$p:pat` fragment of a declarative macro): `parens`
// is then that group, and `pat` what it holds, alternatives admitted.
struct PatParen {
  TokenTree parens;
  PatPtr pat;
};

// `[a, .., b]`
struct PatSlice {
  TokenTree brackets;
  PunctuatedPats elems;
};

// `Path(a, b)`, `<T as Tr>::Variant(x)`
struct PatTupleStruct {
  TokenStream path;
  TokenTree parens;
  PunctuatedPats elems;
};

// One field of a struct pattern: `#[attr] member: pattern` or a shorthand
// (`x`, `ref x`, `mut x`, `ref mut x`), held with no colon and an identifier
// pattern named like the field.
struct FieldPat {
  std::vector<Attribute> attrs;
  TokenStream member;               // empty for a shorthand
  std::optional<TokenTree> colon;   // absent for a shorthand
  PatPtr pat;
};

// `Path { fields, #[attr] .. }`
struct PatStruct {
  TokenStream path;
  TokenTree braces;
  std::vector<FieldPat> fields;
  std::vector<TokenTree> commas;  // after fields, as read
  // `#[attr] ..` at the end, with its attributes, or empty.
  TokenStream rest;
};

enum class VerbatimKind : std::uint8_t { Other, Literal, Range, Path, Macro, Rest, Wild, ConstBlock, Box };

// Literals, ranges, paths, macro invocations, `..`, `_`, const blocks,
// `box` patterns: kept as read and never changed.
struct PatVerbatim {
  TokenStream tokens;
  VerbatimKind kind = VerbatimKind::Other;
};

struct Pat {
  std::variant<PatIdent, PatReference, PatOr, PatTuple, PatParen, PatSlice, PatTupleStruct, PatStruct,
               PatVerbatim>
      node;

  void print(TokenStream& out) const;
};

// One pattern without top-level alternatives and without a leading `|`
// (the operand of `&`, `@` and `box`, and the top of a `select!` branch).
Result<PatPtr> parse_pat_single(Cursor& cursor);
// A pattern where alternatives are admitted: `| A | B` (a leading `|` allowed).
Result<PatPtr> parse_pat_multi(Cursor& cursor);

}  // namespace velkan::syntax
