/*
 * Reads types and bounds by recursive descent, appending the tokens it accepts to an output stream
 * instead of building a tree. The entry point hands the cursor to the type reader, which picks a
 * branch from the first token, and the branches call back into it for nested types or into the
 * bounds reader for traits. The `allow_plus` and `single` flags travel down these calls and decide
 * who consumes a `+`. Bracketed forms are checked through an inner cursor, then copied as one
 * group. An error can leave the cursor advanced and the output partly filled.
 */
#include "syntax/ty.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/generics.hpp"
#include "syntax/grammar.hpp"
#include "syntax/lit.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

namespace {

// A path in type position, a macro invocation `m!(...)`, or a bare trait
// object `Trait + Send`.
Status path_type(Cursor& cursor, TokenStream& out, bool allow_plus, std::optional<Path>* path_out) {
  // The path is printed before the `!` and `+` checks because all three outcomes start with its
  // tokens. A `!` counts as a macro call only if a delimited group follows it; otherwise it is
  // left for the caller.
  VELKAN_TRY(Path path, parse_path(cursor, PathStyle::Type));
  path.print(out);
  if (cursor.peek_punct('!') && cursor.peek_delimited(1)) {
    cursor.take(out, 2);
    return ok_status();
  }
  if (allow_plus && cursor.peek_punct('+')) {
    cursor.take(out);
    return grammar::bounds(cursor, out, false, true);
  }
  // Filled only when the whole type is a plain path; a macro call or a `Trait + Send` list returns
  // earlier and leaves it untouched. The move must come after the print above.
  if (path_out) *path_out = std::move(path);
  return ok_status();
}

// fn pointer parameters: `(#[attr] name: T, _: U, V, ...)`
Status fn_pointer_params(Cursor& cursor, TokenStream& out) {
  // Takes the next token without checking it, so the caller must already have seen a parenthesised
  // group. The contents go to `scratch`, which is thrown away: the group itself is pushed at the
  // end, and writing both would print the parameters twice.
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::outer_attributes(inner, scratch));
    if (inner.peek_op("...")) {
      // The operator is three punctuation tokens, hence the 3. One comma may follow, so `(u8,
      // ...,)` passes, but a further parameter after it is an error.
      inner.advance(3);
      if (inner.peek_punct(',')) inner.advance();
      if (!inner.eof()) return inner.error_expected("`)`");
      break;
    }
    // The single-colon test tells a parameter name from a path: in `x: u8` two tokens are skipped,
    // while in `x::Y` nothing is and the type reader sees the whole path.
    if ((inner.peek_plain_ident() || inner.peek_ident("_")) && inner.peek_single_colon(1)) inner.advance(2);
    VELKAN_CHECK(grammar::type(inner, scratch, true));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,` or `)`");
    inner.advance();
  }
  out.push_back(group);
  return ok_status();
}

// fn pointer: `for<'a>`? `unsafe`? (`extern` "abi"?)? `fn` (params) (-> T)?
Status fn_pointer(Cursor& cursor, TokenStream& out) {
  // Both qualifiers are optional, so a missing one is no error here; `fn` is what must be there.
  // The ABI string is looked for only after `extern`, and `extern fn()` without one is accepted.
  cursor.eat_ident("unsafe", out);
  if (cursor.eat_ident("extern", out) && grammar::peek_abi(cursor)) cursor.take(out);
  if (!cursor.eat_ident("fn", out)) return cursor.error_expected("`fn`");
  if (!cursor.peek_group(Delimiter::Parenthesis)) return cursor.error_expected("`(`");
  VELKAN_CHECK(fn_pointer_params(cursor, out));
  // The return type is read without `+`, so in `fn() -> A + B` the `+ B` stays on the cursor.
  if (cursor.eat_op("->", out)) VELKAN_CHECK(grammar::type(cursor, out, false));
  return ok_status();
}

// Any one of the three words commits the caller to a function pointer; `unsafe` not followed by
// `fn` then fails in `fn_pointer` rather than being tried as something else.
bool peek_fn_pointer(const Cursor& cursor) {
  return cursor.peek_ident("fn") || cursor.peek_ident("unsafe") || cursor.peek_ident("extern");
}

// `( )`, `(T,)`, `(A, B)` or `(T)`; `(Trait) + Send` when `allow_plus`.
Status paren_type(Cursor& cursor, TokenStream& out, bool allow_plus) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  // The count and the trailing comma separate `(T)` from tuples. `()` gives 0 elements, `(T,)`
  // gives 1 with a comma, and `(T)` gives 1 without.
  std::size_t elements = 0;
  bool trailing_comma = false;
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::type(inner, scratch, true));
    ++elements;
    trailing_comma = false;
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,` or `)`");
    inner.advance();
    trailing_comma = true;
  }
  out.push_back(group);
  // Only a parenthesised single type can head a bound list: `(Trait) + Send` goes on to the
  // bounds, while after `(A,)` or `(A, B)` the `+` is left unread.
  if (elements == 1 && !trailing_comma && allow_plus && cursor.peek_punct('+')) {
    cursor.take(out);
    return grammar::bounds(cursor, out, false, true);
  }
  return ok_status();
}

// `[T]` or `[T; N]` with any expression as the length.
Status bracket_type(Cursor& cursor, TokenStream& out) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  // The element type is mandatory, so an empty `[]` fails in this call with an expected type.
  VELKAN_CHECK(grammar::type(inner, scratch, true));
  if (inner.peek_punct(';')) {
    inner.advance();
    VELKAN_CHECK(grammar::expr(inner));
    if (!inner.eof()) return inner.error_expected("`]`");
  } else if (!inner.eof()) {
    return inner.error_expected("one of `;` or `]`");
  }
  out.push_back(group);
  return ok_status();
}

// One bound: `'a`, `?Sized`, `for<'a> Fn(&'a u8)`, `(Trait)`, `use<'a, T>`,
// `async Fn()`, `~const Trait`, `!Send`.
Status bound(Cursor& cursor, TokenStream& out) {
  // Bounds nest through parentheses, as in `((Trait))`, and each level comes through here, so the
  // guard limits the recursion.
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  if (cursor.peek_lifetime()) {
    cursor.take_lifetime(out);
    return ok_status();
  }
  if (cursor.peek_group(Delimiter::Parenthesis)) {
    const TokenTree& group = cursor.next();
    Cursor inner = cursor.enter(group);
    TokenStream scratch;
    VELKAN_CHECK(bound(inner, scratch));
    if (!inner.eof()) return inner.error_expected("`)`");
    out.push_back(group);
    return ok_status();
  }
  if (cursor.peek_group(Delimiter::None)) {
    cursor.take(out);
    return ok_status();
  }
  // Needs the `<` as well; a `use` without it falls through to the checks below.
  if (cursor.peek_ident("use") && cursor.peek_punct('<', 1)) {
    cursor.take(out);
    return parse_angle_arguments(cursor, out);
  }
  // The optional prefixes are consumed strictly in the order of these lines. `?` is looked for
  // both before and after the binder, so `?for<'a> Trait<'a>` and `for<'a> ?Trait<'a>` are both
  // read.
  if (cursor.peek_punct('?')) cursor.take(out);
  if (cursor.peek_ident("for")) VELKAN_CHECK(grammar::for_binder(cursor, out));
  if (cursor.peek_punct('~') && cursor.peek_ident("const", 1)) cursor.take(out, 2);
  if (cursor.peek_ident("const") || cursor.peek_ident("async")) cursor.take(out);
  if (cursor.peek_punct('?') || cursor.peek_punct('!')) cursor.take(out);
  if (!cursor.peek_path_start() && !cursor.peek_punct('<')) return cursor.error_expected("bound");
  VELKAN_TRY(Path path, parse_path(cursor, PathStyle::Type));
  path.print(out);
  return ok_status();
}

}  // namespace

namespace grammar {

// Only looks and never advances, so the caller still has to take the token. Byte strings and
// numbers give false, as does the end of input.
bool peek_abi(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  // A `$abi:literal` fragment arrives inside an invisible group.
  while (tree && tree->is_group(Delimiter::None) && tree->stream().size() == 1) tree = &tree->stream().front();
  if (!tree || !tree->is_literal()) return false;
  LitKind kind = classify_literal(*tree).kind;
  return kind == LitKind::Str || kind == LitKind::CStr;
}

// Has to cover every token that `bound` can begin with: `bounds` asks it first, and a form absent
// here would be refused at the start or taken for the end of the list after a `+`.
bool can_start_bound(const Cursor& cursor) {
  return cursor.peek_lifetime() || cursor.peek_group(Delimiter::Parenthesis) || cursor.peek_group(Delimiter::None) ||
         cursor.peek_punct('?') || cursor.peek_punct('~') || cursor.peek_punct('!') || cursor.peek_ident("for") ||
         cursor.peek_ident("use") || cursor.peek_ident("async") || cursor.peek_ident("const") ||
         cursor.peek_path_start() || cursor.peek_punct('<');
}

// With `single` it stops after one bound and leaves a following `+` to the caller. With
// `allow_empty` a cursor that is not at a bound succeeds and consumes nothing.
Status bounds(Cursor& cursor, TokenStream& out, bool single, bool allow_empty) {
  if (!can_start_bound(cursor)) {
    if (allow_empty) return ok_status();
    return cursor.error_expected("bound");
  }
  while (true) {
    VELKAN_CHECK(bound(cursor, out));
    if (single || !cursor.peek_punct('+')) return ok_status();
    cursor.take(out);
    // A trailing `+` is allowed.
    if (!can_start_bound(cursor)) return ok_status();
  }
}

// The first token is taken unchecked, so callers must have seen `for`.
Status for_binder(Cursor& cursor, TokenStream& out) {
  cursor.take(out);  // `for`
  if (!cursor.peek_punct('<')) return cursor.error_expected("`<`");
  VELKAN_TRY(Generics params, parse_generics(cursor));
  params.print(out);
  return ok_status();
}

// type: see the list in ty.hpp. `&'a mut [u8]`, `fn(u8) -> u8`,
// `impl Iterator<Item = u8> + Send`
Status type(Cursor& cursor, TokenStream& out, bool allow_plus, std::optional<Path>* path) {
  // Nested types such as `&&&T` or `[[T; 1]; 1]` recurse through this function, so the depth is
  // checked before any token is read.
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  const TokenTree* tree = cursor.peek();
  if (!tree) return cursor.error_expected("type");
  if (tree->is_group(Delimiter::None)) {
    cursor.take(out);
    return ok_status();
  }
  if (tree->is_group(Delimiter::Parenthesis)) return paren_type(cursor, out, allow_plus);
  if (tree->is_group(Delimiter::Bracket)) return bracket_type(cursor, out);
  if (tree->is_punct('!') || tree->is_ident("_")) {
    cursor.take(out);
    return ok_status();
  }
  if (tree->is_punct('*')) {
    cursor.take(out);
    if (!cursor.eat_ident("const", out) && !cursor.eat_ident("mut", out)) {
      return cursor.error_expected("`mut` or `const` keyword");
    }
    // The pointee may not take a `+`: in `*const A + B` the pointer covers only `A`. `path` is not
    // passed on either, so a caller never receives the path of an inner type as if it were the
    // whole one.
    return type(cursor, out, false);
  }
  if (tree->is_punct('&')) {
    cursor.take(out);
    if (cursor.peek_lifetime()) cursor.take_lifetime(out);
    cursor.eat_ident("mut", out);
    return type(cursor, out, false);
  }
  // `'a + Trait`: a trait object without `dyn` that starts with its lifetime.
  if (cursor.peek_lifetime() && cursor.peek_punct('+', cursor.lifetime_width()))
    return bounds(cursor, out, false, false);
  // The binder can introduce either a function pointer or a trait, which only the token after it
  // decides: `for<'a> fn(&'a u8)` against `for<'a> Trait<'a>`.
  if (tree->is_ident("for")) {
    VELKAN_CHECK(for_binder(cursor, out));
    if (peek_fn_pointer(cursor)) return fn_pointer(cursor, out);
    // `for<'a> Trait<'a>`: a bare trait object.
    return bounds(cursor, out, !allow_plus, false);
  }
  if (peek_fn_pointer(cursor)) return fn_pointer(cursor, out);
  if (tree->is_ident("impl") || tree->is_ident("dyn")) {
    // With `allow_plus` false only one bound is read, so `&dyn A + B` stops before the `+`.
    cursor.take(out);
    return bounds(cursor, out, !allow_plus, false);
  }
  if (tree->is_punct('<') || cursor.peek_path_start()) return path_type(cursor, out, allow_plus, path);
  return cursor.error_expected("type");
}

}  // namespace grammar

// At the top level a `+` belongs to the type, so `dyn A + Send` is read whole. Tokens after the
// type stay on the cursor for the caller.
Result<Type> parse_type(Cursor& cursor) {
  Type type;
  VELKAN_CHECK(grammar::type(cursor, type.tokens, true));
  return type;
}

}  // namespace velkan::syntax
