#include "syntax/expr.hpp"

#include "syntax/grammar.hpp"
#include "syntax/path.hpp"

namespace velkan::syntax {

namespace {

struct Ctx {
  // No struct literal at the top: `if x == S {}` tests `x == S`.
  bool no_struct = false;
};

// Binding strength of binary operators, loosest first. Assignment and ranges
// are read by their own levels above `binary`.
enum Prec : int {
  kAssign = 1,
  kRange = 2,
  kOr = 3,
  kAnd = 4,
  kCompare = 5,
  kBitOr = 6,
  kBitXor = 7,
  kBitAnd = 8,
  kShift = 9,
  kSum = 10,
  kProduct = 11,
  kCast = 12,
};

struct Operator {
  enum class Kind { None, Binary, Assign, Range } kind = Kind::None;
  int prec = 0;
  std::size_t len = 0;
};

// The operator at the cursor, longest match first, from punctuation joined
// as rustc hands it over (`&&` is `&` joint `&`).
Operator peek_operator(const Cursor& cursor) {
  using K = Operator::Kind;
  struct Entry {
    const char* op;
    K kind;
    int prec;
  };
  static constexpr Entry kTable[] = {
      {"<<=", K::Assign, kAssign}, {">>=", K::Assign, kAssign}, {"..=", K::Range, kRange},
      {"...", K::None, 0},         {"&&", K::Binary, kAnd},     {"||", K::Binary, kOr},
      {"==", K::Binary, kCompare}, {"!=", K::Binary, kCompare}, {"<=", K::Binary, kCompare},
      {">=", K::Binary, kCompare}, {"<<", K::Binary, kShift},   {">>", K::Binary, kShift},
      {"+=", K::Assign, kAssign},  {"-=", K::Assign, kAssign},  {"*=", K::Assign, kAssign},
      {"/=", K::Assign, kAssign},  {"%=", K::Assign, kAssign},  {"^=", K::Assign, kAssign},
      {"&=", K::Assign, kAssign},  {"|=", K::Assign, kAssign},  {"..", K::Range, kRange},
      {"=>", K::None, 0},          {"->", K::None, 0},          {"=", K::Assign, kAssign},
      {"+", K::Binary, kSum},      {"-", K::Binary, kSum},      {"*", K::Binary, kProduct},
      {"/", K::Binary, kProduct},  {"%", K::Binary, kProduct},  {"^", K::Binary, kBitXor},
      {"&", K::Binary, kBitAnd},   {"|", K::Binary, kBitOr},    {"<", K::Binary, kCompare},
      {">", K::Binary, kCompare},
  };
  for (const Entry& entry : kTable) {
    std::string_view op(entry.op);
    if (cursor.peek_op(op)) return Operator{entry.kind, entry.prec, op.size()};
  }
  return Operator{};
}

Status unary(Cursor& cursor, TokenStream& out, Ctx ctx);
Status binary(Cursor& cursor, TokenStream& out, Ctx ctx, int min_prec);

// Whether a range `a..` goes on with an end: not before `{` in a head where
// struct literals are forbidden (`for i in 0.. {}`).
bool can_start_range_end(const Cursor& cursor, Ctx ctx) {
  if (ctx.no_struct && cursor.peek_group(Delimiter::Brace)) return false;
  return grammar::can_start_expr(cursor);
}

// Comma-separated expressions filling a group: call arguments, tuples.
Status expr_list(Cursor& inner, std::string_view closing) {
  TokenStream scratch;
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::expr(inner, scratch));
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected(concat({"one of `,` or ", closing}));
    inner.advance();
  }
  return ok_status();
}

Status take_group_list(Cursor& cursor, TokenStream& out, std::string_view closing) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  VELKAN_CHECK(expr_list(inner, closing));
  out.push_back(group);
  return ok_status();
}

// `[]`, `[a, b,]`, `[x; N]`
Status array(Cursor& cursor, TokenStream& out) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  if (!inner.eof()) {
    VELKAN_CHECK(grammar::expr(inner, scratch));
    if (inner.peek_punct(';')) {
      inner.advance();
      VELKAN_CHECK(grammar::expr(inner, scratch));
      if (!inner.eof()) return inner.error_expected("`]`");
    } else if (!inner.eof()) {
      if (!inner.peek_punct(',')) return inner.error_expected("one of `,`, `.`, `;`, or `]`");
      inner.advance();
      VELKAN_CHECK(expr_list(inner, "`]`"));
    }
  }
  out.push_back(group);
  return ok_status();
}

// struct literal body: `{ a: 1, b, 0: x, ..base }`
Status struct_fields(Cursor& cursor, TokenStream& out) {
  const TokenTree& group = cursor.next();
  Cursor inner = cursor.enter(group);
  TokenStream scratch;
  while (!inner.eof()) {
    VELKAN_CHECK(grammar::outer_attributes(inner, scratch));
    if (inner.peek_op("..") && !inner.peek_op("..=")) {
      inner.advance(2);
      if (!inner.eof()) VELKAN_CHECK(grammar::expr(inner, scratch));
      if (!inner.eof()) return inner.error_expected("`}`");
      break;
    }
    const TokenTree* member = inner.peek();
    bool numeric = member && member->is_literal();
    if (!inner.peek_plain_ident() && !numeric) return inner.error_expected("identifier");
    inner.advance();
    if (inner.peek_single_colon()) {
      inner.advance();
      VELKAN_CHECK(grammar::expr(inner, scratch));
    } else if (numeric) {
      return inner.error_expected("`:`");
    }
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error_expected("one of `,`, `:`, or `}`");
    inner.advance();
  }
  out.push_back(group);
  return ok_status();
}

Status block(Cursor& cursor, TokenStream& out) {
  if (!cursor.peek_group(Delimiter::Brace)) return cursor.error_expected("`{`");
  cursor.take(out);
  return ok_status();
}

// closure: `static`? `async`? `move`? (`||` | `|` params `|`) (`->` T block | expr)
Status closure(Cursor& cursor, TokenStream& out, Ctx ctx) {
  cursor.eat_ident("static", out);
  cursor.eat_ident("async", out);
  cursor.eat_ident("move", out);
  if (cursor.eat_op("||", out)) {
    // no parameters
  } else if (cursor.peek_punct('|')) {
    cursor.take(out);
    while (true) {
      if (cursor.peek_punct('|')) {
        cursor.take(out);
        break;
      }
      VELKAN_CHECK(grammar::outer_attributes(cursor, out));
      grammar::PatternStops stops;
      stops.vert = true;
      if (grammar::skip_pattern(cursor, out, stops) == 0) return cursor.error_expected("pattern");
      if (cursor.peek_single_colon()) {
        cursor.take(out);
        VELKAN_CHECK(grammar::type(cursor, out, false));
      }
      if (cursor.peek_punct(',')) {
        cursor.take(out);
      } else if (!cursor.peek_punct('|')) {
        return cursor.error_expected("one of `,` or `|`");
      }
    }
  } else {
    return cursor.error_expected("`|`");
  }
  if (cursor.eat_op("->", out)) {
    VELKAN_CHECK(grammar::type(cursor, out, false));
    return block(cursor, out);
  }
  return grammar::expr(cursor, out, ctx.no_struct);
}

// if: `if` cond block (`else` (if | block))?
Status if_expr(Cursor& cursor, TokenStream& out) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  cursor.take(out);  // `if`
  VELKAN_CHECK(grammar::expr(cursor, out, true));
  VELKAN_CHECK(block(cursor, out));
  if (!cursor.eat_ident("else", out)) return ok_status();
  if (cursor.peek_ident("if")) return if_expr(cursor, out);
  return block(cursor, out);
}

// `return`, `break 'a value`, `continue 'a`, `yield value`, `become f()`
Status jump(Cursor& cursor, TokenStream& out, Ctx ctx) {
  const TokenTree& keyword = cursor.next();
  out.push_back(keyword);
  bool labelled = keyword.is_ident("break") || keyword.is_ident("continue");
  if (labelled && cursor.peek_lifetime()) cursor.take_lifetime(out);
  if (keyword.is_ident("continue")) return ok_status();
  if (ctx.no_struct && cursor.peek_group(Delimiter::Brace)) return ok_status();
  // The value is a whole expression of its own: `match return S {} {}`
  // returns a struct literal even in the head of a `match`.
  if (grammar::can_start_expr(cursor)) return grammar::expr(cursor, out);
  return ok_status();
}

// A path expression, a macro call `m!(...)` or a struct literal `S { .. }`.
Status path_expr(Cursor& cursor, TokenStream& out, Ctx ctx) {
  VELKAN_TRY(Path path, parse_path(cursor, PathStyle::Expression));
  path.print(out);
  if (cursor.peek_punct('!') && cursor.peek_delimited(1)) {
    cursor.take(out, 2);
    return ok_status();
  }
  if (!ctx.no_struct && cursor.peek_group(Delimiter::Brace)) return struct_fields(cursor, out);
  return ok_status();
}

Status primary(Cursor& cursor, TokenStream& out, Ctx ctx) {
  const TokenTree* tree = cursor.peek();
  if (!tree) return cursor.error_expected("expression");
  if (tree->is_literal() || tree->is_group(Delimiter::None) || tree->is_group(Delimiter::Brace) ||
      tree->is_ident("true") || tree->is_ident("false") || tree->is_ident("_")) {
    cursor.take(out);
    return ok_status();
  }
  if (tree->is_group(Delimiter::Parenthesis)) return take_group_list(cursor, out, "`)`");
  if (tree->is_group(Delimiter::Bracket)) return array(cursor, out);
  if (cursor.peek_lifetime()) {
    // A label: `'a: loop {}`, `'a: {}`.
    cursor.take_lifetime(out);
    if (!cursor.peek_single_colon()) return cursor.error_expected("`:`");
    cursor.take(out);
    if (!cursor.peek_ident("loop") && !cursor.peek_ident("while") && !cursor.peek_ident("for") &&
        !cursor.peek_group(Delimiter::Brace)) {
      return cursor.error_expected("one of `loop`, `while`, `for`, or `{`");
    }
    return primary(cursor, out, ctx);
  }
  if (tree->is_punct('|')) return closure(cursor, out, ctx);
  if (tree->is_ident() && !tree->is_raw_ident()) {
    const std::string& word = tree->text();
    if (word == "if") return if_expr(cursor, out);
    if (word == "match") {
      cursor.take(out);
      VELKAN_CHECK(grammar::expr(cursor, out, true));
      return block(cursor, out);
    }
    if (word == "loop" || word == "unsafe") {
      cursor.take(out);
      return block(cursor, out);
    }
    if (word == "while") {
      cursor.take(out);
      VELKAN_CHECK(grammar::expr(cursor, out, true));
      return block(cursor, out);
    }
    if (word == "for") {
      cursor.take(out);
      grammar::PatternStops stops;
      stops.colon = false;
      stops.in_keyword = true;
      if (grammar::skip_pattern(cursor, out, stops) == 0) return cursor.error_expected("pattern");
      if (!cursor.eat_ident("in", out)) return cursor.error_expected("`in`");
      VELKAN_CHECK(grammar::expr(cursor, out, true));
      return block(cursor, out);
    }
    if (word == "let") {
      cursor.take(out);
      grammar::PatternStops stops;
      stops.colon = false;
      stops.eq = true;
      if (grammar::skip_pattern(cursor, out, stops) == 0) return cursor.error_expected("pattern");
      if (!cursor.peek_punct('=')) return cursor.error_expected("`=`");
      cursor.take(out);
      return binary(cursor, out, ctx, kCompare);
    }
    if (word == "const" && cursor.peek_group(Delimiter::Brace, 1)) {
      cursor.take(out);
      return block(cursor, out);
    }
    if (word == "async" || word == "move" || word == "static") {
      std::size_t ahead = 1;
      if (word == "async" && cursor.peek_ident("move", 1)) ahead = 2;
      if (word == "async" && cursor.peek_group(Delimiter::Brace, ahead)) {
        cursor.take(out, ahead);
        return block(cursor, out);
      }
      return closure(cursor, out, ctx);
    }
    if (word == "return" || word == "break" || word == "continue" || word == "yield" || word == "become") {
      return jump(cursor, out, ctx);
    }
  }
  if (cursor.peek_path_start() || cursor.peek_punct('<')) return path_expr(cursor, out, ctx);
  return cursor.error_expected("expression");
}

// Postfix operators: `?`, `.await`, `.field`, `.0`, `.method::<T>(args)`,
// calls and indexing.
Status postfix(Cursor& cursor, TokenStream& out) {
  while (true) {
    if (cursor.peek_punct('?')) {
      cursor.take(out);
    } else if (cursor.peek_punct('.') && !cursor.peek_op("..")) {
      cursor.take(out);
      const TokenTree* member = cursor.peek();
      if (member && member->is_literal()) {
        // `x.0`, and `x.0.1`, which arrives as the float literal `0.1`.
        cursor.take(out);
      } else if (member && member->is_ident() && !member->is_ident("_")) {
        cursor.take(out);
        if (cursor.peek_op("::") && cursor.peek_punct('<', 2)) {
          cursor.take(out, 2);
          VELKAN_CHECK(parse_angle_arguments(cursor, out));
          if (!cursor.peek_group(Delimiter::Parenthesis)) return cursor.error_expected("`(`");
        }
      } else {
        return cursor.error_expected("identifier");
      }
    } else if (cursor.peek_group(Delimiter::Parenthesis)) {
      VELKAN_CHECK(take_group_list(cursor, out, "`)`"));
    } else if (cursor.peek_group(Delimiter::Bracket)) {
      const TokenTree& group = cursor.next();
      Cursor inner = cursor.enter(group);
      TokenStream scratch;
      VELKAN_CHECK(grammar::expr(inner, scratch));
      if (!inner.eof()) return inner.error_expected("`]`");
      out.push_back(group);
    } else {
      return ok_status();
    }
  }
}

// unary: (`-` | `!` | `*` | `&` `mut`? | `&raw const`) unary | `..` end? |
// primary postfix*
Status unary(Cursor& cursor, TokenStream& out, Ctx ctx) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  // Attributes on an expression: `#[inline] |x| x`.
  VELKAN_CHECK(grammar::outer_attributes(cursor, out));
  if (cursor.peek_punct('-') || cursor.peek_punct('!') || cursor.peek_punct('*')) {
    cursor.take(out);
    return unary(cursor, out, ctx);
  }
  if (cursor.peek_punct('&')) {
    cursor.take(out);
    if (cursor.peek_ident("raw") && (cursor.peek_ident("const", 1) || cursor.peek_ident("mut", 1))) {
      cursor.take(out, 2);
    } else {
      cursor.eat_ident("mut", out);
    }
    return unary(cursor, out, ctx);
  }
  // A range without a start is an operand as well: `a == ..b`, `*..`. Its
  // end takes every operator that binds tighter than a range.
  if (Operator op = peek_operator(cursor); op.kind == Operator::Kind::Range) {
    cursor.take(out, op.len);
    if (can_start_range_end(cursor, ctx)) return binary(cursor, out, ctx, kOr);
    if (op.len == 3) return cursor.error_expected("expression");
    return ok_status();
  }
  VELKAN_CHECK(primary(cursor, out, ctx));
  return postfix(cursor, out);
}

// Binary operators by precedence climbing; comparisons do not chain.
Status binary(Cursor& cursor, TokenStream& out, Ctx ctx, int min_prec) {
  VELKAN_CHECK(unary(cursor, out, ctx));
  bool after_comparison = false;
  while (true) {
    if (cursor.peek_ident("as") && kCast >= min_prec) {
      cursor.take(out);
      VELKAN_CHECK(grammar::type(cursor, out, false));
      continue;
    }
    Operator op = peek_operator(cursor);
    if (op.kind != Operator::Kind::Binary || op.prec < min_prec) return ok_status();
    if (op.prec == kCompare) {
      if (after_comparison) return SyntaxError("comparison operators cannot be chained", cursor.span());
      after_comparison = true;
    }
    cursor.take(out, op.len);
    if (!grammar::can_start_expr(cursor)) return cursor.error_expected("expression");
    VELKAN_CHECK(binary(cursor, out, ctx, op.prec + 1));
  }
}

// range: `a..b`, `a..`, `..b`, `..`, `a..=b`
Status range(Cursor& cursor, TokenStream& out, Ctx ctx) {
  Operator op = peek_operator(cursor);
  if (op.kind != Operator::Kind::Range) {
    VELKAN_CHECK(binary(cursor, out, ctx, kOr));
    op = peek_operator(cursor);
    if (op.kind != Operator::Kind::Range) return ok_status();
  }
  bool inclusive = op.len == 3;
  cursor.take(out, op.len);
  if (can_start_range_end(cursor, ctx)) return binary(cursor, out, ctx, kOr);
  if (inclusive) return cursor.error_expected("expression");
  return ok_status();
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
      case '-':
        return !cursor.peek_op("-=") && !cursor.peek_op("->");
      case '!':
        return !cursor.peek_op("!=");
      case '*':
        return !cursor.peek_op("*=");
      case '&':
        return !cursor.peek_op("&=");
      case '|':
        return !cursor.peek_op("|=");
      case '<':
        return !cursor.peek_op("<=") && !cursor.peek_op("<<=");
      case '\'':
        return true;
      case '#':
        return cursor.peek_group(Delimiter::Bracket, 1);
      case '.':
        return cursor.peek_op("..");
      case ':':
        return cursor.peek_op("::");
      default:
        return false;
    }
  }
  if (tree->is_raw_ident() || !is_keyword(tree->text())) return true;
  static constexpr std::string_view kStarters[] = {
      "true",  "false", "if",     "match", "loop",  "while", "for",   "unsafe", "async", "move",
      "const", "return", "break", "continue", "yield", "let", "self", "Self",  "super", "crate",
      "static", "_",    "become",
  };
  for (std::string_view word : kStarters) {
    if (tree->text() == word) return true;
  }
  return false;
}

// expr: assignment, right-associative: `a = b += c`
Status expr(Cursor& cursor, TokenStream& out, bool no_struct) {
  DepthGuard guard(cursor);
  if (guard.exceeded()) return DepthGuard::error(cursor);
  Ctx ctx{no_struct};
  VELKAN_CHECK(range(cursor, out, ctx));
  Operator op = peek_operator(cursor);
  if (op.kind != Operator::Kind::Assign) return ok_status();
  cursor.take(out, op.len);
  return expr(cursor, out, no_struct);
}

std::size_t skip_pattern(Cursor& cursor, TokenStream& out, PatternStops stops) {
  std::size_t count = 0;
  bool after_joint_punct = false;
  while (const TokenTree* tree = cursor.peek()) {
    if (tree->is_punct(',') || tree->is_punct(';')) break;
    if (tree->is_punct(':')) {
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

Result<Expr> parse_expr(Cursor& cursor) {
  Expr expr;
  VELKAN_CHECK(grammar::expr(cursor, expr.tokens));
  if (expr.tokens.size() == 1) {
    const TokenTree& token = expr.tokens[0];
    if (token.is_literal() || token.is_ident("true") || token.is_ident("false")) {
      expr.literal = classify_literal(token);
    }
  }
  return expr;
}

}  // namespace velkan::syntax
