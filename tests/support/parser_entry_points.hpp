// Every entry point of the parser that the fuzzers drive, and the printers
// of what has no `print` of its own: each reads from the
// cursor and appends what it read, printed, so that a whole input read by one
// must print back as the same trees with their spans. The letters select an
// entry point in the parser fuzz target's input (its seeds are written with
// them).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "syntax/attr.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/expr.hpp"
#include "syntax/generics.hpp"
#include "syntax/lit.hpp"
#include "syntax/pat.hpp"
#include "syntax/path.hpp"
#include "syntax/signature.hpp"
#include "syntax/token.hpp"
#include "syntax/ty.hpp"
#include "syntax/vis.hpp"
#include "syntax_entries.hpp"

namespace velkan::syntax::testing {

struct ParserEntryPoint {
  char letter;
  std::string_view name;
  Status (*parse)(Cursor&, TokenStream&);
};

// `parse` reads one node, which `print` appends to the output.
template <auto parse>
Status printed(Cursor& cursor, TokenStream& out) {
  VELKAN_TRY(auto node, parse(cursor));
  node.print(out);
  return ok_status();
}

inline void print_attributes(const std::vector<Attribute>& attributes, TokenStream& out) {
  for (const Attribute& attribute : attributes) attribute.print(out);
}

inline void print_meta_list(const MetaList& list, TokenStream& out) {
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    list.items[i].print(out);
    if (i < list.commas.size()) out.push_back(list.commas[i]);
  }
}

template <PathStyle style>
Status path_of_style(Cursor& cursor, TokenStream& out) {
  VELKAN_TRY(Path path, parse_path(cursor, style));
  path.print(out);
  return ok_status();
}

template <bool alternatives>
Status pattern(Cursor& cursor, TokenStream& out) {
  VELKAN_TRY(PatPtr pat, alternatives ? parse_pat_multi(cursor) : parse_pat_single(cursor));
  pat->print(out);
  return ok_status();
}

inline const std::array<ParserEntryPoint, 20> kParserEntryPoints{{
    {'s', "signature", printed<parse_signature>},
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
       print_meta_list(list, out);
       return ok_status();
     }},
    {'M', "meta", printed<parse_meta>},
    {'t', "type", printed<parse_type>},
    {'n', "type without bounds", printed<parse_type_no_bounds>},
    {'b', "bounds", parse_bounds},
    {'e', "expression", printed<parse_expr>},
    {'p', "type path", path_of_style<PathStyle::Type>},
    {'x', "expression path", path_of_style<PathStyle::Expression>},
    {'q', "meta path", path_of_style<PathStyle::Meta>},
    {'P', "single pattern", pattern<false>},
    {'o', "pattern with alternatives", pattern<true>},
    {'g', "visibility, generics, where clause and literal",
     [](Cursor& c, TokenStream& out) -> Status {
       VELKAN_TRY(Visibility visibility, parse_visibility(c));
       visibility.print(out);
       VELKAN_TRY(Generics generics, parse_generics(c));
       generics.print(out);
       VELKAN_TRY(WhereClause where_clause, parse_where_clause(c));
       where_clause.print(out);
       if (!c.eof()) {
         VELKAN_TRY(Lit lit, parse_lit(c));
         lit.print(out);
       }
       return ok_status();
     }},
    {'l', "literal", printed<parse_lit>},
    {'A', "angle arguments", parse_angle_arguments},
    {'G', "generics", printed<parse_generics>},
    {'w', "where clause", printed<parse_where_clause>},
    {'v', "visibility", printed<parse_visibility>},
}};

}  // namespace velkan::syntax::testing
