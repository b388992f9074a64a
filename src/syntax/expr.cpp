#include "syntax/expr.hpp"

#include <cstddef>
#include <cstdint>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/grammar.hpp"
#include "syntax/path.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

using OpKind = OperatorUse;

struct OperatorAt {
  OpKind kind = OpKind::None;
  std::size_t len = 0;
};

// The operator at the cursor, longest match first, from punctuation joined
// as rustc hands it over (`&&` is `&` joint `&`). One read as its
// characters (`<-`) gives way to the operator of its first.
OperatorAt peek_operator(const Cursor& cursor) {
  for (const Operator& op : operators()) {
    if (op.use != OpKind::Split && cursor.peek_op(op.text)) return OperatorAt{op.use, op.text.size()};
  }
  return OperatorAt{};
}

// Declared ahead because the two call each other: `binary` reads its operands here, and a range
// without a start is an operand whose end is again a `binary`.
Status unary(Cursor& cursor, bool no_struct);

// Outer attributes, checked and dropped: `#[inline] |x| x`.
Status skip_attributes(Cursor& cursor) {
  if (cursor.peek_punct('#')) VELKAN_CHECK(parse_outer_attributes(cursor));
  return ok_status();
}

// Operands joined by binary operators and `as` casts. Comparisons do not
// chain: two of them may stand in one expression only with `&&` or `||`
// between them, which bind more loosely. `stop_at_lazy` ends the operands
// before `&&` and `||` (the value of a `let`).
Status binary(Cursor& cursor, bool no_struct, bool stop_at_lazy) {
  bool after_comparison = false;
  while (true) {
    VELKAN_CHECK(unary(cursor, no_struct));
    while (cursor.peek_ident("as")) {
      cursor.advance();
      TokenStream type;
      VELKAN_CHECK(grammar::type(cursor, type, false));
    }
    OperatorAt op = peek_operator(cursor);
    if (op.kind == OpKind::Lazy) {
      if (stop_at_lazy) return ok_status();
      after_comparison = false;
    } else if (op.kind == OpKind::Comparison) {
      if (after_comparison) return SyntaxError("comparison operators cannot be chained", cursor.span());
      after_comparison = true;
    } else if (op.kind != OpKind::Binary) {
      return ok_status();
    }
    cursor.advance(op.len);
    if (!grammar::can_start_expr(cursor)) return cursor.error_expected("expression");
  }
}

// After a range operator: the end, if one comes, takes every operator that
// binds more tightly than a range. Not before `{` in a head where struct
// literals are forbidden (`for i in 0.. {}`); `..=` needs an end.
Status range_end(Cursor& cursor, OperatorAt op, bool no_struct) {
  cursor.advance(op.len);
  if (!(no_struct && cursor.peek_group(Delimiter::Brace)) && grammar::can_start_expr(cursor)) {
    return binary(cursor, no_struct, false);
  }
  if (op.len == 3) return cursor.error_expected("expression");
  return ok_status();
}

// Comma-separated expressions filling a group: call arguments, tuples.
Status expr_list(Cursor& inner, std::string_view closing) {
  // An empty group passes, and so does a trailing comma, since the loop tests for the end before
  // each expression. In `a,,b` the second comma fails as a missing expression.
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::expr(inner));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected(concat({"one of `,` or ", closing}));
    inner.advance();
  }
  return ok_status();
}

Status group_list(Cursor& cursor, std::string_view closing) {
  // `next` moves the outer cursor past the whole group, so the caller carries on behind its
  // closing delimiter. Inside, `no_struct` no longer applies: `if f(S {}) {}` may hold a struct
  // literal, because the parentheses show where it ends.
  Cursor inner = cursor.enter(cursor.next());
  return expr_list(inner, closing);
}

// `[]`, `[a, b,]`, `[x; N]`
Status array(Cursor& cursor) {
  Cursor inner = cursor.enter(cursor.next());
  if (inner.eof()) return ok_status();
  VELKAN_CHECK(grammar::expr(inner));
  if (inner.peek_punct(';')) {
    inner.advance();
    VELKAN_CHECK(grammar::expr(inner));
    if (!inner.eof()) return inner.error_expected("`]`");
  } else if (!inner.eof()) {
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,`, `.`, `;`, or `]`");
    inner.advance();
    // The first element is already read, so the rest is an ordinary list, empty for `[a,]`. After
    // a comma the `[x; N]` form is no longer possible.
    return expr_list(inner, "`]`");
  }
  return ok_status();
}

// struct literal body: `{ a: 1, b, 0: x, ..base }`
Status struct_fields(Cursor& cursor) {
  Cursor inner = cursor.enter(cursor.next());
  while (!inner.eof()) {
    VELKAN_CHECK(skip_attributes(inner));
    // `..=` has to be excluded by hand, because `peek_op("..")` matches its first two characters.
    if (inner.peek_op("..") && !inner.peek_op("..=")) {
      inner.advance(2);
      // The base may be left out, as in `S { a, .. }`, but nothing may follow it, not even a
      // comma.
      if (!inner.eof()) VELKAN_CHECK(grammar::expr(inner));
      if (!inner.eof()) return inner.error_expected("`}`");
      break;
    }
    const TokenTree* member = inner.peek();
    // Members of tuple structs are named by number, as in `S { 0: x }`. Such a member needs its
    // `:`, because only a name can be shorthand for a variable.
    bool numeric = member && member->is_literal();
    if (!inner.peek_plain_ident() && !numeric) return inner.error_expected("identifier");
    inner.advance();
    if (inner.peek_single_colon()) {
      inner.advance();
      VELKAN_CHECK(grammar::expr(inner));
    } else if (numeric) {
      return inner.error_expected("`:`");
    }
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,`, `:`, or `}`");
    inner.advance();
  }
  return ok_status();
}

Status block(Cursor& cursor) {
  if (!cursor.peek_group(Delimiter::Brace)) return cursor.error_expected("`{`");
  cursor.advance();
  return ok_status();
}

void skip_ident(Cursor& cursor, std::string_view word) {
  if (cursor.peek_ident(word)) cursor.advance();
}

// A pattern up to the stops, skipped at the token level; "expected pattern"
// when there is none.
Status pattern(Cursor& cursor, grammar::PatternStops stops) {
  TokenStream skipped;
  // Zero means the cursor was already at a stop or at the end, as in `let = 1`.
  if (grammar::skip_pattern(cursor, skipped, stops) == 0) return cursor.error_expected("pattern");
  return ok_status();
}

// closure: `static`? `async`? `move`? (`||` | `|` params `|`) (`->` T block | expr)
Status closure(Cursor& cursor, bool no_struct) {
  // Callers leave the keyword unread, so it is consumed here. The order is fixed: `move async |x|
  // x` fails at `async`, where a `|` is expected.
  skip_ident(cursor, "static");
  skip_ident(cursor, "async");
  skip_ident(cursor, "move");
  TokenStream type;
  if (cursor.peek_op("||")) {
    cursor.advance(2);
  } else if (cursor.peek_punct('|')) {
    cursor.advance();
    // `| |` with a space runs this loop zero times and equals `||`. At the end of the input
    // `pattern` fails, so an unclosed list cannot loop forever.
    while (!cursor.peek_punct('|')) {
      VELKAN_CHECK(skip_attributes(cursor));
      grammar::PatternStops stops;
      // A `|` closes the parameter list, so it must end the pattern. Alternatives need
      // parentheses, `|(A | B)| x`, where the group hides the inner `|`.
      stops.vert = true;
      VELKAN_CHECK(pattern(cursor, stops));
      if (cursor.peek_single_colon()) {
        cursor.advance();
        VELKAN_CHECK(grammar::type(cursor, type, false));
      }
      if (cursor.peek_punct(',')) {
        cursor.advance();
      } else if (!cursor.peek_punct('|')) {
        return cursor.error_expected("one of `,` or `|`");
      }
    }
    cursor.advance();
  } else {
    return cursor.error_expected("`|`");
  }
  if (cursor.peek_op("->")) {
    cursor.advance(2);
    VELKAN_CHECK(grammar::type(cursor, type, false));
    // A declared return type requires a block as the body. Without one, any expression will do,
    // and `no_struct` still holds for it because nothing encloses the body.
    return block(cursor);
  }
  return grammar::expr(cursor, no_struct);
}

// if: `if` cond block (`else` (if | block))?
Status if_expr(Cursor& cursor) {
  // An `else if` calls this function directly, without going through `expr`, so it needs its own
  // guard. Each link of a chain holds one level until the chain ends.
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  cursor.advance();  // `if`
  VELKAN_CHECK(grammar::expr(cursor, true));
  VELKAN_CHECK(block(cursor));
  if (!cursor.peek_ident("else")) return ok_status();
  cursor.advance();
  if (cursor.peek_ident("if")) return if_expr(cursor);
  return block(cursor);
}

// `return`, `break 'a value`, `continue 'a`, `yield value`, `become f()`
Status jump(Cursor& cursor, bool no_struct) {
  // The reference points into the token stream, not into the cursor, so it stays good while the
  // cursor advances.
  const TokenTree& keyword = cursor.next();
  if ((keyword.is_ident("break") || keyword.is_ident("continue")) && cursor.peek_lifetime()) {
    cursor.advance(cursor.lifetime_width());
  }
  if (keyword.is_ident("continue")) return ok_status();
  // In a head, the `{` belongs to the surrounding construct: in `if return {}` the braces are the
  // body of the `if`, and `return` has no value.
  if (no_struct && cursor.peek_group(Delimiter::Brace)) return ok_status();
  // The value is a whole expression of its own: `match return S {} {}`
  // returns a struct literal even in the head of a `match`.
  if (grammar::can_start_expr(cursor)) return grammar::expr(cursor);
  return ok_status();
}

// A path expression, a macro call `m!(...)` or a struct literal `S { .. }`.
Status path_expr(Cursor& cursor, bool no_struct) {
  VELKAN_CHECK(parse_path(cursor, PathStyle::Expression));
  // The group after `!` is required, so in `a != b` the `!` stays unread for `peek_operator`. The
  // macro's arguments can be any tokens and are skipped as one tree.
  if (cursor.peek_punct('!') && cursor.peek_delimited(1)) {
    cursor.advance(2);
    return ok_status();
  }
  // With `no_struct` the brace stays unread, and in `if x {}` the call to `block` finds it there.
  if (!no_struct && cursor.peek_group(Delimiter::Brace)) return struct_fields(cursor);
  return ok_status();
}

// The keywords that start an expression, a bit for each id.
static_assert(kKeywordCount <= 64);
constexpr std::uint64_t kLeading = [] {
  using K = KeywordId;
  std::uint64_t mask = 0;
  for (K id : {K::True, K::False, K::Underscore, K::If, K::Match, K::While, K::Loop, K::Unsafe, K::For, K::Let,
               K::Const, K::Async, K::Move, K::Static, K::Return, K::Break, K::Continue, K::Yield, K::Become}) {
    mask |= std::uint64_t{1} << static_cast<unsigned>(id);
  }
  return mask;
}();

// The row of `word` if it is a keyword that starts an expression, or nullptr.
const Keyword* leading_keyword(std::string_view word) {
  const Keyword* keyword = find_keyword(word);
  return keyword && ((kLeading >> static_cast<unsigned>(keyword->id)) & 1) ? keyword : nullptr;
}

// The keyword of `for` or `let`, the pattern after it and the word or
// punctuation that ends the pattern (`in`, `=`).
Status keyword_and_pattern(Cursor& cursor, grammar::PatternStops stops, std::string_view after) {
  cursor.advance();
  VELKAN_CHECK(pattern(cursor, stops));
  if (!(after == "=" ? cursor.peek_punct('=') : cursor.peek_ident(after))) {
    return cursor.error_expected(concat({"`", after, "`"}));
  }
  cursor.advance();
  return ok_status();
}

// The expression a keyword starts, or false through `handled` when the
// word starts none.
Status keyword_expr(Cursor& cursor, KeywordId word, bool no_struct, bool& handled) {
  handled = true;
  grammar::PatternStops stops;
  stops.colon = false;
  switch (word) {
    case KeywordId::If: return if_expr(cursor);
    case KeywordId::Match:
    case KeywordId::While:
      cursor.advance();
      VELKAN_CHECK(grammar::expr(cursor, true));
      return block(cursor);
    case KeywordId::Loop:
    case KeywordId::Unsafe: cursor.advance(); return block(cursor);
    case KeywordId::For:
      stops.in_keyword = true;
      VELKAN_CHECK(keyword_and_pattern(cursor, stops, "in"));
      VELKAN_CHECK(grammar::expr(cursor, true));
      return block(cursor);
    case KeywordId::Let:
      stops.eq = true;
      VELKAN_CHECK(keyword_and_pattern(cursor, stops, "="));
      return binary(cursor, no_struct, true);
    case KeywordId::Const:
      if (!cursor.peek_group(Delimiter::Brace, 1)) break;
      cursor.advance();
      return block(cursor);
    case KeywordId::Async: {
      std::size_t ahead = cursor.peek_ident("move", 1) ? 2 : 1;
      if (cursor.peek_group(Delimiter::Brace, ahead)) {
        cursor.advance(ahead);
        return block(cursor);
      }
      return closure(cursor, no_struct);
    }
    case KeywordId::Move:
    case KeywordId::Static: return closure(cursor, no_struct);
    case KeywordId::Return:
    case KeywordId::Break:
    case KeywordId::Continue:
    case KeywordId::Yield:
    case KeywordId::Become: return jump(cursor, no_struct);
    default: break;
  }
  handled = false;
  return ok_status();
}

Status primary(Cursor& cursor, bool no_struct) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return cursor.error_expected("expression");
  // Raw identifiers are no keywords: `r#if` matches none of them.
  const Keyword* word = tree->is_ident() ? leading_keyword(tree->text()) : nullptr;
  if (tree->is_literal() || tree->is_group(Delimiter::None) || tree->is_group(Delimiter::Brace) ||
      (word && (word->id == KeywordId::True || word->id == KeywordId::False || word->id == KeywordId::Underscore))) {
    cursor.advance();
    return ok_status();
  }
  if (tree->is_group(Delimiter::Parenthesis)) return group_list(cursor, "`)`");
  if (tree->is_group(Delimiter::Bracket)) return array(cursor);
  if (cursor.peek_lifetime()) {
    // A label: `'a: loop {}`, `'a: {}`.
    cursor.advance(cursor.lifetime_width());
    if (!cursor.peek_single_colon()) return cursor.error_expected("`:`");
    cursor.advance();
    if (!cursor.peek_ident("loop") && !cursor.peek_ident("while") && !cursor.peek_ident("for") &&
        !cursor.peek_group(Delimiter::Brace)) {
      return cursor.error_expected("one of `loop`, `while`, `for`, or `{`");
    }
    return primary(cursor, no_struct);
  }
  if (tree->is_punct('|')) return closure(cursor, no_struct);
  if (word) {
    bool handled = false;
    Status status = keyword_expr(cursor, word->id, no_struct, handled);
    if (handled) return status;
  }
  if (cursor.peek_path_start() || cursor.peek_punct('<')) return path_expr(cursor, no_struct);
  return cursor.error_expected("expression");
}

// Postfix operators: `?`, `.await`, `.field`, `.0`, `.method::<T>(args)`,
// calls and indexing.
Status postfix(Cursor& cursor) {
  // A loop rather than recursion, so a long chain like `a.b().c()?` uses up none of the depth
  // limit.
  while (true) {
    if (cursor.peek_punct('?')) {
      cursor.advance();
    } else if (cursor.peek_punct('.') && !cursor.peek_op("..")) {
      // Two joined dots were ruled out above: in `x..y` they are a range and are left for `range`.
      cursor.advance();
      const TokenTree* member = cursor.peek();
      if (member && member->is_literal()) {
        // `x.0`, and `x.0.1`, which arrives as the float literal `0.1`.
        cursor.advance();
      } else if (member && member->is_ident() && !member->is_ident("_")) {
        // Keywords are accepted too, which lets `.await` through without a case of its own.
        cursor.advance();
        if (cursor.peek_op("::") && cursor.peek_punct('<', 2)) {
          // Steps over `::` only, leaving the cursor on the `<` that opens the arguments.
          cursor.advance(2);
          TokenStream arguments;
          VELKAN_CHECK(parse_angle_arguments(cursor, arguments));
          // Generic arguments after a member are valid only in a method call. The parentheses are
          // just checked here; the next round of the loop reads them.
          if (!cursor.peek_group(Delimiter::Parenthesis)) return cursor.error_expected("`(`");
        }
      } else {
        return cursor.error_expected("identifier");
      }
    } else if (cursor.peek_group(Delimiter::Parenthesis)) {
      VELKAN_CHECK(group_list(cursor, "`)`"));
    } else if (cursor.peek_group(Delimiter::Bracket)) {
      Cursor inner = cursor.enter(cursor.next());
      // An index is exactly one expression: `a[]` fails in `expr`, and `a[1, 2]` at the comma.
      VELKAN_CHECK(grammar::expr(inner));
      if (!inner.eof()) return inner.error_expected("`]`");
    } else {
      return ok_status();
    }
  }
}

// unary: (`-` | `!` | `*` | `&` `mut`? | `&raw const`) unary | range |
// primary postfix*
Status unary(Cursor& cursor, bool no_struct) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  VELKAN_CHECK(skip_attributes(cursor));
  if (cursor.peek_punct('-') || cursor.peek_punct('!') || cursor.peek_punct('*') || cursor.peek_punct('&')) {
    bool reference = cursor.peek_punct('&');
    cursor.advance();
    if (reference && cursor.peek_ident("raw") && (cursor.peek_ident("const", 1) || cursor.peek_ident("mut", 1))) {
      cursor.advance(2);
    } else if (reference) {
      skip_ident(cursor, "mut");
    }
    return unary(cursor, no_struct);
  }
  // A range without a start is an operand as well: `a == ..b`, `*..`.
  if (OperatorAt op = peek_operator(cursor); op.kind == OpKind::Range) return range_end(cursor, op, no_struct);
  VELKAN_CHECK(primary(cursor, no_struct));
  return postfix(cursor);
}

// range: `a..b`, `a..`, `..b`, `..`, `a..=b`
Status range(Cursor& cursor, bool no_struct) {
  OperatorAt op = peek_operator(cursor);
  if (op.kind != OpKind::Range) {
    VELKAN_CHECK(binary(cursor, no_struct, false));
    op = peek_operator(cursor);
    if (op.kind != OpKind::Range) return ok_status();
  }
  return range_end(cursor, op, no_struct);
}

}  // namespace

namespace grammar {

bool can_start_expr(const Cursor& cursor) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return false;
  if (tree->is_literal() || tree->is_group()) return true;
  if (tree->is_punct()) {
    switch (tree->punct_char()) {
      // Not the operators `-=`, `->`, `!=`, `*=`, `&=`, `|=`, `<=`, `<<=`:
      // `return != x` compares `return`.
      case '-': return !cursor.peek_op("-=") && !cursor.peek_op("->");
      case '!': return !cursor.peek_op("!=");
      case '*': return !cursor.peek_op("*=");
      case '&': return !cursor.peek_op("&=");
      case '|': return !cursor.peek_op("|=");
      case '<': return !cursor.peek_op("<=") && !cursor.peek_op("<<=");
      case '\'': return true;
      case '#': return cursor.peek_group(Delimiter::Bracket, 1);
      case '.': return cursor.peek_op("..");
      case ':': return cursor.peek_op("::");
      default: return false;
    }
  }
  if (tree->is_raw_ident() || !is_keyword(tree->text())) return true;
  return leading_keyword(tree->text()) != nullptr || is_path_segment_keyword(tree->text());
}

// expr: assignment, right-associative: `a = b += c`
Status expr(Cursor& cursor, bool no_struct) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  VELKAN_CHECK(range(cursor, no_struct));
  OperatorAt op = peek_operator(cursor);
  if (op.kind != OpKind::Assign) return ok_status();
  cursor.advance(op.len);
  return expr(cursor, no_struct);
}

// Copies trees to `out` up to the first stop and returns how many it took. Groups move as single
// trees, so a `,` or `=` inside parentheses does not end the pattern.
std::size_t skip_pattern(Cursor& cursor, TokenStream& out, PatternStops stops) {
  std::size_t count = 0;
  // Tells the `=` of `..=` from one that ends the pattern. In `0..=9 = x` the first `=` follows a
  // joint `.` and is kept, while the second follows the literal `9` and stops the loop.
  bool after_joint_punct = false;
  while (const TokenTree* tree = cursor.peek()) {
    if (tree->is_punct(',') || tree->is_punct(';')) break;
    if (tree->is_punct(':')) {
      // A `::` is taken as a pair before the colon stop is tested, so a path such as `a::B` is not
      // cut in two.
      if (tree->is_joint() && cursor.peek_punct(':', 1)) {
        cursor.take(out, 2);
        count += 2;
        after_joint_punct = false;
        continue;
      }
      if (stops.colon) break;
    }
    if (stops.eq && tree->is_punct('=') && !after_joint_punct &&
        !(tree->is_joint() && (cursor.peek_punct('=', 1) || cursor.peek_punct('>', 1)))) {
      break;
    }
    if (stops.vert && tree->is_punct('|')) break;
    if (stops.in_keyword && tree->is_ident("in")) break;
    after_joint_punct = tree->is_punct() && tree->is_joint();
    cursor.take(out);
    ++count;
  }
  return count;
}

}  // namespace grammar

bool Expr::is_literal() const {
  // `true` and `false` arrive as identifiers, so they are matched by name. `-1` is two trees and
  // does not count.
  return tokens.size() == 1 && (tokens[0].is_literal() || tokens[0].is_ident("true") || tokens[0].is_ident("false"));
}

Result<Expr> parse_expr(Cursor& cursor) {
  // The grammar functions only move the cursor, so this copy remembers where the expression began.
  // On failure the caller's cursor stays where the error arose; to try something else, the caller
  // needs a copy of its own.
  const Cursor start = cursor;
  VELKAN_CHECK(grammar::expr(cursor));
  Expr expr;
  expr.tokens.reserve(cursor.index() - start.index());
  // Copies the trees between the two positions: from index 3 to index 5, these are trees 3 and 4.
  for (std::size_t i = 0; start.index() + i < cursor.index(); ++i) expr.tokens.push_back(*start.peek(i));
  return expr;
}

}  // namespace velkan::syntax
