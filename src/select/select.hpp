// Support macros of `select!`: the output enum declaration and the pattern
// cleaner.
#pragma once

#include "syntax/expansion.hpp"
#include "syntax/pat.hpp"
#include "syntax/token.hpp"

namespace velkan::select {

// Declares `Out` and `Mask` for the number of token trees inside the group
// that starts `input`; aborts on input it cannot use.
syntax::Expansion declare_output_enum(syntax::TokenStream input);

// Removes `ref` and `mut` binding modifiers from one pattern; input that is
// not a single pattern comes back unchanged.
syntax::TokenStream clean_pattern_macro(syntax::TokenStream input);
void clean_pattern(syntax::Pat& pat);

}  // namespace velkan::select
