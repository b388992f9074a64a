// Patterns: reading them into a tree that can be changed in place, and
// printing the tree back with every token as read.
//
// Alternatives (`A | B`) are read only where the language admits them: in
// the elements of tuple, parenthesised, slice and tuple struct patterns and
// after `member:` in a struct field. The operands of `&`, `@` and `box` are
// single patterns; the operands of `&` and `box` are also not ranges, but
// for the old form `&1...5`.
#include "syntax/pat.hpp"

#include <cstddef>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/lit.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

bool is_path_keyword(const TokenTree& tree) {
  return tree.is_ident() && !tree.is_raw_ident() && is_path_segment_keyword(tree.text());
}

// A name that an identifier pattern can bind: not `_`, not a keyword of
// every edition. Older code binds the later ones as names (`let gen = ...`),
// and tokens do not say which edition wrote them.
bool is_binding_name(const TokenTree& tree) {
  return tree.is_ident() && (tree.is_raw_ident() || !is_keyword_of_every_edition(tree.text()));
}

// `name`, `self::x`, `::x`, `<T as Tr>::X`
bool at_path_start(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return false;
  if (tree->is_ident()) return is_binding_name(*tree) || is_path_keyword(*tree);
  return cursor.peek_op("::") || tree->is_punct('<');
}

// `...`, `..=` or `..` comes next.
bool at_range_op(const Cursor& cursor) { return cursor.peek_op("..") || cursor.peek_op("..."); }

// Appends the trees read between `start` and `now` (two positions in one
// stream) to `out`.
void take_since(const Cursor& start, const Cursor& now, TokenStream& out) {
  for (std::size_t i = 0; start.index() + i < now.index(); ++i) out.push_back(*start.peek(i));
}

// Makes `out` a new pattern of the kind of `Node`, to be filled in place: a
// node is never moved, and only `~Pat`, out of line, drops one.
template <class Node>
Node& new_pat(PatPtr& out) {
  out = PatPtr(new Pat(Node::kKind));
  return *out->get_if<Node>();
}

Result<PatPtr> verbatim_since(const Cursor& start, const Cursor& now, VerbatimKind kind) {
  PatPtr pat;
  PatVerbatim& verbatim = new_pat<PatVerbatim>(pat);
  verbatim.kind = kind;
  take_since(start, now, verbatim.tokens);
  return pat;
}

bool is_verbatim(const Pat& pat, VerbatimKind kind) {
  const auto* verbatim = pat.get_if<PatVerbatim>();
  return verbatim && verbatim->kind == kind;
}

bool starts_negative_literal(const Cursor& cursor) {
  const TokenTree* next = cursor.peek(1);
  if (!cursor.peek_punct('-') || !next || !next->is_literal()) return false;
  LitKind kind = classify_literal(*next).kind;
  return kind == LitKind::Int || kind == LitKind::Float;
}

bool at_range_bound(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return false;
  return tree->is_literal() || starts_negative_literal(cursor) || tree->is_group(Delimiter::None) ||
         at_path_start(cursor);
}

Result<PatPtr> parse_pat_no_alt(Cursor& cursor, bool allow_range);

// A range bound: `5`, `-5`, `'a'`, `b'a'`, `i32::MIN`, `<T as Tr>::C`, or a
// fragment in an invisible group that holds one of these.
Status parse_range_bound(Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (tree && tree->is_literal()) {
    cursor.advance();
    return ok_status();
  }
  if (starts_negative_literal(cursor)) {
    cursor.advance(2);
    return ok_status();
  }
  if (tree && tree->is_group(Delimiter::None)) {
    DepthGuard guard(cursor);
    if (guard.exceeded()) return DepthGuard::error(cursor);
    Cursor inner = cursor.enter(*tree);
    VELKAN_CHECK(parse_range_bound(inner));
    if (!inner.eof()) return inner.error_unexpected();
    cursor.advance();
    return ok_status();
  }
  if (at_path_start(cursor)) {
    VELKAN_CHECK(parse_path(cursor, PathStyle::Expression));
    return ok_status();
  }
  return cursor.error_expected("range pattern bound");
}

// Whether a range operator follows a literal or path. Where ranges are not
// admitted (after `&` and `box`) the old form `1...5` still is one.
bool range_follows(const Cursor& cursor, bool allow_range) {
  return at_range_op(cursor) && (allow_range || cursor.peek_op("..."));
}

// At a range operator, its bound (if any) read since `start`: `..=5`,
// `...5`, `..5` or a bare `..`.
Result<PatPtr> finish_range(Cursor& cursor, const Cursor& start) {
  if (cursor.peek_op("..=") || cursor.peek_op("...")) {
    cursor.advance(3);
    VELKAN_CHECK(parse_range_bound(cursor));
  } else {
    cursor.advance(2);
    if (at_range_bound(cursor)) VELKAN_CHECK(parse_range_bound(cursor));
  }
  return verbatim_since(start, cursor, VerbatimKind::Range);
}

// After a literal or path read since `start`: a range, or a pattern of
// `kind` without a range operator.
Result<PatPtr> finish_bound(Cursor& cursor, const Cursor& start, bool allow_range, VerbatimKind kind) {
  if (range_follows(cursor, allow_range)) return finish_range(cursor, start);
  return verbatim_since(start, cursor, kind);
}

// Elements separated by commas up to the end of `inner`, a trailing comma
// allowed: `a, | B | C, ..`
Status parse_elements(Cursor& inner, PunctuatedPats& out) {
  while (!inner.eof()) {
    VELKAN_TRY(PatPtr elem, parse_pat_multi(inner));
    out.elems.push_back(std::move(elem));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("`,`");
    out.commas.push_back(inner.next());
  }
  return ok_status();
}

// `(a, b)`, `(a,)`, `()`, `(..)` are tuples; `(a)` and `(| A | B)` are
// parenthesised.
Result<PatPtr> parse_parenthesised(Cursor& cursor) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  PatPtr pat;
  PatTuple& tuple = new_pat<PatTuple>(pat);
  tuple.parens = group;
  VELKAN_CHECK(parse_elements(inner, tuple.elems));
  std::vector<PatPtr>& elems = tuple.elems.elems;
  if (elems.size() == 1 && tuple.elems.commas.empty() && !is_verbatim(*elems[0], VerbatimKind::Rest)) {
    PatPtr paren_pat;
    PatParen& paren = new_pat<PatParen>(paren_pat);
    paren.parens = group;
    paren.pat = std::move(elems[0]);
    return paren_pat;
  }
  return pat;
}

// `[a, b @ .., c]`
Result<PatPtr> parse_slice(Cursor& cursor) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  PatPtr pat;
  PatSlice& slice = new_pat<PatSlice>(pat);
  slice.brackets = group;
  VELKAN_CHECK(parse_elements(inner, slice.elems));
  return pat;
}

// `ref`? `mut`? `name`, and `@ subpattern` after it where `allow_at`.
Result<PatPtr> parse_ident_pat(Cursor& cursor, bool allow_at) {
  PatPtr pat;
  PatIdent& ident = new_pat<PatIdent>(pat);
  if (cursor.peek_ident("ref")) ident.by_ref = cursor.next();
  if (cursor.peek_ident("mut")) ident.mutability = cursor.next();
  const TokenTree* name = cursor.peek();
  if (!name || !is_binding_name(*name)) return cursor.error_expected("identifier");
  ident.ident = cursor.next();
  if (allow_at && cursor.peek_punct('@')) {
    ident.at = cursor.next();
    VELKAN_TRY(ident.subpat, parse_pat_no_alt(cursor, true));
  }
  return pat;
}

// One field of a struct pattern: `#[attr] member: pattern`, `0: pattern`,
// or a shorthand `ref mut name`.
Status parse_field(Cursor& inner, FieldPat& field) {
  const TokenTree* first = inner.peek();
  bool numeric = first && first->is_literal() && classify_literal(*first).kind == LitKind::Int;
  Cursor after_member = inner;
  if (first && (numeric || first->is_ident())) after_member.advance();
  if ((numeric || (first && first->is_ident())) && after_member.peek_single_colon()) {
    field.member.push_back(inner.next());
    field.colon = inner.next();
    VELKAN_TRY(field.pat, parse_pat_multi(inner));
    return ok_status();
  }
  if (numeric) return after_member.error_expected("`:`");
  VELKAN_TRY(field.pat, parse_ident_pat(inner, false));
  return ok_status();
}

// `Path { a, b: ref c, #[cfg(x)] d, #[attr] .. }`, the path read since
// `start`.
Result<PatPtr> parse_struct(Cursor& cursor, const Cursor& start) {
  PatPtr out;
  PatStruct& pat = new_pat<PatStruct>(out);
  take_since(start, cursor, pat.path);
  const TokenTree& group = cursor.next();
  pat.braces = group;
  Cursor inner = cursor.enter(group);
  while (!inner.eof()) {
    VELKAN_TRY(std::vector<Attribute> attrs, parse_outer_attributes(inner));
    if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
      for (const Attribute& attr : attrs) attr.print(pat.rest);
      inner.eat_op("..", pat.rest);
      if (!inner.eof()) return inner.error_expected("`}`");
      break;
    }
    // Read in place: a field is moved nowhere.
    FieldPat& field = pat.fields.emplace_back();
    field.attrs = std::move(attrs);
    VELKAN_CHECK(parse_field(inner, field));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("`,`");
    pat.commas.push_back(inner.next());
  }
  return out;
}

// What may follow a path: `!(...)`, `(...)`, `{...}`, a range operator, or
// nothing (a path pattern).
Result<PatPtr> finish_path(Cursor& cursor, const Cursor& start, bool allow_range) {
  const TokenTree* after = cursor.peek(1);
  if (cursor.peek_punct('!') && after && after->is_group() && !after->is_group(Delimiter::None)) {
    cursor.advance(2);
    return verbatim_since(start, cursor, VerbatimKind::Macro);
  }
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    PatPtr out;
    PatTupleStruct& pat = new_pat<PatTupleStruct>(out);
    take_since(start, cursor, pat.path);
    const TokenTree& group = cursor.next();
    pat.parens = group;
    Cursor inner = cursor.enter(group);
    VELKAN_CHECK(parse_elements(inner, pat.elems));
    return out;
  }
  if (cursor.peek_group(Delimiter::Brace)) return parse_struct(cursor, start);
  return finish_bound(cursor, start, allow_range, VerbatimKind::Path);
}

// A fragment in an invisible group stands for one pattern as a whole. It is
// read through, so that what it holds is cleaned like a parenthesised
// pattern, and printed back inside the same group. A group holding a path
// may lead a tuple struct or struct pattern, and a group holding a literal
// or a path may start a range.
Result<PatPtr> parse_invisible(Cursor& cursor, bool allow_range) {
  const Cursor start = cursor;
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  VELKAN_TRY(PatPtr pat, parse_pat_multi(inner));
  if (!inner.eof()) return inner.error_unexpected();
  const auto* ident = pat->get_if<PatIdent>();
  bool path = is_verbatim(*pat, VerbatimKind::Path) || (ident && !ident->by_ref && !ident->mutability && !ident->at);
  if (path && (cursor.peek_group(Delimiter::Parenthesis) || cursor.peek_group(Delimiter::Brace))) {
    return finish_path(cursor, start, allow_range);
  }
  bool bound = path || is_verbatim(*pat, VerbatimKind::Literal);
  if (bound && range_follows(cursor, allow_range)) return finish_range(cursor, start);
  PatPtr paren_pat;
  PatParen& paren = new_pat<PatParen>(paren_pat);
  paren.parens = group;
  paren.pat = std::move(pat);
  return paren_pat;
}

// One pattern without alternatives at its top.
Result<PatPtr> parse_pat_no_alt(Cursor& cursor, bool allow_range) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  const Cursor start = cursor;
  const TokenTree* tree = cursor.peek();
  if (!tree) return cursor.error_expected("pattern");

  // `&pat`, `&mut pat`; `&&pat` is two levels, one per `&`.
  if (tree->is_punct('&')) {
    PatPtr pat;
    PatReference& ref = new_pat<PatReference>(pat);
    ref.and_token = cursor.next();
    if (cursor.peek_ident("mut")) ref.mutability = cursor.next();
    VELKAN_TRY(ref.pat, parse_pat_no_alt(cursor, false));
    return pat;
  }
  // `..=5`, `..5`, or the rest pattern `..`.
  if (cursor.peek_op("..") && !cursor.peek_op("...")) {
    Cursor after = cursor;
    after.advance(2);
    if (cursor.peek_op("..=") || at_range_bound(after)) return finish_range(cursor, start);
    cursor = after;
    return verbatim_since(start, cursor, VerbatimKind::Rest);
  }
  // `5`, `-5`, `"s"`, `'a'`, and ranges that start with them.
  if (tree->is_literal() || starts_negative_literal(cursor)) {
    cursor.advance(tree->is_literal() ? 1 : 2);
    return finish_bound(cursor, start, allow_range, VerbatimKind::Literal);
  }
  if (tree->is_group(Delimiter::Parenthesis)) return parse_parenthesised(cursor);
  if (tree->is_group(Delimiter::Bracket)) return parse_slice(cursor);
  if (tree->is_group(Delimiter::None)) return parse_invisible(cursor, allow_range);
  if (tree->is_ident("_")) {
    cursor.advance();
    return verbatim_since(start, cursor, VerbatimKind::Wild);
  }
  if (tree->is_ident("true") || tree->is_ident("false")) {
    cursor.advance();
    return verbatim_since(start, cursor, VerbatimKind::Literal);
  }
  if (tree->is_ident("ref") || tree->is_ident("mut")) return parse_ident_pat(cursor, true);
  // `box pat`, held as its tokens.
  if (tree->is_ident("box")) {
    cursor.advance();
    VELKAN_CHECK(parse_pat_no_alt(cursor, false));
    return verbatim_since(start, cursor, VerbatimKind::Box);
  }
  // `const { ... }`
  if (tree->is_ident("const") && cursor.peek_group(Delimiter::Brace, 1)) {
    cursor.advance(2);
    return verbatim_since(start, cursor, VerbatimKind::ConstBlock);
  }
  // A lone name binds unless what follows makes it a path.
  if (is_binding_name(*tree)) {
    Cursor after = cursor;
    after.advance();
    const TokenTree* next = after.peek();
    bool path_like = next && (next->is_group(Delimiter::Parenthesis) || next->is_group(Delimiter::Brace) ||
                              next->is_punct('!') || after.peek_op("::") || at_range_op(after));
    if (!path_like) return parse_ident_pat(cursor, true);
  }
  if (at_path_start(cursor)) {
    VELKAN_CHECK(parse_path(cursor, PathStyle::Expression));
    return finish_path(cursor, start, allow_range);
  }
  return cursor.error_expected("pattern");
}

// Prints a group rebuilt around `inner`, or the group as read when `inner`
// is what it held, so that an untouched group keeps its origin.
void print_group(const TokenTree& original, TokenStream inner, TokenStream& out) {
  if (same_tokens(inner, original.stream())) {
    out.push_back(original);
    return;
  }
  // The copy replaced rather than a new tree pushed: the vector's growth is
  // then compiled for copies alone.
  out.push_back(original);
  out.back() = TokenTree::group(original.delimiter(), std::move(inner), original.span(), original.span_open(),
                                original.span_close());
}

void print_opt(const std::optional<TokenTree>& tree, TokenStream& out) {
  if (tree) out.push_back(*tree);
}

void print_elements(const PunctuatedPats& elems, TokenStream& out) {
  for (std::size_t i = 0; i < elems.elems.size(); ++i) {
    elems.elems[i]->print(out);
    if (i < elems.commas.size()) out.push_back(elems.commas[i]);
  }
}

void print_elements_in(const TokenTree& group, const PunctuatedPats& elems, TokenStream& out) {
  TokenStream inner;
  print_elements(elems, inner);
  print_group(group, std::move(inner), out);
}

struct PatPrinter {
  TokenStream& out;

  void operator()(const PatIdent& pat) const {
    print_opt(pat.by_ref, out);
    print_opt(pat.mutability, out);
    out.push_back(pat.ident);
    print_opt(pat.at, out);
    if (pat.subpat) pat.subpat->print(out);
  }
  void operator()(const PatReference& pat) const {
    out.push_back(pat.and_token);
    print_opt(pat.mutability, out);
    pat.pat->print(out);
  }
  void operator()(const PatOr& pat) const {
    print_opt(pat.leading_vert, out);
    for (std::size_t i = 0; i < pat.cases.size(); ++i) {
      if (i > 0 && i - 1 < pat.verts.size()) out.push_back(pat.verts[i - 1]);
      pat.cases[i]->print(out);
    }
  }
  void operator()(const PatTuple& pat) const { print_elements_in(pat.parens, pat.elems, out); }
  void operator()(const PatParen& pat) const {
    TokenStream inner;
    pat.pat->print(inner);
    print_group(pat.parens, std::move(inner), out);
  }
  void operator()(const PatSlice& pat) const { print_elements_in(pat.brackets, pat.elems, out); }
  void operator()(const PatTupleStruct& pat) const {
    append(out, pat.path);
    print_elements_in(pat.parens, pat.elems, out);
  }
  void operator()(const PatStruct& pat) const {
    append(out, pat.path);
    TokenStream inner;
    for (std::size_t i = 0; i < pat.fields.size(); ++i) {
      const FieldPat& field = pat.fields[i];
      for (const Attribute& attr : field.attrs) attr.print(inner);
      append(inner, field.member);
      print_opt(field.colon, inner);
      field.pat->print(inner);
      if (i < pat.commas.size()) inner.push_back(pat.commas[i]);
    }
    append(inner, pat.rest);
    print_group(pat.braces, std::move(inner), out);
  }
  void operator()(const PatVerbatim& pat) const { append(out, pat.tokens); }
};

}  // namespace

PatPtr& PatPtr::operator=(PatPtr&& other) noexcept {
  if (this != &other) {
    PatPtr old(std::move(*this));
    pat_ = other.pat_;
    other.pat_ = nullptr;
  }
  return *this;
}

PatPtr::~PatPtr() { delete pat_; }

FieldPat::FieldPat() = default;
FieldPat::FieldPat(FieldPat&& other) noexcept = default;
FieldPat::~FieldPat() = default;

Pat::Pat(PatKind kind) : kind_(kind) {
  visit([](auto& node) {
    using Node = std::decay_t<decltype(node)>;
    new (&node) Node();
  });
}

Pat::~Pat() {
  visit([](auto& node) {
    using Node = std::decay_t<decltype(node)>;
    node.~Node();
  });
}

void Pat::print(TokenStream& out) const { visit(PatPrinter{out}); }

Result<PatPtr> parse_pat_single(Cursor& cursor) { return parse_pat_no_alt(cursor, true); }

// `| A | B`: a `|` that is the first half of `||` separates nothing.
Result<PatPtr> parse_pat_multi(Cursor& cursor) {
  auto at_vert = [&cursor] { return cursor.peek_punct('|') && !cursor.peek_op("||"); };
  const TokenTree* leading_vert = at_vert() ? &cursor.next() : nullptr;
  VELKAN_TRY(PatPtr first, parse_pat_no_alt(cursor, true));
  // Most patterns have no alternatives: no `PatOr` is made for them.
  if (!leading_vert && !at_vert()) return first;
  PatPtr pat;
  PatOr& alternatives = new_pat<PatOr>(pat);
  if (leading_vert) alternatives.leading_vert = *leading_vert;
  alternatives.cases.push_back(std::move(first));
  while (at_vert()) {
    alternatives.verts.push_back(cursor.next());
    VELKAN_TRY(PatPtr next, parse_pat_no_alt(cursor, true));
    alternatives.cases.push_back(std::move(next));
  }
  return pat;
}

}  // namespace velkan::syntax
