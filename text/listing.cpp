#include "text/listing.hpp"

#include <cstddef>
#include <span>
#include <vector>

#include "entry/item_fn.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

std::span<const Keyword> keywords() {
  static constexpr Keyword kRows[] = {VELKAN_KEYWORDS(VELKAN_KEYWORD_ROW)};
  return kRows;
}

}  // namespace velkan::syntax

namespace velkan::entry {

std::vector<syntax::TokenStream> statements(const ItemFn& item) {
  std::vector<syntax::TokenStream> out;
  for (std::size_t i = 0; i < item.statement_count(); ++i) out.push_back(item.statement(i));
  return out;
}

}  // namespace velkan::entry
