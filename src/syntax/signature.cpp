#include "syntax/signature.hpp"

#include <cstddef>
#include <optional>
#include <vector>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/generics.hpp"
#include "syntax/grammar.hpp"
#include "syntax/token.hpp"

namespace velkan::syntax {

namespace {

bool peek_comma_or_end(const Cursor& cursor, std::size_t ahead) {
  const TokenTree* tree = cursor.peek(ahead);
  return !tree || tree->is_punct(',');
}

// The number of trees of a receiver at the cursor (`self`, `mut self`,
// `&self`, `&mut self`, `&'a self`, `&'a mut self`; the first two may take
// a type), or 0. `by_reference` tells whether it starts with `&`.
std::size_t receiver_length(const Cursor& cursor, bool& by_reference) {
  std::size_t k = 0;
  by_reference = cursor.peek_punct('&');
  if (by_reference) {
    k = 1;
    k += cursor.lifetime_width(k);
  }
  if (cursor.peek_ident("mut", k)) ++k;
  if (!cursor.peek_ident("self", k)) return 0;
  ++k;
  if (peek_comma_or_end(cursor, k) || (!by_reference && cursor.peek_single_colon(k))) return k;
  return 0;
}

// parameter: `#[attr]`* ( receiver (`:` Type)? | pattern `:` Type |
// pattern `:` `...` | `...` | Type )
// e.g. `mut self: Pin<&mut Self>`, `(a, b): (u8, u8)`, `#[cfg(x)] _: u8`
Status parameter(Cursor& cursor, FnArg& arg) {
  VELKAN_CHECK(grammar::outer_attributes(cursor, arg.tokens));
  if (cursor.eat_op("...", arg.tokens)) {
    arg.is_variadic = true;
    return ok_status();
  }
  bool by_reference = false;
  if (std::size_t length = receiver_length(cursor, by_reference)) {
    cursor.take(arg.tokens, length);
    if (!by_reference && cursor.peek_single_colon()) {
      cursor.take(arg.tokens);
      return grammar::type(cursor, arg.tokens, true);
    }
    return ok_status();
  }
  Cursor start = cursor;
  std::size_t attributes_end = arg.tokens.size();
  grammar::PatternStops stops;
  if (grammar::skip_pattern(cursor, arg.tokens, stops) > 0 && cursor.peek_single_colon()) {
    cursor.take(arg.tokens);
    if (cursor.eat_op("...", arg.tokens)) {
      arg.is_variadic = true;
      return ok_status();
    }
    return grammar::type(cursor, arg.tokens, true);
  }
  // A parameter without a pattern, as trait methods of the 2015 edition
  // have them: `fn f(&self, u8)`.
  Cursor after_pattern = cursor;
  cursor = start;
  // Only ever shrinks: `resize` would bring in growing too.
  while (arg.tokens.size() > attributes_end) arg.tokens.pop_back();
  if (grammar::type(cursor, arg.tokens, true) && peek_comma_or_end(cursor, 0)) return ok_status();
  return after_pattern.error_expected("`:`");
}

Status parameters(Cursor& inner, std::vector<FnArg>& inputs) {
  while (!inner.eof()) {
    FnArg& arg = inputs.emplace_back();
    VELKAN_CHECK(parameter(inner, arg));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,` or `)`");
    inner.advance();
    if (arg.is_variadic && !inner.eof())
      return SyntaxError("`...` must be the last argument of a C-variadic function", inner.span());
  }
  return ok_status();
}

// The one place a token is stored in an optional slot: each assignment
// otherwise expands the optional's whole assignment inline.
void take_if(Cursor& cursor, bool present, std::optional<TokenTree>& slot) {
  if (present) slot = cursor.next();
}

void take_optional(Cursor& cursor, std::string_view keyword, std::optional<TokenTree>& slot) {
  take_if(cursor, cursor.peek_ident(keyword), slot);
}

}  // namespace

Signature::Signature() = default;
Signature::Signature(Signature&& other) noexcept = default;
Signature::~Signature() = default;

void Signature::print(TokenStream& out) const {
  for (const std::optional<TokenTree>* token : {&constness, &asyncness, &unsafety, &safety, &extern_token, &abi}) {
    if (*token) out.push_back(**token);
  }
  out.push_back(fn_token);
  out.push_back(ident);
  generics.print(out);
  out.push_back(params);
  if (output) {
    append(out, output->arrow);
    output->type.print(out);
  }
  where_clause.print(out);
}

// signature: `const`? `async`? `unsafe`? `safe`? (`extern` "abi"?)? `fn` name
// generics? (params) (`->` Type)? where-clause?
// e.g. `pub const unsafe extern "C" fn f<T>(x: T, ...) -> u8 where T: Copy`
Result<Signature> parse_signature(Cursor& cursor) {
  Signature sig;
  take_optional(cursor, "const", sig.constness);
  take_optional(cursor, "async", sig.asyncness);
  take_optional(cursor, "unsafe", sig.unsafety);
  take_if(cursor, cursor.peek_ident("safe") && (cursor.peek_ident("fn", 1) || cursor.peek_ident("extern", 1)),
          sig.safety);
  take_optional(cursor, "extern", sig.extern_token);
  take_if(cursor, sig.extern_token && grammar::peek_abi(cursor), sig.abi);
  if (!cursor.peek_ident("fn")) return cursor.error_expected("`fn`");
  sig.fn_token = cursor.next();
  if (!cursor.peek_plain_ident()) return cursor.error_expected("identifier");
  sig.ident = cursor.next();
  VELKAN_TRY(sig.generics, parse_generics(cursor));
  if (!cursor.peek_group(Delimiter::Parenthesis)) {
    return cursor.error_expected(sig.generics.empty() ? "one of `(` or `<`" : "`(`");
  }
  sig.params = cursor.next();
  Cursor inner = cursor.enter(sig.params);
  VELKAN_CHECK(parameters(inner, sig.inputs));
  if (cursor.peek_op("->")) {
    // Read in place: a return type is what `parse_type` reads.
    ReturnType& output = sig.output.emplace();
    cursor.take(output.arrow, 2);
    VELKAN_CHECK(grammar::type(cursor, output.type.tokens, true));
  }
  VELKAN_TRY(sig.where_clause, parse_where_clause(cursor));
  return sig;
}

}  // namespace velkan::syntax
