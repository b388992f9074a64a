#include "entry/parse_knobs.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "syntax/builder.hpp"

namespace velkan::entry {

using syntax::Delimiter;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

namespace {

constexpr std::string_view kLocalFlavorMessage =
    "The local runtime flavor is only available when `velkan_unstable` is set.";

// `name(arguments)`, the name and the parentheses at `span`.
TokenStream call(std::string_view name, TokenStream arguments, Span span) {
  TokenStream out;
  syntax::push_ident(out, name, span);
  syntax::push_group(out, Delimiter::Parenthesis, std::move(arguments), span);
  return out;
}

// `.name(arguments)`, the dot, the name and the parentheses at `span`.
void push_method(TokenStream& out, std::string_view name, TokenStream arguments, Span span) {
  syntax::push_punct(out, '.', Spacing::Alone, span);
  syntax::append(out, call(name, std::move(arguments), span));
}

// `#[meta]` at `span`.
void push_attribute(TokenStream& out, TokenStream meta, Span span) {
  syntax::push_punct(out, '#', Spacing::Alone, span);
  syntax::push_group(out, Delimiter::Bracket, std::move(meta), span);
}

}  // namespace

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

  TokenStream builder_expr;
  syntax::append(builder_expr, runtime_path);
  syntax::append(builder_expr,
                 syntax::quote(config.flavor == RuntimeFlavor::MultiThread ? "::runtime::Builder::new_multi_thread()"
                                                                           : "::runtime::Builder::new_current_thread()",
                               head_span));

  // The local flavor is the one that needs a configuration check: under
  // `cfg(not(velkan_unstable))` a compile error says what is missing.
  const bool local = config.flavor == RuntimeFlavor::Local;
  // Made afresh for each `cfg` that holds it rather than copied.
  auto check = [local] { return local ? syntax::quote("velkan_unstable") : TokenStream{}; };
  TokenStream build_call = syntax::quote(local ? "build_local(Default::default())" : "build()", head_span);

  if (config.worker_threads) {
    push_method(builder_expr, "worker_threads", syntax::stream_of(syntax::usize_literal(*config.worker_threads)),
                head_span);
  }
  if (config.start_paused) {
    push_method(builder_expr, "start_paused", syntax::quote(*config.start_paused ? "true" : "false"), head_span);
  }
  if (config.unhandled_panic) {
    push_method(builder_expr, "unhandled_panic", config.unhandled_panic->into_tokens(runtime_path), head_span);
  }

  TokenStream generated_attributes = is_test ? syntax::quote("#[::core::prelude::v1::test]") : TokenStream{};

  TokenStream final_block;
  if (local) {
    push_attribute(final_block, call("cfg", call("not", check(), Span::call_site()), Span::call_site()),
                   Span::call_site());
    syntax::push_ident(final_block, "compile_error");
    syntax::push_punct(final_block, '!', Spacing::Alone);
    syntax::push_group(final_block, Delimiter::Parenthesis,
                       syntax::stream_of(syntax::string_literal(kLocalFlavorMessage)));
    syntax::push_punct(final_block, ';', Spacing::Alone);
  }

  // Under `cfg(all(check))` the runner returns what blocking on the body
  // yields; under `cfg(not(all(check)))`, only compiled after the check's own
  // compile error, a fallback keeps the function well formed.
  push_attribute(final_block, call("cfg", call("all", check(), tail_span), tail_span), tail_span);
  syntax::append(final_block, syntax::quote("#[allow(clippy::expect_used, clippy::diverging_sub_expression, "
                                            "clippy::needless_return, clippy::unwrap_in_result)]",
                                            tail_span));
  TokenStream runner;
  syntax::push_ident(runner, "return", tail_span);
  syntax::append(runner, std::move(builder_expr));
  syntax::append(runner, syntax::quote(".enable_all().", tail_span));
  syntax::append(runner, std::move(build_call));
  push_method(runner, "expect", syntax::stream_of(syntax::string_literal("Failed building the Runtime", tail_span)),
              tail_span);
  push_method(runner, "block_on", syntax::quote("body"), tail_span);
  syntax::push_punct(runner, ';', Spacing::Alone, tail_span);
  syntax::push_group(final_block, Delimiter::Brace, std::move(runner), tail_span);
  push_attribute(final_block, call("cfg", call("not", call("all", check(), tail_span), tail_span), tail_span),
                 tail_span);
  TokenStream fallback;
  syntax::push_ident(fallback, "panic", tail_span);
  syntax::push_punct(fallback, '!', Spacing::Alone, tail_span);
  syntax::push_group(fallback, Delimiter::Parenthesis,
                     syntax::stream_of(syntax::string_literal("fell through checks", tail_span)), tail_span);
  syntax::push_group(final_block, Delimiter::Brace, std::move(fallback), tail_span);

  // The body becomes an `async` block; a test pins it behind a trait object
  // whose output is the declared return type.
  TokenStream new_body = syntax::quote("let body = async");
  item.body().print(new_body);
  syntax::push_punct(new_body, ';', Spacing::Alone);
  if (is_test) {
    TokenStream future_output;
    if (item.signature.output) {
      syntax::append(future_output, item.signature.output->type.tokens);
    } else {
      syntax::push_group(future_output, Delimiter::Parenthesis, TokenStream{});
    }
    syntax::append(new_body, runtime_path);
    syntax::append(new_body, syntax::quote("::pin!(body);"));
    syntax::append(new_body, syntax::quote("let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output ="));
    syntax::append(new_body, std::move(future_output));
    syntax::append(new_body, syntax::quote(">> = body;"));
  }

  return std::move(item).into_tokens(std::move(generated_attributes), std::move(new_body), std::move(final_block));
}

}  // namespace velkan::entry
