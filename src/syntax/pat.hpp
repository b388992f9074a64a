// Patterns, as a tree that can be changed in place and printed back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

class Pat;

// The sole owner of a pattern: `std::unique_ptr<Pat>` without the weight of
// `<memory>`, which no other part of the core needs.
class PatPtr {
 public:
  PatPtr() = default;
  PatPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  explicit PatPtr(Pat* pat) : pat_(pat) {}
  PatPtr(PatPtr&& other) noexcept : pat_(other.pat_) { other.pat_ = nullptr; }
  PatPtr& operator=(PatPtr&& other) noexcept;
  ~PatPtr();

  Pat& operator*() const { return *pat_; }
  Pat* operator->() const { return pat_; }
  explicit operator bool() const { return pat_ != nullptr; }

 private:
  Pat* pat_ = nullptr;
};

enum class PatKind : std::uint8_t { Ident, Reference, Or, Tuple, Paren, Slice, TupleStruct, Struct, Verbatim };

// Elements separated by commas, with the commas as read (a trailing comma
// when `commas.size() == elems.size()`).
struct PunctuatedPats {
  std::vector<PatPtr> elems;
  std::vector<TokenTree> commas;
};

// `ref mut name @ subpattern`
struct PatIdent {
  static constexpr PatKind kKind = PatKind::Ident;
  std::optional<TokenTree> by_ref;
  std::optional<TokenTree> mutability;
  TokenTree ident;
  std::optional<TokenTree> at;
  PatPtr subpat;
};

// `&mut pattern` (one `&` per level: `&&x` is two reference patterns).
struct PatReference {
  static constexpr PatKind kKind = PatKind::Reference;
  TokenTree and_token;
  std::optional<TokenTree> mutability;
  PatPtr pat;
};

// `| A | B`
struct PatOr {
  static constexpr PatKind kKind = PatKind::Or;
  std::optional<TokenTree> leading_vert;
  std::vector<PatPtr> cases;
  std::vector<TokenTree> verts;  // between cases
};

// `(a, b)`, `()`, `(a,)`, `(..)`
struct PatTuple {
  static constexpr PatKind kKind = PatKind::Tuple;
  TokenTree parens;  // the group as read, for its delimiter and span
  PunctuatedPats elems;
};

// `(pattern)`: one element, no trailing comma, not `..`. Also a pattern in
// an invisible group (a `$p:pat` fragment of a declarative macro): `parens`
// is then that group, and `pat` what it holds, alternatives admitted.
struct PatParen {
  static constexpr PatKind kKind = PatKind::Paren;
  TokenTree parens;
  PatPtr pat;
};

// `[a, .., b]`
struct PatSlice {
  static constexpr PatKind kKind = PatKind::Slice;
  TokenTree brackets;
  PunctuatedPats elems;
};

// `Path(a, b)`, `<T as Tr>::Variant(x)`
struct PatTupleStruct {
  static constexpr PatKind kKind = PatKind::TupleStruct;
  TokenStream path;
  TokenTree parens;
  PunctuatedPats elems;
};

// One field of a struct pattern: `#[attr] member: pattern` or a shorthand
// (`x`, `ref x`, `mut x`, `ref mut x`), held with no colon and an identifier
// pattern named like the field.
struct FieldPat {
  std::vector<Attribute> attrs;
  TokenStream member;              // empty for a shorthand
  std::optional<TokenTree> colon;  // absent for a shorthand
  PatPtr pat;

  // Out of line: the vector of fields moves and drops them in its growth
  // and in its destructor, and inlined there they cost more to compile
  // than the calls cost to run.
  FieldPat();
  FieldPat(FieldPat&& other) noexcept;
  ~FieldPat();
};

// `Path { fields, #[attr] .. }`
struct PatStruct {
  static constexpr PatKind kKind = PatKind::Struct;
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
  static constexpr PatKind kKind = PatKind::Verbatim;
  TokenStream tokens;
  VerbatimKind kind = VerbatimKind::Other;
};

// A pattern node of any kind. A plain tagged union rather than
// `std::variant`, for the reason `Result` gives.
class Pat {
 public:
  // An empty node of `kind`, filled in place by the parser.
  explicit Pat(PatKind kind);
  Pat(const Pat&) = delete;
  Pat& operator=(const Pat&) = delete;
  ~Pat();

  PatKind kind() const { return kind_; }

  // The node if it is a `Node`, else nullptr.
  template <class Node>
  Node* get_if() {
    return kind_ == Node::kKind ? static_cast<Node*>(static_cast<void*>(&node_)) : nullptr;
  }
  template <class Node>
  const Node* get_if() const {
    return kind_ == Node::kKind ? static_cast<const Node*>(static_cast<const void*>(&node_)) : nullptr;
  }

  // `visitor(node)` with the node as its own type.
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) {
    return visit_node(*this, visitor);
  }
  template <class Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    return visit_node(*this, visitor);
  }

  void print(TokenStream& out) const;

 private:
  template <class Self, class Visitor>
  static decltype(auto) visit_node(Self& self, Visitor& visitor) {
    switch (self.kind_) {
      case PatKind::Ident: return visitor(self.node_.ident);
      case PatKind::Reference: return visitor(self.node_.reference);
      case PatKind::Or: return visitor(self.node_.alternatives);
      case PatKind::Tuple: return visitor(self.node_.tuple);
      case PatKind::Paren: return visitor(self.node_.paren);
      case PatKind::Slice: return visitor(self.node_.slice);
      case PatKind::TupleStruct: return visitor(self.node_.tuple_struct);
      case PatKind::Struct: return visitor(self.node_.structure);
      case PatKind::Verbatim: break;
    }
    return visitor(self.node_.verbatim);
  }

  union Node {
    Node() {}
    ~Node() {}
    PatIdent ident;
    PatReference reference;
    PatOr alternatives;
    PatTuple tuple;
    PatParen paren;
    PatSlice slice;
    PatTupleStruct tuple_struct;
    PatStruct structure;
    PatVerbatim verbatim;
  };

  PatKind kind_;
  Node node_;
};

// One pattern without top-level alternatives and without a leading `|`
// (the operand of `&`, `@` and `box`, and the top of a `select!` branch).
Result<PatPtr> parse_pat_single(Cursor& cursor);
// A pattern where alternatives are admitted: `| A | B` (a leading `|` allowed).
Result<PatPtr> parse_pat_multi(Cursor& cursor);

}  // namespace velkan::syntax
