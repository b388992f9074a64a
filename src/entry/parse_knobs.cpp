#include "entry/parse_knobs.hpp"

#include <utility>

#include "syntax/builder.hpp"

namespace velkan::entry {

using syntax::Span;
using syntax::TokenStream;

TokenStream parse_knobs(ItemFn item, bool is_test, FinalConfig config) {
  item.signature.clear_async();

  // Problems of building and running the runtime are tied to the user's
  // last statement: its first token tree and its last one.
  const TokenStream last = item.statement_count() == 0 ? TokenStream{} : item.statement(item.statement_count() - 1);
  const Span head_span = last.empty() ? Span::call_site() : last.front().span();
  const Span tail_span = last.size() > 1 ? last.back().span() : head_span;

  // Copies are appended to empty streams: the vector's copy constructor and
  // assignment would be inlined here.
  TokenStream runtime_path;
  if (config.crate_name) {
    syntax::append(runtime_path, *config.crate_name);
  } else {
    syntax::push_ident(runtime_path, "velkan", head_span);
  }

  // The runtime's builder and the options set, at the head; the options'
  // values keep the call site.
  TokenStream builder =
      syntax::quote(config.flavor == RuntimeFlavor::MultiThread ? "#crate::runtime::Builder::new_multi_thread()"
                                                                : "#crate::runtime::Builder::new_current_thread()",
                    head_span, {{"crate", runtime_path}});
  if (config.worker_threads) {
    syntax::append(builder, syntax::quote(".worker_threads(#count)", head_span,
                                          {{"count", syntax::usize_literal(*config.worker_threads)}}));
  }
  if (config.start_paused) {
    syntax::append(builder, syntax::quote(".start_paused(#paused)", head_span,
                                          {{"paused", syntax::quote(*config.start_paused ? "true" : "false")}}));
  }
  if (config.unhandled_panic) {
    syntax::append(builder, syntax::quote(".unhandled_panic(#behavior)", head_span,
                                          {{"behavior", config.unhandled_panic->into_tokens(runtime_path)}}));
  }

  // The local flavor is the one that needs a configuration check: under
  // `cfg(not(velkan_unstable))` a compile error says what is missing.
  const bool local = config.flavor == RuntimeFlavor::Local;
  const TokenStream check = local ? syntax::quote("velkan_unstable") : TokenStream{};
  TokenStream check_error;
  if (local) {
    check_error = syntax::quote(
        R"rust(
          #[cfg(not(#check))]
          compile_error!("The local runtime flavor is only available when `velkan_unstable` is set.");
        )rust",
        {{"check", check}});
  }

  // Under `cfg(all(check))` the runner returns what blocking on the body
  // yields; under `cfg(not(all(check)))`, only compiled after the check's own
  // compile error, a fallback keeps the function well formed.
  TokenStream final_block = syntax::quote(
      R"rust(
        #check_error
        #[cfg(all(#check))]
        #[allow(clippy::expect_used, clippy::diverging_sub_expression, clippy::needless_return,
                clippy::unwrap_in_result)]
        {
            return #builder.enable_all().#build.expect("Failed building the Runtime").block_on(#call_site body);
        }
        #[cfg(not(all(#check)))]
        {
            panic!("fell through checks")
        }
      )rust",
      tail_span,
      {{"check_error", std::move(check_error)},
       {"check", check},
       {"builder", std::move(builder)},
       {"build", syntax::quote(local ? "build_local(Default::default())" : "build()", head_span)},
       {"call_site", Span::call_site()}});

  TokenStream generated_attributes = is_test ? syntax::quote("#[::core::prelude::v1::test]") : TokenStream{};

  // The body becomes an `async` block; a test pins it behind a trait object
  // whose output is the declared return type.
  TokenStream body;
  item.body().print(body);
  TokenStream new_body;
  if (is_test) {
    const TokenStream unit = item.signature.output ? TokenStream{} : syntax::quote("()");
    new_body = syntax::quote(
        R"rust(
          let body = async #body;
          #crate::pin!(body);
          let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = #output>> = body;
        )rust",
        {{"body", std::move(body)},
         {"crate", runtime_path},
         {"output", item.signature.output ? item.signature.output->type.tokens : unit}});
  } else {
    new_body = syntax::quote("let body = async #body;", {{"body", std::move(body)}});
  }

  return std::move(item).into_tokens(std::move(generated_attributes), std::move(new_body), std::move(final_block));
}

}  // namespace velkan::entry
