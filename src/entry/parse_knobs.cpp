#include "entry/parse_knobs.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/builder.hpp"

namespace velkan::entry {

using syntax::Delimiter;
using syntax::Span;
using syntax::Spacing;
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

// The predicates separated by commas at `span`, none after the last.
TokenStream comma_separated(const std::vector<TokenStream>& predicates, Span span) {
  TokenStream out;
  for (std::size_t i = 0; i < predicates.size(); ++i) {
    if (i > 0) syntax::push_punct(out, ',', Spacing::Alone, span);
    syntax::append(out, predicates[i]);
  }
  return out;
}

}  // namespace

TokenStream parse_knobs(ItemFn item, bool is_test, FinalConfig config) {
  item.signature.clear_async();

  // Problems of building and running the runtime are tied to the user's
  // last statement: its first token tree and its last one.
  const TokenStream last = item.statement_count() == 0 ? TokenStream{} : item.statement(item.statement_count() - 1);
  const Span head_span = last.empty() ? Span::call_site() : last.front().span();
  const Span tail_span = last.size() > 1 ? last.back().span() : head_span;

  TokenStream runtime_path;
  if (config.crate_name) {
    runtime_path = config.crate_name->to_tokens();
  } else {
    syntax::push_ident(runtime_path, "velkan", head_span);
  }

  TokenStream builder_expr = runtime_path;
  syntax::append(builder_expr, syntax::quote(config.flavor == RuntimeFlavor::MultiThread
                                                 ? "::runtime::Builder::new_multi_thread()"
                                                 : "::runtime::Builder::new_current_thread()",
                                             head_span));

  std::vector<TokenStream> cfg_checks;
  TokenStream cfg_messages;  // a string literal per check
  TokenStream build_call;
  if (config.flavor == RuntimeFlavor::Local) {
    cfg_checks.push_back(syntax::quote("velkan_unstable"));
    cfg_messages.push_back(syntax::string_literal(kLocalFlavorMessage));
    build_call = syntax::quote("build_local(Default::default())", head_span);
  } else {
    build_call = syntax::quote("build()", head_span);
  }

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

  TokenStream generated_attributes;
  if (is_test) generated_attributes = syntax::quote("#[::core::prelude::v1::test]");

  TokenStream guard_items;
  for (std::size_t i = 0; i < cfg_checks.size(); ++i) {
    push_attribute(guard_items, call("cfg", call("not", cfg_checks[i], Span::call_site()), Span::call_site()),
                   Span::call_site());
    syntax::push_ident(guard_items, "compile_error");
    syntax::push_punct(guard_items, '!', Spacing::Alone);
    syntax::push_group(guard_items, Delimiter::Parenthesis, syntax::stream_of(cfg_messages[i]));
    syntax::push_punct(guard_items, ';', Spacing::Alone);
  }

  // Under `cfg(all(checks))` the runner returns what blocking on the body
  // yields; under `cfg(not(all(checks)))`, only compiled after a check's own
  // compile error, a fallback keeps the function well formed.
  TokenStream final_block = std::move(guard_items);
  TokenStream checks = comma_separated(cfg_checks, tail_span);
  push_attribute(final_block, call("cfg", call("all", checks, tail_span), tail_span), tail_span);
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
  push_attribute(final_block, call("cfg", call("not", call("all", std::move(checks), tail_span), tail_span), tail_span),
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
      future_output = item.signature.output->type.tokens;
    } else {
      syntax::push_group(future_output, Delimiter::Parenthesis, TokenStream{});
    }
    syntax::append(new_body, runtime_path);
    syntax::append(new_body, syntax::quote("::pin!(body);"));
    syntax::append(new_body,
                   syntax::quote("let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output ="));
    syntax::append(new_body, std::move(future_output));
    syntax::append(new_body, syntax::quote(">> = body;"));
  }

  return std::move(item).into_tokens(std::move(generated_attributes), std::move(new_body), std::move(final_block));
}

}  // namespace velkan::entry
