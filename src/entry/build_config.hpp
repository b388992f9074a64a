// Reads the arguments of a `main` or `test` attribute into a checked
// runtime configuration.
#pragma once

#include "entry/configuration.hpp"
#include "entry/item_fn.hpp"
#include "syntax/attr.hpp"
#include "syntax/error.hpp"

namespace velkan::entry {

// `flavor = "current_thread", worker_threads = 2, ...` on an `async fn`.
// Stops at the first problem and returns it.
syntax::Result<FinalConfig> build_config(const ItemFn& input, syntax::MetaList args, bool is_test,
                                         bool rt_multi_thread);

}  // namespace velkan::entry
