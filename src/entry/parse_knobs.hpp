// Rewrites an `async fn` into a synchronous function that builds the runtime
// its configuration describes and blocks on the function's own body.
#pragma once

#include "entry/configuration.hpp"
#include "entry/item_fn.hpp"
#include "syntax/token.hpp"

namespace velkan::entry {

// Never fails: whatever `config` holds is emitted as it is.
syntax::TokenStream parse_knobs(ItemFn item, bool is_test, FinalConfig config);

}  // namespace velkan::entry
