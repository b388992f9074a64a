// The parser's entry points on token trees: each returns a node or an error
// placed at spans of the input (or the call site), never crashes or
// overflows the stack, and a node read from the whole input prints back
// exactly the trees it was read from, spans included.
//
// Input: a selector byte naming the entry point (the letters below, any
// other byte picks one by its value), then a stream (see token_decoder.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "expansion_checks.hpp"
#include "require.hpp"
#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/expr.hpp"
#include "syntax/generics.hpp"
#include "syntax/lit.hpp"
#include "syntax/pat.hpp"
#include "syntax/path.hpp"
#include "syntax/signature.hpp"
#include "syntax/ty.hpp"
#include "syntax/vis.hpp"
#include "syntax_entries.hpp"
#include "token_decoder.hpp"

using velkan::fuzz::require;
using namespace velkan::syntax;

namespace {

// Reads the whole of `input` with `parse`, which appends what it read, printed,
// to its second argument.
template <class Parse>
void check_round_trip(const TokenStream& input, Parse parse, std::string_view what) {
  // `printed` is filled while the parser runs, so a parse that fails late can leave part of a node
  // in it. The failing branch therefore checks only the error and returns before the comparison.
  TokenStream printed;
  Status status = parse_all(input, [&](Cursor& cursor) { return parse(cursor, printed); });
  if (!status) {
    require(!status.error().messages().empty(), "an error without messages");
    const auto known = velkan::checks::spans_of(input);
    for (const ErrorMessage& message : status.error().messages()) {
      // The two ends of an error may lie on different tokens, so each is checked on its own
      // against the span ids of the input. A call-site span passes without being among them.
      auto placed = [&](Span span) { return span.is_call_site() || known.count(span.id) > 0; };
      require(placed(message.start) && placed(message.end), "an error placed off the input");
    }
    return;
  }
  // The comparison fails on a token that was dropped, added or moved on the way through parser and
  // printer. `what` is the name of the entry point, so the abort message says which one broke.
  require(same_tokens(printed, input), what);
}

void print_attributes(const std::vector<Attribute>& attributes, TokenStream& out) {
  for (const Attribute& attribute : attributes) attribute.print(out);
}

Status path_of_style(Cursor& cursor, TokenStream& out, PathStyle style) {
  VELKAN_TRY(Path path, parse_path(cursor, style));
  path.print(out);
  return ok_status();
}

Status pattern(Cursor& cursor, TokenStream& out, bool alternatives) {
  VELKAN_TRY(PatPtr pat, alternatives ? parse_pat_multi(cursor) : parse_pat_single(cursor));
  pat->print(out);
  return ok_status();
}

// `parse` must either return an error or append the printed form of what it read to its second
// argument. It is a plain function pointer, so the lambdas in the table cannot capture anything.
struct EntryPoint {
  char letter;
  std::string_view name;
  Status (*parse)(Cursor&, TokenStream&);
};

// Letters must stay distinct, and case counts: `m` and `M`, like `p` and `P`, are different
// entries. Seeds that use a letter survive a reordering, but bytes that match no letter are mapped
// by position and table size, so inserting an entry changes what those inputs test.
const std::array<EntryPoint, 15> kEntryPoints{{
    {'s', "signature",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Signature signature, parse_signature(c));
       signature.print(out);
       return ok_status();
     }},
    {'a', "outer attributes",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(auto attributes, parse_outer_attributes(c));
       print_attributes(attributes, out);
       return ok_status();
     }},
    {'i', "inner attributes",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(auto attributes, parse_inner_attributes(c));
       print_attributes(attributes, out);
       return ok_status();
     }},
    {'m', "meta list",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(MetaList list, parse_meta_list(c));
       // Items and commas are kept apart and have to be interleaved again. For `a, b` there is one
       // comma, and nothing follows `b`; for `a, b,` there are two, and the trailing one is
       // printed as well.
       for (std::size_t i = 0; i < list.items.size(); ++i) {
         list.items[i].print(out);
         if (i < list.commas.size()) out.push_back(list.commas[i]);
       }
       return ok_status();
     }},
    {'M', "meta",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Meta meta, parse_meta(c));
       meta.print(out);
       return ok_status();
     }},
    {'t', "type",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Type type, parse_type(c));
       type.print(out);
       return ok_status();
     }},
    {'n', "type without bounds",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Type type, parse_type_no_bounds(c));
       type.print(out);
       return ok_status();
     }},
    {'b', "bounds", [](Cursor& c, TokenStream& out) { return parse_bounds(c, out); }},
    {'e', "expression",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Expr expr, parse_expr(c));
       expr.print(out);
       return ok_status();
     }},
    {'p', "type path", [](Cursor& c, TokenStream& out) { return path_of_style(c, out, PathStyle::Type); }},
    {'x', "expression path", [](Cursor& c, TokenStream& out) { return path_of_style(c, out, PathStyle::Expression); }},
    {'q', "meta path", [](Cursor& c, TokenStream& out) { return path_of_style(c, out, PathStyle::Meta); }},
    {'P', "single pattern", [](Cursor& c, TokenStream& out) { return pattern(c, out, false); }},
    {'o', "pattern with alternatives", [](Cursor& c, TokenStream& out) { return pattern(c, out, true); }},
    {'g', "visibility, generics, where clause and literal",
     [](Cursor& c, TokenStream& out) -> Status {
       // These parsers run one after another on the same cursor, each starting where the one
       // before stopped. Each part is printed before the next is parsed, which keeps the output in
       // input order.
       VELKAN_TRY(Visibility visibility, parse_visibility(c));
       visibility.print(out);
       VELKAN_TRY(Generics generics, parse_generics(c));
       generics.print(out);
       VELKAN_TRY(WhereClause where_clause, parse_where_clause(c));
       where_clause.print(out);
       // The literal is optional: an input that ends after the where clause is already read in
       // full.
       if (!c.eof()) {
         VELKAN_TRY(Lit lit, parse_lit(c));
         lit.print(out);
       }
       return ok_status();
     }},
}};

// A letter from the table wins; any other byte is reduced modulo the 15 entries, so every selector
// is usable. For example `z` is 122, matches no letter, and 122 % 15 = 2 gives the inner
// attributes.
const EntryPoint& select_entry_point(std::uint8_t selector) {
  for (const EntryPoint& entry : kEntryPoints) {
    if (static_cast<std::uint8_t>(entry.letter) == selector) return entry;
  }
  return kEntryPoints[selector % kEntryPoints.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkan::fuzz::ByteSource bytes(std::span(data, size));
  const EntryPoint& entry = select_entry_point(bytes.byte());
  auto streams = velkan::fuzz::decode_streams(bytes, 1);
  // Text that does not lex gives no streams, so there is nothing to parse and the run ends without
  // a finding.
  if (!streams) return 0;
  check_round_trip((*streams)[0], entry.parse, entry.name);
  return 0;
}
