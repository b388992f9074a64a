// Whole lists that only the tests and the CLI read, kept out of the crate:
// every keyword, every statement of a function.
#pragma once

#include <span>
#include <vector>

#include "entry/item_fn.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

// Every row of the keyword table, in its order.
std::span<const Keyword> keywords();

}  // namespace velkan::syntax

namespace velkan::entry {

// Every statement of `item`, in order, as each is printed.
std::vector<syntax::TokenStream> statements(const ItemFn& item);

}  // namespace velkan::entry
