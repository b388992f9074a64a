// Function signatures:
// `const async unsafe safe extern "abi" fn name<G>(params) -> R where P`.
#pragma once

#include <optional>
#include <vector>

#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/generics.hpp"
#include "syntax/token.hpp"
#include "syntax/ty.hpp"

namespace velkan::syntax {

// One parameter as read: attributes, then a `self` form, `pattern: Type`,
// or a variadic `...` (with an optional `pattern:` before it).
struct FnArg {
  TokenStream tokens;
  bool is_variadic = false;
};

struct ReturnType {
  TokenStream arrow;  // `-` joint `>`
  Type type;
};

struct Signature {
  std::optional<TokenTree> constness;
  std::optional<TokenTree> asyncness;
  std::optional<TokenTree> unsafety;
  std::optional<TokenTree> safety;  // `safe`
  std::optional<TokenTree> extern_token;
  std::optional<TokenTree> abi;  // the ABI string after `extern`
  TokenTree fn_token;
  TokenTree ident;
  Generics generics;
  // The parenthesis group as read, and the parameters it holds.
  TokenTree params;
  std::vector<FnArg> inputs;
  std::optional<ReturnType> output;
  WhereClause where_clause;

  // Out of line: a signature is moved and dropped with its function.
  Signature();
  Signature(Signature&& other) noexcept;
  ~Signature();

  bool has_async() const { return asyncness.has_value(); }
  void clear_async() { asyncness.reset(); }
  // Prints what the signature holds at that moment.
  void print(TokenStream& out) const;
};

// Reads a signature up to the body (or `;`). The parameters are read from
// the parenthesis group; a trailing comma is allowed.
Result<Signature> parse_signature(Cursor& cursor);

}  // namespace velkan::syntax
